// Building a template over several calls: what is built at each step, what the scene sees of it,
// and that every way it can end leaves either the whole tree or nothing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "test_types.h"

namespace engine::test {
namespace {

using ::testing::HasSubstr;

// Five probes below one root; the first one's Awake reads the last one, set in the last step.
constexpr const char* FIVE_PROBES = R"({"nodes": [{"name": "R", "children": [
  {"components": [{"type": "Probe", "value": 1, "other": "#last"}]},
  {"components": [{"type": "Probe", "value": 2}]},
  {"components": [{"type": "Probe", "value": 3}]},
  {"components": [{"type": "Probe", "value": 4}]},
  {"components": [{"type": "Probe", "id": "last", "value": 5}]}
]}]})";

// A component whose setter can fail. The value 12 used below passes parsing as an ordinary integer
// and is refused only when the field is set on the live object, which puts the failure in the
// middle of a build.
class Strict : public Component {
 public:
  int32_t Limit() const { return _limit; }
  void SetLimit(int32_t v) {
    // Throws before assigning, so a refused value leaves the earlier one in place.
    if (v > 9) throw std::invalid_argument("limit above 9");
    _limit = v;
  }

 private:
  int32_t _limit = 0;
};

class StagedBuildTest : public ContentTest {
 protected:
  std::shared_ptr<const Template> Parse(const std::string& json) {
    auto t = lib->ParseTemplate(json, "staged.json");
    // ASSERT cannot be used in a function that returns a value, so a failed parse is recorded here
    // and a null pointer is returned.
    EXPECT_TRUE(t) << t.Error();
    return t ? *t : nullptr;
  }
  // Reads the values of the root's direct children in order. Each child must have a Probe, because
  // the result of the lookup is used without a check.
  std::vector<float> Values(const Node& root) {
    std::vector<float> out;
    for (const auto& child : root.Children()) out.push_back(child->GetComponent<Probe>()->value);
    return out;
  }
};

TEST_F(StagedBuildTest, EachStepSetsSomeFieldsAndOnlyTheFinishWakesTheTree) {
  const int awakes = Probe::totalAwakes;
  auto build = lib->BeginInstantiate(Parse(FIVE_PROBES), scene());
  EXPECT_EQ(build->Building(), nullptr);
  // Step returns false while work remains. The first call creates the nodes and sets no field;
  // after that the argument limits how many components are filled, so five probes at 2 a step take
  // three more calls: 2, 2 and 1.
  EXPECT_FALSE(build->Step(2)) << "the first step builds the nodes";
  const Node* root = build->Building();
  ASSERT_NE(root, nullptr);
  // The root is kept inactive during the build, which is what holds back Awake and hides the
  // unfinished tree from searches.
  EXPECT_FALSE(root->ActiveSelf());
  EXPECT_EQ(scene().FindObjectOfType<Probe>(), nullptr) << "searches skip the tree";
  EXPECT_EQ(Values(*root), (std::vector<float>{0, 0, 0, 0, 0}));
  EXPECT_FALSE(build->Step(2));
  EXPECT_EQ(Values(*root), (std::vector<float>{1, 2, 0, 0, 0}));
  EXPECT_FALSE(build->Step(2));
  EXPECT_TRUE(build->Step(2));
  EXPECT_EQ(Values(*root), (std::vector<float>{1, 2, 3, 4, 5}));
  engine.Frames(2);  // frames between steps run nothing of it
  EXPECT_EQ(Probe::totalAwakes, awakes);

  auto made = build->Finish();
  ASSERT_TRUE(made) << made.Error();
  // Finish hands over the very node that was being built, not a copy, and the build lets go of it,
  // as the null below shows.
  EXPECT_EQ(&*made, root);
  EXPECT_TRUE(made->ActiveInHierarchy());
  EXPECT_EQ(build->Building(), nullptr);
  auto* first = made->Child(0)->GetComponent<Probe>();
  EXPECT_EQ(first->awakeCalls, 1);
  EXPECT_FLOAT_EQ(first->otherValueInAwake, 5.f) << "Awake ran after the last field was set";
  EXPECT_EQ(scene().FindObjectOfType<Probe>(), first);
  EXPECT_FALSE(build->Finish()) << "finished once";
}

// Calling Step is optional: Finish alone creates the nodes, sets the fields and wakes the tree.
TEST_F(StagedBuildTest, FinishBuildsWhatIsLeftInOneGo) {
  auto build = lib->BeginInstantiate(Parse(FIVE_PROBES), scene());
  auto made = build->Finish();
  ASSERT_TRUE(made) << made.Error();
  EXPECT_EQ(Values(*made), (std::vector<float>{1, 2, 3, 4, 5}));
  EXPECT_EQ(made->Child(0)->GetComponent<Probe>()->awakeCalls, 1);
}

TEST_F(StagedBuildTest, EveryUnfinishedEndLeavesNothingBehind) {
  // The type has to be known to the library before the text naming it is parsed.
  lib->Types().AddComponent<Strict>("Strict").Property("limit", &Strict::Limit, &Strict::SetLimit);
  struct Case {
    const char* name;
    std::string json;
    bool destroyMeanwhile;  // by the scene, between steps
    const char* error;      // null: no Finish, the build is dropped
  };
  const Case cases[] = {
      {"a setter throws in a later step",
       R"({"nodes": [{"children": [{"components": [{"type": "Probe"}]},
                                    {"components": [{"type": "Probe"}]},
                                    {"components": [{"type": "Strict", "limit": 12}]}]}]})",
       false, "staged.json: could not be built: limit above 9"},
      {"the scene destroyed the tree meanwhile", FIVE_PROBES, true,
       "staged.json: the nodes being built were destroyed"},
      {"several roots", R"({"nodes": [{"name": "A"}, {"name": "B"}]})", false,
       "staged.json: /nodes: expected exactly one root node to instantiate, found 2"},
      {"dropped unfinished", FIVE_PROBES, false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t objects = Object::LiveCount();
    const int awakes = Probe::totalAwakes;
    {
      // Owned by the inner block, so the build is gone before the counts are compared. For the
      // last case, leaving that block is the very event under test.
      auto build = lib->BeginInstantiate(Parse(c.json), scene());
      build->Step(1);
      if (c.destroyMeanwhile) {
        // Makes sure that the root about to be destroyed really is the one under construction.
        ASSERT_EQ(build->Building(), scene().Roots().back().get());
        scene().Destroy(*scene().Roots().back());
        // Destroy takes effect with the frame, so one has to pass before the next step can find
        // its nodes missing.
        engine.Frame();
      }
      if (c.error) {
        // Ends only once Step returns true, so a failed build must report itself as done. The
        // exception from the setter must not escape from Step either; the error is collected from
        // Finish.
        while (!build->Step(1)) {
        }
        auto made = build->Finish();
        ASSERT_FALSE(made);
        EXPECT_THAT(made.Error(), HasSubstr(c.error));
      }
    }
    engine.Frame();  // a dropped build goes at the end of the frame
    EXPECT_EQ(scene().NodeCount(), 0u);
    EXPECT_EQ(Object::LiveCount(), objects);
    EXPECT_EQ(Probe::totalAwakes, awakes);
  }
}

// Parsed a part at a time, a file gives the template, or the error at its JSON path, that the
// parse in one go gives.
TEST_F(StagedBuildTest, AStagedParseGivesWhatTheParseInOneGoGives) {
  const std::string deepError = R"({"nodes": [{"children": [{"children": [
    {"components": [{"type": "Probe"}]}, {"name": 7}]}]}]})";
  const std::string fieldError = R"({"nodes": [{"children": [
    {"components": [{"type": "Probe", "value": 1}]},
    {"components": [{"type": "Probe", "other": "#nobody"}]}]}]})";
  const std::string duplicateId = R"({"nodes": [{"id": "a", "children": [{"id": "a"}]}]})";
  // The texts fail at different stages: a name of the wrong type deep in the tree, a reference to
  // an unknown id, and an id used twice. Only the first text is valid.
  for (const std::string& json : {std::string(FIVE_PROBES), deepError, fieldError, duplicateId}) {
    SCOPED_TRACE(json);
    auto once = lib->ParseTemplate(json, "staged.json");
    auto staged = lib->BeginParseTemplateDocument(nlohmann::json::parse(json), "staged.json");
    // Starts at 1 because the call that returns true ends the loop without the increment, so steps
    // equals the number of calls. The bound of 100 stops a parse that never finishes.
    int steps = 1;
    for (; !staged->Step(1); ++steps) ASSERT_LT(steps, 100);
    auto result = staged->Result();
    ASSERT_EQ(static_cast<bool>(result), static_cast<bool>(once));
    if (!once) {
      // The complete text must match, so splitting the work may not change which error is found or
      // the path it gives.
      EXPECT_EQ(result.Error(), once.Error());
      continue;
    }
    // The parts listed add up to 1 + 6 + 1 + 5 = 13. A staged parse that did everything in its
    // first call would give the right result but fail here.
    EXPECT_GT(steps, 10) << "a part a step: the top level, 6 nodes, the ids, 5 checks";
    auto made = lib->Instantiate(**result, scene());
    ASSERT_TRUE(made) << made.Error();
    EXPECT_EQ(Values(*made), (std::vector<float>{1, 2, 3, 4, 5}));
    EXPECT_FLOAT_EQ(made->Child(0)->GetComponent<Probe>()->otherValueInAwake, 5.f);
  }
}

}  // namespace
}  // namespace engine::test
