/*
 * Loads nodes from JSON and checks that the registered render component types come out with the
 * fields and assets the text asks for. The fixture gives each test its own temporary content
 * directory, a library rooted there and an engine whose scene receives the nodes. A test first
 * writes asset files, then loads JSON that names them by relative path, and then inspects the
 * components or the error. Registration has to come before a load, because the type names in the
 * JSON are looked up in the library's registry.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "engine/content/content.h"
#include "engine/content/registry.h"
#include "engine/core/core.h"
#include "engine/render/render.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

class RegisterRenderTest : public ::testing::Test {
 protected:
  RegisterRenderTest() {
    std::string pattern = (fs::temp_directory_path() / "cc-render-XXXXXX").string();
    // mkdtemp creates the directory and writes the chosen name over the X characters in the
    // string's own buffer, so root may be taken from pattern only after this call.
    EXPECT_NE(::mkdtemp(pattern.data()), nullptr);
    root = pattern;
    lib = std::make_unique<ContentLibrary>(root);
    RegisterRenderTypes(lib->Types());
  }
  ~RegisterRenderTest() override {
    // The library goes before the directory it was opened on. Removal uses the error_code form, so
    // a failure to delete doesn't throw out of the destructor.
    lib.reset();
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  void Write(const std::string& relative, const std::string& text) {
    fs::path file = root / relative;
    fs::create_directories(file.parent_path());
    // The stream is a temporary that closes at the end of the statement, so the text is on disk
    // before a following Load reads it.
    std::ofstream(file, std::ios::binary) << text;
  }
  Expected<Node&> Load(const std::string& json) {
    return lib->InstantiateFromString(json, "test.json", engine.GetScene());
  }

  Engine engine;
  fs::path root;
  std::unique_ptr<ContentLibrary> lib;
};

TEST_F(RegisterRenderTest, ComponentsLoadWithMaterialAndControllerAssets) {
  // The path is relative to the content root, and the component's JSON below must name it the same
  // way.
  Write("materials/cell.json",
        R"({"name": "Cell", "color": [0, 0, 1, 0.5], "alphaMode": "Blend"})");
  // The first state listed is the one the animator starts in; no transition leads to it.
  Write("animators/hand.json", R"({"states": [{"name": "Hidden"}, {"name": "Clean"}],
                                   "transitions": [{"trigger": "Clean", "to": "Clean"}]})");
  auto r = Load(R"({"nodes": [{"name": "Thing", "components": [
      {"type": "MeshRenderer", "material": "materials/cell.json", "localOffset": [0, 1, 0],
       "primitive": {"shape": "RoundedBox", "size": [2, 1, 1], "cornerRadius": 0.2}},
      {"type": "SkinnedMeshRenderer", "blendShapes": [{"name": "height", "axis": 1, "amount": 4, "anchor": -1}]},
      {"type": "ParticleSystem", "playOnAwake": false, "looping": false, "startSpeed": {"min": 1, "max": 3},
       "emission": {"rateOverTime": 0, "bursts": [{"time": 0, "count": 7}]},
       "shape": {"shapeType": "Box", "scale": [3, 2, 0]}},
      {"type": "Animator", "controller": "animators/hand.json"},
      {"type": "Camera", "fieldOfView": 40},
      {"type": "Light", "lightType": "Point", "range": 3}]}]})");
  ASSERT_TRUE(r) << r.Error();
  Node& n = *r;
  auto* mesh = n.GetComponent<MeshRenderer>();
  // Ends the test here if the material is absent, because the next lines read through both
  // pointers.
  ASSERT_TRUE(mesh && mesh->SharedMaterial());
  EXPECT_EQ(mesh->SharedMaterial()->alphaMode, AlphaMode::Blend);
  EXPECT_EQ(mesh->GetColor("_Color"), Color(0, 0, 1, 0.5f));
  EXPECT_EQ(mesh->Primitive().shape, PrimitiveShape::RoundedBox);
  EXPECT_EQ(mesh->localOffset, glm::vec3(0, 1, 0));
  auto* skinned = n.GetComponent<SkinnedMeshRenderer>();
  ASSERT_EQ(skinned->BlendShapeCount(), 1);
  // Weight is a percentage of the shape's amount: 4 * 25 / 100 adds 1 to a height of 1, giving the
  // 2 expected below.
  skinned->SetBlendShapeWeight(0, 25);
  EXPECT_NEAR(skinned->LocalBounds().Size().y, 2.f, 1e-5f);
  auto* ps = n.GetComponent<ParticleSystem>();
  EXPECT_EQ(ps->shape.scale, glm::vec3(3, 2, 0));
  EXPECT_EQ(ps->startSpeed.max, 3.f);
  // The JSON turns playOnAwake off, so the burst at time 0 waits for this call and fires in the
  // next frame.
  ps->Play();
  engine.Frame();
  EXPECT_EQ(ps->ParticleCount(), 7);
  auto* anim = n.GetComponent<Animator>();
  EXPECT_EQ(anim->CurrentStateName(), "Hidden");
  // Setting the trigger only records it; the transition is taken when the frame runs.
  anim->SetTrigger("Clean");
  engine.Frame();
  EXPECT_EQ(anim->CurrentStateName(), "Clean");
  EXPECT_EQ(n.GetComponent<Camera>()->fieldOfView, 40.f);
  EXPECT_EQ(n.GetComponent<Light>()->type, LightType::Point);

  // Two renderers naming one material file share it.
  auto other = Load(
      R"({"nodes": [{"components": [{"type": "MeshRenderer", "material": "materials/cell.json"}]}]})");
  ASSERT_TRUE(other) << other.Error();
  // Compares pointers, not contents. The first node is still in the scene, so its material is
  // alive for the comparison.
  EXPECT_EQ(other->GetComponent<MeshRenderer>()->SharedMaterial(), mesh->SharedMaterial());
}

TEST_F(RegisterRenderTest, CodeDefinedMaterialsResolveByName) {
  // The global library is shared by the whole process, and nothing here takes the material out
  // again, so its name must not clash with one another test relies on.
  MaterialLibrary::Global().Add(std::make_shared<Material>("FadeRed", Color(1, 0, 0, 0.4f)));
  auto r =
      Load(R"({"nodes": [{"components": [{"type": "MeshRenderer", "material": "FadeRed"}]}]})");
  ASSERT_TRUE(r) << r.Error();
  EXPECT_EQ(r->GetComponent<MeshRenderer>()->SharedMaterial(),
            MaterialLibrary::Global().Find("FadeRed"));
}

TEST_F(RegisterRenderTest, BadAssetsFailTheLoadWithAMessage) {
  Write("materials/bad.json", R"({"name": "Bad", "color": "red"})");
  // The transition leads to a state that isn't declared. This is found while loading, not when the
  // trigger is first set.
  Write("animators/bad.json",
        R"({"states": [{"name": "A"}], "transitions": [{"trigger": "t", "to": "B"}]})");
  struct Case {
    const char* json;
    const char* expect;
  } cases[] = {
      {R"({"nodes": [{"components": [{"type": "MeshRenderer", "material": "materials/bad.json"}]}]})",
       "color"},
      {R"({"nodes": [{"components": [{"type": "MeshRenderer", "material": "materials/none.json"}]}]})",
       "no material"},
      {R"({"nodes": [{"components": [{"type": "MeshRenderer", "material": "../outside.json"}]}]})",
       "leaves"},
      {R"({"nodes": [{"components": [{"type": "Animator", "controller": "animators/bad.json"}]}]})",
       "unknown state 'B'"},
      {R"({"nodes": [{"components": [{"type": "MeshRenderer", "primitive": {"shape": "Torus"}}]}]})",
       "Torus"},
  };
  // Each expected text is the part of the message that helps the author of the content: the bad
  // field, the missing state or the unknown shape. The path starting with ".." is refused because
  // it leads out of the content root.
  for (const auto& c : cases) {
    auto r = Load(c.json);
    // Must stop the test if the load succeeded, since the error is read just below.
    ASSERT_FALSE(r) << c.json;
    EXPECT_NE(r.Error().find(c.expect), std::string::npos) << r.Error();
  }
}

}  // namespace
}  // namespace engine
