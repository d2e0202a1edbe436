/*
 * Surrounds a container's floor with walls, a lip, corner posts and a grip, all made of primitive
 * shapes. Build reads the grid's size and the floor's colour, derives the shared measures and
 * tints from them, and passes each part through one local helper that hangs it under a single trim
 * node. Finding that node on waking is what stops a second build.
 */
#include "game/grid/container_trim.h"

#include <algorithm>
#include <glm/vec3.hpp>
#include <string>

#include "engine/core/node.h"
#include "engine/core/scene.h"
#include "game/grid/container.h"

namespace MonoObjects {

namespace {

constexpr float LIP_HEIGHT = 0.08f;
constexpr float LIP_OVERHANG = 0.04f;  // beyond the wall's outer face
constexpr float GRIP_HEIGHT = 0.1f;
constexpr float GRIP_DEPTH = 0.12f;
constexpr float GRIP_MAX_WIDTH = 1.4f;
constexpr float CORNER_WIDEN = 1.3f;  // corner posts a little fatter than the walls

engine::Color Shade(const engine::Color& c, float k) { return {c.r * k, c.g * k, c.b * k, c.a}; }

engine::Color Lighten(const engine::Color& c, float t) {
  return engine::Color::Lerp(c, engine::Color(1.f, 1.f, 1.f, c.a), t);
}

}  // namespace

void ContainerTrim::Awake() {
  // A copy of a trimmed container (the big-container bonus copies one) brings its trim along.
  if (!GetNode().FindChild(TRIM_NODE)) Build();
}

void ContainerTrim::Build() {
  const auto* container = GetComponent<Container>();
  // The grid's size must be set before this component wakes; without it nothing is made, not even
  // the trim node.
  if (!container || container->rows <= 0 || container->columns <= 0) return;
  const float w = static_cast<float>(container->columns) * container->cellSize;
  const float d = static_cast<float>(container->rows) * container->cellSize;
  const float t = thickness;
  // Keeps the walls from getting a zero or negative height when `top` is not above `bottom`.
  const float h = std::max(top - bottom, 0.01f);
  const float midY = (top + bottom) * 0.5f;

  engine::Color tint = engine::Color::White();
  if (const auto* f = floor.Get()) tint = f->GetColor(engine::COLOR_PROPERTY);
  tint.a = 1.f;
  const engine::Color wall = Shade(tint, wallShade);
  const engine::Color lip = Lighten(tint, lipLighten);
  engine::Color front = Lighten(tint, frontLighten);
  // The tint's alpha was forced to 1, so the front takes its alpha from its own material to stay
  // see-through.
  if (frontMaterial) front.a = frontMaterial->color.a;

  engine::Scene& scene = GetScene();
  engine::Node& trim = scene.CreateNode(TRIM_NODE, &GetNode());
  auto part = [&](const char* name, engine::PrimitiveShape shape, const glm::vec3& size,
                  const glm::vec3& at, const engine::AssetRef<engine::Material>& mat,
                  const engine::Color& colour) {
    engine::Node& n = scene.CreateNode(name, &trim);
    n.SetLocalPosition(at);
    auto& r = n.AddComponent<engine::MeshRenderer>();
    r.SetPrimitive({.shape = shape, .size = size});
    r.SetMaterial(mat.Shared());
    r.SetColorOverride(engine::COLOR_PROPERTY, colour);
  };
  using engine::PrimitiveShape;
  // Centres lie half a thickness outside the grid, so inner faces meet its edge: with w = 4 and t
  // = 0.14, sideX is 2.07 and the wall spans 2.00 to 2.14.
  const float sideX = w * 0.5f + t * 0.5f, endZ = d * 0.5f + t * 0.5f;
  part("Wall Back", PrimitiveShape::Box, {w, h, t}, {0.f, midY, endZ}, material, wall);
  part("Wall Left", PrimitiveShape::Box, {t, h, d}, {-sideX, midY, 0.f}, material, wall);
  part("Wall Right", PrimitiveShape::Box, {t, h, d}, {sideX, midY, 0.f}, material, wall);
  // The front is thinner and frosted, so the front row's groceries show through it.
  part("Front", PrimitiveShape::Box, {w, h, t * 0.6f}, {0.f, midY, -d * 0.5f - t * 0.3f},
       frontMaterial ? frontMaterial : material, front);

  // The lip and the corner posts overhang outwards only: the grid's cells stay uncovered.
  const float lipY = top + LIP_HEIGHT * 0.5f, lipT = t + LIP_OVERHANG;
  const float lipX = w * 0.5f + lipT * 0.5f, lipZ = d * 0.5f + lipT * 0.5f;
  part("Lip Back", PrimitiveShape::Box, {w, LIP_HEIGHT, lipT}, {0.f, lipY, lipZ}, material, lip);
  part("Lip Front", PrimitiveShape::Box, {w, LIP_HEIGHT, lipT}, {0.f, lipY, -lipZ}, material, lip);
  part("Lip Left", PrimitiveShape::Box, {lipT, LIP_HEIGHT, d}, {-lipX, lipY, 0.f}, material, lip);
  part("Lip Right", PrimitiveShape::Box, {lipT, LIP_HEIGHT, d}, {lipX, lipY, 0.f}, material, lip);

  // The walls stop at the grid's edges, and the posts fill the open corners. With the default
  // fields a post is 1.0 high and runs from -0.5 to 0.5, level with the lip's upper face.
  const float post = t * CORNER_WIDEN, postH = h + LIP_HEIGHT;
  const float postX = w * 0.5f + post * 0.5f, postZ = d * 0.5f + post * 0.5f;
  const float postY = bottom + postH * 0.5f;
  const char* corners[] = {"Corner Back Left", "Corner Back Right", "Corner Front Left",
                           "Corner Front Right"};
  // Odd indices go to the right and the first two to the back, which must match the order of the
  // names.
  for (int i = 0; i < 4; ++i)
    part(corners[i], PrimitiveShape::Cylinder, {post, postH, post},
         {(i % 2 ? 1.f : -1.f) * postX, postY, (i < 2 ? 1.f : -1.f) * postZ}, material, lip);

  // A grip below the front lip, as on a drawer front.
  const float gripW = std::min(w * 0.55f, GRIP_MAX_WIDTH);
  // The front is 0.6 t thick, so this offset sets the grip's back face against its outer face.
  part("Grip", PrimitiveShape::Box, {gripW, GRIP_HEIGHT, GRIP_DEPTH},
       {0.f, top - GRIP_HEIGHT, -d * 0.5f - t * 0.6f - GRIP_DEPTH * 0.5f}, material,
       Shade(tint, wallShade * 0.8f));
}

}  // namespace MonoObjects
