#pragma once
// Makes the render module's components loadable from content files. Materials and animator
// controllers are assets named by content path: "material": "materials/cell.json" (one material
// object, see Material::FromJson) or, for materials defined in code, their name in
// MaterialLibrary::Global(); "controller": "animators/person.json" (AnimatorController::FromJson).
namespace engine {

class TypeRegistry;

void RegisterRenderTypes(TypeRegistry& registry);

}  // namespace engine
