// Containers: showing cells during a hold, recording items, the filled test and the celebration.
#include "grid_fixture.h"

namespace grid_test {
namespace {

using ContainerTest = GridFixture;

// The name gives rows by columns. Each of the two ground weights is one less than its cell count,
// so 3 columns give width 2 and 2 rows give depth 1, while the height is passed on unchanged.
TEST_F(ContainerTest, TheAuthoringStepNamesTheNodeAndSizesTheMesh) {
  Container& c = AddContainer(2, 3);
  EXPECT_EQ(c.GetNode().Name(), "Container 2x3");
  EXPECT_FLOAT_EQ(c.container->GetBlendShapeWeight(Container::WIDTH_SHAPE), 2.f);
  EXPECT_FLOAT_EQ(c.container->GetBlendShapeWeight(Container::DEPTH_SHAPE), 1.f);
  c.height = 3.5f;
  c.OnHeightEdited();
  EXPECT_FLOAT_EQ(c.container->GetBlendShapeWeight(Container::HEIGHT_SHAPE), 3.5f);
}

// The trim of every size: walls all round the grid and none over it (a covered cell would hide
// its highlight and the groceries on it), in the floor's tint, and one set only on a copy.
TEST_F(ContainerTest, TheTrimWallsTheGridInTheFloorsTintWithoutCoveringACell) {
  struct Size {
    int32_t rows, columns;
  };
  // A single cell, a wide grid and a deep one, so that swapped rows and columns would show.
  for (const Size size : {Size{1, 1}, Size{2, 3}, Size{4, 2}}) {
    SCOPED_TRACE(testing::Message() << size.rows << "x" << size.columns);
    Container& c = AddContainer(size.rows, size.columns);
    const engine::Color floor = c.container->GetColor(engine::COLOR_PROPERTY);
    const float shade = c.GetComponent<ContainerTrim>()->wallShade;
    // The source already has its trim when it is copied, so the copy receives one with its
    // children. Building another on top would give it two, which the count by name below would
    // catch.
    engine::Node* copy = Managers::ObjectPoolManager::CopyNode(c.GetNode(), *level);
    ASSERT_NE(copy, nullptr);
    for (engine::Node* node : {&c.GetNode(), copy}) {
      int trims = 0;
      for (const auto& child : node->Children()) trims += child->Name() == ContainerTrim::TRIM_NODE;
      EXPECT_EQ(trims, 1) << node->Name();
    }
    const engine::Node* trim = c.GetNode().FindChild(ContainerTrim::TRIM_NODE);
    ASSERT_NE(trim, nullptr);
    // The grid is centred on the container with cells one unit wide: 2 rows by 3 columns reach 1.5
    // along x and 1 along z to either side.
    const float halfW = static_cast<float>(size.columns) * 0.5f;
    const float halfD = static_cast<float>(size.rows) * 0.5f;
    // Starts inside out, so the first part replaces both corners and the later ones only widen the
    // box.
    glm::vec3 lo(1e9f), hi(-1e9f);
    for (const auto& part : trim->Children()) {
      const auto* r = part->GetComponent<engine::MeshRenderer>();
      ASSERT_NE(r, nullptr) << part->Name();
      const engine::Bounds b = r->LocalBounds();
      // Moves the bounds into the trim's space by position alone, which holds for parts that are
      // neither rotated nor scaled.
      const glm::vec3 min = part->LocalPosition() + b.Min(), max = part->LocalPosition() + b.Max();
      lo = glm::min(lo, min);
      hi = glm::max(hi, max);
      // A part covers cells only if it overlaps the grid along both x and z. The margin lets a
      // wall touch the edge: with halfW = 1.5, one that starts at x = 1.5 fails the first test and
      // counts as outside.
      const bool overGrid = min.x < halfW - 1e-3f && max.x > -halfW + 1e-3f &&
                            min.z < halfD - 1e-3f && max.z > -halfD + 1e-3f;
      EXPECT_FALSE(overGrid) << part->Name() << " lies over the cells";
      const engine::Color colour = r->GetColor(engine::COLOR_PROPERTY);
      if (part->Name().starts_with("Wall")) {
        EXPECT_NEAR(colour.r, floor.r * shade, 1e-4f) << "a shade darker than the floor";
        EXPECT_NEAR(colour.b, floor.b * shade, 1e-4f);
      }
      if (part->Name() == "Front") {
        EXPECT_EQ(r->SharedMaterial()->alphaMode, engine::AlphaMode::Blend) << "frosted";
      }
    }
    EXPECT_TRUE(lo.x < -halfW && hi.x > halfW && lo.z < -halfD && hi.z > halfD)
        << "walls on every side: " << glm::to_string(lo) << " .. " << glm::to_string(hi);
    EXPECT_GT(hi.y, 0.3f) << "walls stand above the floor's top";
  }
}

TEST_F(ContainerTest, CellsShowFromItemHoldToItemDropUntilTheContainerIsSwitchedOff) {
  Container& c = AddContainer(1, 2);
  // The first frame runs the cells' Start, which hides them; the checks below need that as their
  // starting state.
  engine.Frame();
  auto shown = [&] {
    return c.cells[0]->meshRenderer->visible && c.cells[1]->meshRenderer->visible;
  };
  EXPECT_FALSE(shown());
  bus->TriggerAction(Core::ActionIDHolder::ItemHold());
  EXPECT_TRUE(shown());
  bus->TriggerAction(Core::ActionIDHolder::ItemDrop());
  EXPECT_FALSE(shown());
  c.DeActivate();
  c.Activate();  // cells on again, but the container stays unsubscribed
  bus->TriggerAction(Core::ActionIDHolder::ItemHold());
  EXPECT_FALSE(shown());
  EXPECT_EQ(bus->ListenerCount(Core::ActionIDHolder::ItemHold()), 0u);
}

TEST_F(ContainerTest, ADestroyedContainerLeavesTheBusEvenIfNeverSwitchedOff) {
  Container& c = AddContainer(1, 2);
  engine.Frame();
  // The count is taken relative to this point, so the test asks only that the container removes
  // its own listener from both actions.
  const size_t before = bus->ListenerCount(Core::ActionIDHolder::ItemHold());
  engine.GetScene().Destroy(c.GetNode());
  engine.Frame();
  EXPECT_EQ(bus->ListenerCount(Core::ActionIDHolder::ItemHold()), before - 1);
  EXPECT_EQ(bus->ListenerCount(Core::ActionIDHolder::ItemDrop()), before - 1);
  bus->TriggerAction(Core::ActionIDHolder::ItemHold());  // reaches no freed container
  bus->TriggerAction(Core::ActionIDHolder::ItemDrop());
}

TEST_F(ContainerTest, SwitchingOffWithoutABusSkipsTheUnsubscribing) {
  Container& c = AddContainer(1, 1);
  // The bus goes first, so DeActivate finds no instance to unsubscribe from. It must still go on
  // to switch off the cells.
  engine.GetScene().Destroy(bus->GetNode());
  engine.Frame();
  ASSERT_EQ(Managers::ActionManager::Instance(), nullptr);
  c.DeActivate();
  EXPECT_FALSE(c.cells[0]->GetNode().ActiveSelf());
}

TEST_F(ContainerTest, AContainerFullOfTwoKindsIsNotFilledButHearsEveryPlacement) {
  Container& c = AddContainer(1, 4);
  int placed = 0;
  c.OnPlaceItem.Add([&](Item&) { ++placed; });
  // All four cells are taken, but a container counts as filled only when its items are of one
  // kind. The 3 s wait goes past the 1.75 s at which a celebration would ask for its
  // advertisement.
  const char* kinds[] = {"milk", "milk", "egg", "egg"};
  for (int k = 0; k < 4; ++k) {
    Item& item = AddItem(1, 1, kinds[k]);
    ASSERT_TRUE(PlaceAt(item, CellAt(c, 0, k).WorldPosition())) << k;
  }
  EXPECT_EQ(placed, 4);
  EXPECT_EQ(c.items.size(), 4u);
  EXPECT_FALSE(c.IsContainerFilled());
  EXPECT_EQ(LogCount("Container is Filled"), 0);
  Seconds(3.f);
  EXPECT_EQ(AdRequests(), 0);
}

TEST_F(ContainerTest, DistinctItemsRunFromTheBackOfTheGrid) {
  Container& c = AddContainer(1, 4);
  Item& a = AddItem(1, 2, "milk");
  Item& b = AddItem(1, 2, "egg");
  ASSERT_TRUE(PlaceAt(a, {-1, 0, 0}));
  ASSERT_TRUE(PlaceAt(b, {1, 0, 0}));
  // GetItems goes through the cells from last to first and lists an item once, although each
  // covers two cells here. Item b lies on the last two, so it comes before a, which arrived first.
  EXPECT_EQ(c.GetItems(), (std::vector<Item*>{&b, &a}));
  ASSERT_EQ(c.items.size(), 2u);
  EXPECT_EQ(c.items[0].Get(), &a);  // arrival order
}

TEST_F(ContainerTest, CustomItemsAreOnlyAppended) {
  Container& c = AddContainer(1, 1);
  Item& item = AddItem(1, 1);
  int placed = 0;
  c.OnPlaceItem.Add([&](Item&) { ++placed; });
  // Bypasses placement: the item joins the list, but listeners are not told and the filled test is
  // not run.
  c.AddCustomItem(item);
  EXPECT_EQ(c.items.size(), 1u);
  EXPECT_EQ(placed, 0);
  EXPECT_EQ(LogCount("Container is Filled"), 0);
}

// The celebration of a filled container, frame by frame: a hop per item, the burst and the
// bounce when the last hop starts, and the interstitial request 1.5 s after that.
TEST_F(ContainerTest, AFilledContainerCelebratesWithHopBurstBounceAndAnAdvertisement) {
  Container& c = AddContainer(2, 2, {0, 0, 0});
  // Starts away from 1, so the final weight of 1 shows that the bounce settles there and does not
  // return to the old value.
  c.container->SetBlendShapeWeight(Container::HEIGHT_SHAPE, 0.3f);
  Item& item = AddItem(2, 2, "milk");
  HoldAt(item, {0, 0, 0});
  ASSERT_TRUE(Release(item));
  EXPECT_TRUE(c.IsContainerFilled());
  EXPECT_EQ(LogCount("Container is Filled"), 1);

  Seconds(0.2f);  // the glide is over; the hops have not begun
  EXPECT_EQ(IdleBursts(), 2u);
  EXPECT_TRUE(Near(item.GetNode().Position(), {0, 0, 0}));

  // The peaks of the hop and the bounce fall between frames that could be named in advance, so the
  // loop keeps the highest value seen of each.
  float highest = 0.f, peakWeight = 0.f;
  for (int f = 0; f < 45; ++f) {  // to 0.95 s: the hop (0.25..0.65) and the bounce (0.25..0.95)
    engine.Frame();
    highest = std::max(highest, item.GetNode().Position().y);
    peakWeight = std::max(peakWeight, c.container->GetBlendShapeWeight(Container::HEIGHT_SHAPE));
  }
  EXPECT_NEAR(highest, 2.f, 0.05f);
  EXPECT_TRUE(Near(item.GetNode().Position(), {0, 0, 0}));
  EXPECT_GT(peakWeight, 2.f);
  EXPECT_EQ(IdleBursts(), 1u);
  // One of the two copies is out playing, so the idle list holds the other. The empty case is
  // tested first because indexing an empty list would be undefined.
  auto* burst = pool->IdleCopies<ContainerParticle>().empty()
                    ? nullptr
                    : pool->IdleCopies<ContainerParticle>()[0];
  ASSERT_NE(burst, nullptr);
  // Now at 1.05 s, after the bounce has ended at 0.95 s.
  Seconds(0.1f);
  EXPECT_NEAR(c.container->GetBlendShapeWeight(Container::HEIGHT_SHAPE), 1.f, 1e-3f);

  Seconds(0.65f);  // 1.70 s after the release
  EXPECT_EQ(AdRequests(), 0);
  Seconds(0.1f);  // 1.80 s: 0.25 s to the hop, then 1.5 s
  EXPECT_EQ(AdRequests(), 1);
  // Now at 2.8 s: the burst left at 0.25 s and was due back at 2.25 s. The request count must not
  // have grown meanwhile.
  Seconds(1.f);  // the burst is back after its two seconds
  EXPECT_EQ(IdleBursts(), 2u);
  EXPECT_EQ(AdRequests(), 1);
}

TEST_F(ContainerTest, PickingUpAndDroppingBackOntoTheSameCellsCelebratesAgain) {
  Container& c = AddContainer(1, 2);
  Item& item = AddItem(1, 2);
  ASSERT_TRUE(PlaceAt(item, {0, 0, 0}));
  Seconds(2.f);
  EXPECT_EQ(AdRequests(), 1);
  // Lifting the item frees its cells, so the container stops being filled and the release has to
  // run the filled test afresh.
  HoldAt(item, {0, 0, 0});
  EXPECT_FALSE(c.IsContainerFilled());
  ASSERT_TRUE(Release(item));
  EXPECT_EQ(LogCount("Container is Filled"), 2);
  Seconds(2.f);
  EXPECT_EQ(AdRequests(), 2);
  // The second placement must not record the same item twice.
  EXPECT_EQ(c.items.size(), 1u);
}

TEST_F(ContainerTest, TheBurstIsSizedToTheContainer) {
  Container& c = AddContainer(2, 3, {4, 0, 0});
  Item& item = AddItem(2, 3, "milk");
  ASSERT_TRUE(PlaceAt(item, {4, 0, 0}));
  ContainerParticle* fired = nullptr;
  engine::Scene& scene = engine.GetScene();
  std::vector<ContainerParticle*> all;
  scene.FindObjectsOfType(all);  // the one in use is the only active one
  ASSERT_EQ(all.size(), 1u);
  fired = all[0];
  EXPECT_NEAR(fired->particleSystem->emission.RateOverTimeMultiplier(), 104.2f, 1e-4f);
  // The shape takes columns as its x and rows as its y, so 2 rows by 3 columns give (3, 2, 0).
  EXPECT_EQ(fired->particleSystem->shape.scale, glm::vec3(3, 2, 0));
  // The container stands at x = 4 so that a burst left at the origin would fail; it belongs one
  // unit above the container.
  EXPECT_TRUE(Near(fired->GetNode().Position(), c.GetNode().Position() + glm::vec3(0, 1, 0)));
  EXPECT_TRUE(fired->particleSystem->IsPlaying());
  (void)c;
}

}  // namespace
}  // namespace grid_test
