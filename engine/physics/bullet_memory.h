#pragma once
// Private to the physics module: where Bullet's memory comes from.
namespace engine::physics_detail {

// Routes every Bullet allocation through per-size free lists (powers of two up to 64 KiB), so
// the broadphase nodes, pair arrays and scratch arrays Bullet makes and drops while bodies
// move, switch mode or touch are reused instead of taken from the heap each time. Blocks come
// from ::operator new when a list is empty and are kept for the rest of the run. Called once,
// before any Bullet object exists (at static initialisation); later calls do nothing.
void UseBulletMemoryPool();

}  // namespace engine::physics_detail
