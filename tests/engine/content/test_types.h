/*
 * Gives the content tests component, record, enum and asset types to fill from JSON, and a fixture
 * to do it in. RegisterTestTypes tells a library's registry the names content uses for those types
 * and their members. The fixture makes a temporary folder, builds a library on its content
 * subfolder and registers the types, so a test can put files there with Write and a node tree into
 * the engine's scene with Load.
 */
#pragma once
// Small component types for the content tests, a content folder per test, and a library with
// the types registered.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/content/content.h"
#include "engine/core/core.h"

namespace engine::test {

enum class Mode { A, B };

struct Slot {
  int32_t cell = 0;
  Ref<Node> node;
};

struct TextAsset {
  std::string text;
};

// Counts its lifecycle calls and records what its references showed during Awake.
class Probe : public Component {
 public:
  float value = 0;
  Ref<Probe> other;
  Ref<Node> target;
  // Stays -1 when other was null during Awake, so a reference set too late can be told from one
  // that showed a value of 0.
  float otherValueInAwake = -1;
  bool targetSetInAwake = false;
  int awakeCalls = 0;
  int enableCalls = 0;
  // Shared by every Probe and kept between tests in one process, so compare a difference or set it
  // to 0 first.
  static inline int totalAwakes = 0;

  float Value() const { return value; }
  void SetValue(float v) { value = v; }

 protected:
  void Awake() override {
    ++awakeCalls;
    ++totalAwakes;
    if (other) otherValueInAwake = other->value;
    targetSetInAwake = static_cast<bool>(target);
  }
  void OnEnable() override { ++enableCalls; }
};

// Every field type the codecs support.
class AllFields : public Component {
 public:
  int32_t count = 0;
  float speed = 0;
  bool flag = false;
  std::string label;
  glm::vec2 v2{0};
  glm::vec3 v3{0};
  glm::vec4 v4{0};
  glm::quat rotation{1, 0, 0, 0};
  Color color;
  Mode mode = Mode::A;
  Ref<Node> target;
  Ref<Probe> probe;
  Ref<Component> anyComponent;
  Slot slot;
  std::vector<int32_t> ints;
  std::vector<bool> flags;
  std::vector<Ref<Node>> nodes;
  std::vector<Slot> slots;
  std::vector<Mode> modes;
  std::vector<Color> colors;
  AssetRef<Template> prefab;
  AssetRef<TextAsset> text;

  glm::vec3 Size() const { return _size; }
  void SetSize(const glm::vec3& s) { _size = s; }

 private:
  // Private, so it is registered as a property through Size and SetSize, not as a field.
  glm::vec3 _size{1};
};

class Unregistered : public Component {};

// Each string is the name content uses and is independent of the member pointer beside it:
// renaming a member leaves the content name as it was. Unregistered has no entry here.
inline void RegisterTestTypes(TypeRegistry& r) {
  r.AddEnum<Mode>("Mode", {{"A", Mode::A}, {"B", Mode::B}});
  r.AddRecord<Slot>("Slot").Field("cell", &Slot::cell).Field("node", &Slot::node);
  r.AddComponent<Probe>("Probe")
      .Property("value", &Probe::Value, &Probe::SetValue)
      .Field("other", &Probe::other)
      .Field("target", &Probe::target);
  r.AddComponent<AllFields>("AllFields")
      .Field("count", &AllFields::count)
      .Field("speed", &AllFields::speed)
      .Field("flag", &AllFields::flag)
      .Field("label", &AllFields::label)
      .Field("v2", &AllFields::v2)
      .Field("v3", &AllFields::v3)
      .Field("v4", &AllFields::v4)
      .Field("rotation", &AllFields::rotation)
      .Field("color", &AllFields::color)
      .Field("mode", &AllFields::mode)
      .Field("target", &AllFields::target)
      .Field("probe", &AllFields::probe)
      .Field("anyComponent", &AllFields::anyComponent)
      .Field("slot", &AllFields::slot)
      .Field("ints", &AllFields::ints)
      .Field("flags", &AllFields::flags)
      .Field("nodes", &AllFields::nodes)
      .Field("slots", &AllFields::slots)
      .Field("modes", &AllFields::modes)
      .Field("colors", &AllFields::colors)
      .Field("prefab", &AllFields::prefab)
      .Field("text", &AllFields::text)
      .Property("size", &AllFields::Size, &AllFields::SetSize);
  r.AddAssetLoader<TextAsset>("Text",
                              [](const AssetRequest& q) -> Expected<std::shared_ptr<TextAsset>> {
                                std::ifstream in(q.file);
                                if (!in) return Unexpected{"no such file"};
                                auto t = std::make_shared<TextAsset>();
                                // With NUL as the delimiter getline runs over line ends to the end
                                // of a text file. An empty file gives an asset with empty text,
                                // not an error.
                                std::getline(in, t->text, '\0');
                                return t;
                              });
}

class ContentTest : public ::testing::Test {
 protected:
  ContentTest() {
    std::string pattern = (std::filesystem::temp_directory_path() / "cc-content-XXXXXX").string();
    // mkdtemp overwrites the X characters in place, so root can be taken from pattern only after
    // this call.
    EXPECT_NE(::mkdtemp(pattern.data()), nullptr);
    root = pattern;
    lib = std::make_unique<ContentLibrary>(root / "content");
    std::filesystem::create_directories(root / "content");
    RegisterTestTypes(lib->Types());
  }
  ~ContentTest() override {
    // The library goes before its folder does; the error_code overload keeps a failed removal from
    // throwing out of the destructor.
    lib.reset();
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }

  void Write(const std::string& relative, const std::string& text) {
    auto file = root / "content" / relative;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
  }

  // A function that returns a reference cannot use ASSERT_TRUE, so a failure is recorded with its
  // message and the throw then ends the test.
  Node& Load(const std::string& json, Node* parent = nullptr) {
    auto r = lib->InstantiateFromString(json, "test.json", scene(), parent);
    EXPECT_TRUE(r) << r.Error();
    if (!r) throw std::runtime_error(r.Error());
    return *r;
  }

  Scene& scene() { return engine.GetScene(); }

  Engine engine;
  std::filesystem::path root;
  std::unique_ptr<ContentLibrary> lib;
};

}  // namespace engine::test
