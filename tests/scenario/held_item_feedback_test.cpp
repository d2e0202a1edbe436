// The feedback around a hold in the real game: a held grocery shows lifted above its cells, a
// release onto free cells settles and pops, and one that fits nowhere goes back and is told
// apart as refused.
#include "game/presentation/held_item_feedback.h"

#include "game/grid/item.h"
#include "scenario_fixture.h"

namespace scenario_test {
namespace {

class HeldItemFeedbackTest : public ScenarioFixture {
 protected:
  bool Do(const json& command) {
    bool ok = session->RunLine(command.dump(), ++line_, "feedback");
    EXPECT_TRUE(ok) << session->Error();
    return ok;
  }
  engine::Node* LookOf(int64_t id) {
    std::vector<MonoObjects::Item*> items;
    game->GetEngine().GetScene().FindObjectsOfType(items);
    for (auto* item : items)
      if (item->GetNode().GetInstanceID() == id)
        for (const auto& child : item->GetNode().Children())
          if (child->Name() == "Look") return child.get();
    return nullptr;
  }
  // Picks up the peas of the first section; their id.
  int64_t HoldPeas() {
    EXPECT_TRUE(Do({{"cmd", "waitFor"}, {"shown", "Play Button"}}));
    EXPECT_TRUE(Do({{"cmd", "tap"}, {"node", "Play Button"}}));
    EXPECT_TRUE(Do({{"cmd", "raise"}, {"event", "OnLevelStartedID"}}));
    EXPECT_TRUE(Do({{"cmd", "waitFor"}, {"shown", "Input Panel"}}));
    EXPECT_TRUE(Do({{"cmd", "wait"}, {"seconds", 2.5}}));
    EXPECT_TRUE(Do({{"cmd", "down"}, {"node", "peas"}}));
    json held = State()["held"];
    return held.is_null() ? -1 : held["id"].get<int64_t>();
  }
  Controllers::HeldItemFeedback* Feedback() {
    return game->GetEngine().GetScene().FindObjectOfType<Controllers::HeldItemFeedback>();
  }
  int line_ = 0;
};

TEST_F(HeldItemFeedbackTest, AHeldGroceryIsLiftedAndAPlacedOneSettlesBack) {
  const int64_t id = HoldPeas();
  ASSERT_GE(id, 0);
  ASSERT_NE(Feedback(), nullptr);
  engine::Node* look = LookOf(id);
  ASSERT_NE(look, nullptr);
  const float base = 0.f;
  ASSERT_TRUE(Do({{"cmd", "step"}, {"frames", 10}}));
  EXPECT_NEAR(look->LocalPosition().y, base + Feedback()->liftHeight, 1e-4f);

  // Over the first free place of the left freezer box, as in the first-drag script.
  json s = State();
  const json& container = s["containers"][0];
  const json* item = nullptr;
  for (const auto& i : s["items"])
    if (i["id"] == id) item = &i;
  ASSERT_NE(item, nullptr);
  const json& a = container["cells"][0]["position"];
  const json& b = container["cells"][1]["position"];
  json target = {(a[0].get<float>() + b[0].get<float>()) / 2, (*item)["position"][1],
                 (a[2].get<float>() + b[2].get<float>()) / 2};
  ASSERT_TRUE(Do({{"cmd", "drag"}, {"world", target}, {"frames", 10}}));
  ASSERT_TRUE(Do({{"cmd", "up"}}));
  EXPECT_EQ(Feedback()->LastOutcome(), Controllers::HeldItemFeedback::Outcome::Placed);
  ASSERT_TRUE(Do({{"cmd", "wait"}, {"seconds", 1.5}}));
  EXPECT_NEAR(look->LocalPosition().y, base, 1e-4f);
  EXPECT_NEAR(look->LocalScale().x, 1.f, 1e-3f);  // the pop is over
}

TEST_F(HeldItemFeedbackTest, AReleaseThatFitsNowhereIsRefused) {
  const int64_t id = HoldPeas();
  ASSERT_GE(id, 0);
  json s = State();
  const json* item = nullptr;
  for (const auto& i : s["items"])
    if (i["id"] == id) item = &i;
  ASSERT_NE(item, nullptr);
  // Beside the section's containers, over no cell and not over the basket.
  json target = {9.f, (*item)["position"][1], -6.f};
  ASSERT_TRUE(Do({{"cmd", "drag"}, {"world", target}, {"frames", 10}}));
  ASSERT_TRUE(Do({{"cmd", "up"}}));
  EXPECT_EQ(Feedback()->LastOutcome(), Controllers::HeldItemFeedback::Outcome::Refused);
  ASSERT_TRUE(Do({{"cmd", "wait"}, {"seconds", 1}}));
  EXPECT_NEAR(LookOf(id)->LocalPosition().x, 0.f, 1e-3f);  // the shake is over
}

}  // namespace
}  // namespace scenario_test
