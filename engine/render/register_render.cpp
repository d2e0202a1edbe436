/*
 * Tells the type registry how content files name and fill the render module's types. Two asset
 * loaders turn a content path into a shared Material or AnimatorController; enums and records
 * describe the values nested in components, and the components list their own fields. Plain data
 * is bound by member pointer, while state behind accessors goes through the small getter and
 * setter functions at the top. The asset path a loader stores on its result is what those getters
 * later report as the reference.
 */
#include "engine/render/register_render.h"

#include <fstream>
#include <sstream>

#include "engine/content/registry.h"
#include "engine/render/animator.h"
#include "engine/render/camera.h"
#include "engine/render/light.h"
#include "engine/render/material.h"
#include "engine/render/particle_system.h"
#include "engine/render/renderer.h"
#include "engine/render/static_batch.h"

namespace engine {

namespace {

// Returns false when the file cannot be opened and leaves out untouched, which the Material loader
// uses to try its fallback. Binary mode keeps the bytes as they are on disk, with no newline
// translation.
bool ReadText(const std::filesystem::path& file, std::string& out) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  std::stringstream ss;
  ss << in.rdbuf();
  out = ss.str();
  return true;
}

// A material without an asset path is referred to by its name, the same key the Material loader
// looks up in MaterialLibrary when no file opens. A renderer without a material gives an empty
// reference.
AssetRef<Material> MaterialRef(const Renderer& r) {
  const auto& m = r.SharedMaterial();
  return m ? AssetRef<Material>(m->assetPath.empty() ? m->name : m->assetPath, m)
           : AssetRef<Material>();
}
void SetMaterialRef(Renderer& r, const AssetRef<Material>& ref) { r.SetMaterial(ref.Shared()); }

PrimitiveDesc GetPrimitive(const Renderer& r) { return r.Primitive(); }
void SetPrimitive(Renderer& r, const PrimitiveDesc& d) { r.SetPrimitive(d); }

std::vector<BlendShape> GetShapes(const SkinnedMeshRenderer& r) { return r.BlendShapes(); }
// Takes the list by value so it can be moved into the renderer without a second copy.
void SetShapes(SkinnedMeshRenderer& r, std::vector<BlendShape> shapes) {
  r.SetBlendShapes(std::move(shapes));
}

AssetRef<AnimatorController> ControllerRef(const Animator& a) {
  const auto& c = a.Controller();
  return c ? AssetRef<AnimatorController>(c->assetPath, c) : AssetRef<AnimatorController>();
}
void SetControllerRef(Animator& a, const AssetRef<AnimatorController>& ref) {
  a.SetController(ref.Shared());
}

// Shared by both mesh renderer components. The accessors take a Renderer&, so they serve whichever
// derived type T is; a new field common to both belongs here.
template <typename T>
void RendererFields(FieldsBuilder<T> b) {
  b.Field("visible", &T::visible)
      .Field("localOffset", &T::localOffset)
      .Field("localRotation", &T::localRotation)
      .Field("localScale", &T::localScale)
      .Property("material", &MaterialRef, &SetMaterialRef)
      .Property("primitive", &GetPrimitive, &SetPrimitive);
}

}  // namespace

void RegisterRenderTypes(TypeRegistry& r) {
  r.AddAssetLoader<Material>(
      "Material", [](const AssetRequest& q) -> Expected<std::shared_ptr<Material>> {
        std::string text;
        if (!ReadText(q.file, text)) {
          // The library is asked only when the file cannot be read, so a file wins over a
          // code-defined material of the same name. A file that opens but does not parse reports
          // its error and does not fall back.
          if (auto m = MaterialLibrary::Global().Find(q.path)) return m;
          return Unexpected{"no material file '" + q.path +
                            "' and no material of that name defined in code"};
        }
        std::string error;
        auto m = Material::FromJson(text, error);
        if (!m) return Unexpected{q.path + ": " + error};
        // From here on MaterialRef reports this path instead of the material's name.
        m->assetPath = q.path;
        return m;
      });
  r.AddAssetLoader<AnimatorController>(
      "AnimatorController",
      [](const AssetRequest& q) -> Expected<std::shared_ptr<AnimatorController>> {
        std::string text;
        if (!ReadText(q.file, text))
          return Unexpected{"animator controller file '" + q.path + "' cannot be read"};
        std::string error;
        // FromJson gets the path itself and its error is returned as it is, whereas the Material
        // loader above puts the path in front.
        auto c = AnimatorController::FromJson(text, q.path, error);
        if (!c) return Unexpected{error};
        c->assetPath = q.path;
        return c;
      });

  // The strings are what content files spell and are independent of the C++ names: renaming an
  // enumerator is harmless to content, changing its string is not.
  r.AddEnum<PrimitiveShape>("PrimitiveShape", {{"Box", PrimitiveShape::Box},
                                               {"RoundedBox", PrimitiveShape::RoundedBox},
                                               {"Cylinder", PrimitiveShape::Cylinder},
                                               {"Sphere", PrimitiveShape::Sphere},
                                               {"Capsule", PrimitiveShape::Capsule},
                                               {"Quad", PrimitiveShape::Quad}});
  r.AddEnum<LightType>("LightType",
                       {{"Directional", LightType::Directional}, {"Point", LightType::Point}});
  r.AddEnum<ParticleLook>("ParticleLook",
                          {{"Disc", ParticleLook::Disc}, {"Square", ParticleLook::Square}});
  r.AddEnum<ParticleShapeType>("ParticleShapeType", {{"Sphere", ParticleShapeType::Sphere},
                                                     {"Cone", ParticleShapeType::Cone},
                                                     {"Box", ParticleShapeType::Box}});
  r.AddEnum<ParticleSimulationSpace>(
      "ParticleSimulationSpace",
      {{"Local", ParticleSimulationSpace::Local}, {"World", ParticleSimulationSpace::World}});

  r.AddRecord<PrimitiveDesc>("PrimitiveDesc")
      .Field("shape", &PrimitiveDesc::shape)
      .Field("size", &PrimitiveDesc::size)
      .Field("cornerRadius", &PrimitiveDesc::cornerRadius)
      .Field("segments", &PrimitiveDesc::segments);
  r.AddRecord<BlendShape>("BlendShape")
      .Field("name", &BlendShape::name)
      .Field("axis", &BlendShape::axis)
      .Field("amount", &BlendShape::amount)
      .Field("anchor", &BlendShape::anchor)
      .Field("weight", &BlendShape::weight);
  // Equal bounds give a constant and use up no random number; min 2 with max 4 gives a uniform
  // pick between them.
  r.AddRecord<MinMaxFloat>("MinMaxFloat")
      .Field("min", &MinMaxFloat::min)
      .Field("max", &MinMaxFloat::max);
  r.AddRecord<MinMaxColor>("MinMaxColor")
      .Field("min", &MinMaxColor::min)
      .Field("max", &MinMaxColor::max);
  // The time must lie within the cycle: in a cycle of 5 seconds a burst at 6 does not fire, nor
  // does one at a negative time.
  r.AddRecord<ParticleBurst>("ParticleBurst")
      .Field("time", &ParticleBurst::time)
      .Field("count", &ParticleBurst::count);
  r.AddRecord<ParticleEmission>("ParticleEmission")
      .Field("isEnabled", &ParticleEmission::enabled)  // "enabled" is a reserved key
      .Field("rateOverTime", &ParticleEmission::rateOverTime)
      .Field("bursts", &ParticleEmission::bursts);
  // Which fields matter depends on the shape: Box ignores radius and angle, Sphere ignores angle,
  // and scale applies to all three. A box with scale (2, 1, 1) emits x from -1 to 1.
  r.AddRecord<ParticleShape>("ParticleShape")
      .Field("isEnabled", &ParticleShape::enabled)
      .Field("shapeType", &ParticleShape::type)  // "type" is a reserved key
      .Field("radius", &ParticleShape::radius)
      .Field("angle", &ParticleShape::angle)
      .Field("scale", &ParticleShape::scale);

  RendererFields(r.AddComponent<MeshRenderer>("MeshRenderer"));
  // The argument is evaluated first, so blendShapes is registered before the shared renderer
  // fields.
  RendererFields(r.AddComponent<SkinnedMeshRenderer>("SkinnedMeshRenderer")
                     .Property("blendShapes", &GetShapes, &SetShapes));

  // Has no fields: being present on a node is enough for RenderMembers to mark the renderers there
  // and below as static.
  r.AddComponent<StaticBatch>("StaticBatch");

  r.AddComponent<Camera>("Camera")
      .Field("fieldOfView", &Camera::fieldOfView)
      .Field("fitWidthAspect", &Camera::fitWidthAspect)
      .Field("nearClipPlane", &Camera::nearClipPlane)
      .Field("farClipPlane", &Camera::farClipPlane)
      .Field("depth", &Camera::depth)
      .Field("backgroundColor", &Camera::backgroundColor);
  // The key is lightType rather than type for the same reason as shapeType above.
  r.AddComponent<Light>("Light")
      .Field("lightType", &Light::type)
      .Field("color", &Light::color)
      .Field("intensity", &Light::intensity)
      .Field("range", &Light::range);
  // These bind straight to members, so no code runs when one is set. A new maxParticles takes
  // effect at the next Reserve, which Simulate and Emit call; playOnAwake is read in OnEnable and
  // must be set before that.
  r.AddComponent<ParticleSystem>("ParticleSystem")
      .Field("duration", &ParticleSystem::duration)
      .Field("looping", &ParticleSystem::looping)
      .Field("playOnAwake", &ParticleSystem::playOnAwake)
      .Field("startLifetime", &ParticleSystem::startLifetime)
      .Field("startSpeed", &ParticleSystem::startSpeed)
      .Field("startSize", &ParticleSystem::startSize)
      .Field("startColor", &ParticleSystem::startColor)
      .Field("colorPalette", &ParticleSystem::colorPalette)
      .Field("startRotation", &ParticleSystem::startRotation)
      .Field("angularVelocity", &ParticleSystem::angularVelocity)
      .Field("look", &ParticleSystem::look)
      .Field("gravityModifier", &ParticleSystem::gravityModifier)
      .Field("maxParticles", &ParticleSystem::maxParticles)
      .Field("simulationSpace", &ParticleSystem::simulationSpace)
      .Field("useUnscaledTime", &ParticleSystem::useUnscaledTime)
      .Field("emission", &ParticleSystem::emission)
      .Field("shape", &ParticleSystem::shape);
  // The speed is a plain member, but the controller goes through SetController, so the animator
  // itself handles the change.
  r.AddComponent<Animator>("Animator")
      .Field("speed", &Animator::speed)
      .Property("controller", &ControllerRef, &SetControllerRef);
}

}  // namespace engine
