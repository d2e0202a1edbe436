// A level played from the tap to the door closing behind the last guest, the kitchen's people
// watched every few frames: nobody stands or walks in the fridge (its doors and drawers as they
// are at that moment), the counter or the basket, no two people overlap, the camera's near plane
// never cuts anyone, and while the guests eat the room view shows every person.
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <glm/glm.hpp>
#include <string>
#include <vector>

#include "app/control/level_bot.h"
#include "engine/core/node.h"
#include "engine/core/screen.h"
#include "engine/render/camera.h"
#include "engine/render/renderer.h"
#include "game/kitchen/person.h"
#include "scenario_fixture.h"

namespace scenario_test {
namespace {

// Half the width of a person's body (the capsule, 4.4 across at scale 1) and a little air.
constexpr float PERSON_RADIUS = 2.4f;
constexpr float PERSON_HEIGHT = 15.5f;  // feet at 0, top of the hair

// The eight corners of a renderer's drawn mesh in the world.
std::array<glm::vec3, 8> Corners(const engine::Renderer& r) {
  const engine::Bounds b = r.LocalBounds();
  const glm::mat4 m = r.GetNode().LocalToWorld() * r.LocalMatrix();
  std::array<glm::vec3, 8> out;
  for (int i = 0; i < 8; ++i) {
    const glm::vec3 sign((i & 1) ? 1.f : -1.f, (i & 2) ? 1.f : -1.f, (i & 4) ? 1.f : -1.f);
    out[i] = glm::vec3(m * glm::vec4(b.center + sign * b.extents, 1.f));
  }
  return out;
}

// What a walking person must keep out of: a renderer's floor plan, a box turned about the
// vertical only (doors on hinges), given by the corners of its bottom face.
struct Footprint {
  std::string name;
  std::array<glm::vec2, 4> corners;  // in order around the box
};

// Distance from a point to a convex quad on the floor: 0 inside.
float Distance(glm::vec2 p, const Footprint& f) {
  bool inside = true;
  float best = 1e9f;
  for (int i = 0; i < 4; ++i) {
    const glm::vec2 a = f.corners[i], b = f.corners[(i + 1) % 4];
    const glm::vec2 ab = b - a;
    const float cross = ab.x * (p.y - a.y) - ab.y * (p.x - a.x);
    if (cross < 0.f) inside = false;
    const float t = std::clamp(glm::dot(p - a, ab) / std::max(glm::dot(ab, ab), 1e-6f), 0.f, 1.f);
    best = std::min(best, glm::length(p - (a + ab * t)));
  }
  // The winding of the corners depends on the node's mirroring: inside means one side of all.
  if (inside) return 0.f;
  bool insideOther = true;
  for (int i = 0; i < 4; ++i) {
    const glm::vec2 a = f.corners[i], b = f.corners[(i + 1) % 4];
    if ((b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x) > 0.f) insideOther = false;
  }
  return insideOther ? 0.f : best;
}

std::string PathOf(const engine::Node& n) {
  std::string path = n.Name();
  for (const engine::Node* p = n.Parent(); p; p = p->Parent()) path = p->Name() + "/" + path;
  return path;
}

void ForEachNode(const engine::Node& n, const std::function<void(const engine::Node&)>& fn) {
  fn(n);
  for (const auto& c : n.Children()) ForEachNode(*c, fn);
}

class KitchenWalksTest : public ScenarioFixture {
 protected:
  bool Do(const json& command) {
    bool ok = session->RunLine(command.dump(), ++line_, "kitchen_walks");
    EXPECT_TRUE(ok) << session->Error();
    return ok;
  }

  // Floor plans of everything of the fridge, the counter and the basket that stands within a
  // person's height, as it is now.
  std::vector<Footprint> Obstacles() const {
    std::vector<Footprint> out;
    std::function<void(const engine::Node&)> walk = [&](const engine::Node& n) {
      if (!n.ActiveInHierarchy()) return;
      const bool obstacle = n.Name() == "Fridge" || n.Name() == "Counter" || n.Name() == "Basket";
      if (!obstacle) {
        for (const auto& c : n.Children()) walk(*c);
        return;
      }
      ForEachNode(n, [&](const engine::Node& part) {
        const auto* r = part.GetComponent<engine::Renderer>();
        if (!r || !part.ActiveInHierarchy()) return;
        const auto corners = Corners(*r);
        float lo = 1e9f, hi = -1e9f;
        for (const auto& c : corners) lo = std::min(lo, c.y), hi = std::max(hi, c.y);
        if (hi < 0.3f || lo > PERSON_HEIGHT) return;  // the floor, or above every head
        // The bottom face: corners 0, 1, 5, 4 go around it.
        out.push_back(
            {PathOf(part),
             {glm::vec2(corners[0].x, corners[0].z), glm::vec2(corners[1].x, corners[1].z),
              glm::vec2(corners[5].x, corners[5].z), glm::vec2(corners[4].x, corners[4].z)}});
      });
    };
    for (const auto& r : game->GetEngine().GetScene().Roots()) walk(*r);
    return out;
  }

  std::vector<const MonoObjects::Person*> People() const {
    std::vector<const MonoObjects::Person*> out;
    for (const auto& r : game->GetEngine().GetScene().Roots())
      ForEachNode(*r, [&](const engine::Node& n) {
        if (const auto* p = n.GetComponent<MonoObjects::Person>(); p && n.ActiveInHierarchy())
          out.push_back(p);
      });
    return out;
  }

  // The rules that hold at every moment; `what` names the moment in failures.
  void CheckNow(const std::string& what) {
    const auto people = People();
    const auto obstacles = Obstacles();
    for (size_t i = 0; i < people.size(); ++i) {
      const engine::Node& a = people[i]->GetNode();
      const glm::vec2 pa(a.Position().x, a.Position().z);
      const float ra = PERSON_RADIUS * a.LossyScale().x;
      for (const Footprint& f : obstacles) {
        const float d = Distance(pa, f);
        if (d < ra && ++_faults <= 10)
          ADD_FAILURE() << what << ": " << a.Name() << " at (" << pa.x << ", " << pa.y << ") is "
                        << d << " from " << f.name << ", nearer than its " << ra;
      }
      for (size_t j = i + 1; j < people.size(); ++j) {
        const engine::Node& b = people[j]->GetNode();
        const float d = glm::length(pa - glm::vec2(b.Position().x, b.Position().z));
        const float rb = PERSON_RADIUS * b.LossyScale().x;
        if (d < ra + rb && ++_faults <= 10)
          ADD_FAILURE() << what << ": " << a.Name() << " and " << b.Name() << " are " << d
                        << " apart, overlapping (" << ra + rb << " needed)";
      }
      CheckNotCut(*people[i], what);
    }
  }

  // A person partly in front of the camera and partly behind its near plane shows a cut body.
  void CheckNotCut(const MonoObjects::Person& person, const std::string& what) {
    const engine::Camera* camera = engine::Camera::Main();
    if (!camera) return;
    int nearer = 0, farther = 0, onScreen = 0;
    const float w = float(engine::Screen::Width()), h = float(engine::Screen::Height());
    ForEachNode(person.GetNode(), [&](const engine::Node& part) {
      const auto* r = part.GetComponent<engine::Renderer>();
      if (!r || !part.ActiveInHierarchy()) return;
      for (const glm::vec3& c : Corners(*r)) {
        const glm::vec3 s = camera->WorldToScreenPoint(c);
        if (s.z < camera->nearClipPlane) {
          ++nearer;
        } else {
          ++farther;
          onScreen += s.x >= 0.f && s.x <= w && s.y >= 0.f && s.y <= h;
        }
      }
    });
    if (nearer > 0 && farther > 0 && onScreen > 0 && ++_faults <= 10)
      ADD_FAILURE() << what << ": the camera's near plane cuts " << person.GetNode().Name();
  }

  int line_ = 0;
  int _faults = 0;
};

constexpr int EVERY = 3;  // frames between looks

TEST_F(KitchenWalksTest, NobodyWalksThroughTheFridgeTheCounterOrEachOther) {
  ASSERT_TRUE(Do({{"cmd", "step"}, {"frames", 2}}));
  const std::string file = State()["level"]["file"].get<std::string>();
  json solution = app::control::LevelSolution(std::string(COLDCELLS_SOURCE_DIR) + "/content", file);
  std::vector<app::control::SectionPlan> plans;
  std::string error;
  ASSERT_TRUE(app::control::ParseSolution(solution, plans, error)) << error;
  ASSERT_TRUE(Do({{"cmd", "waitFor"}, {"shown", "Play Button"}}));
  ASSERT_TRUE(Do({{"cmd", "tap"}, {"node", "Play Button"}}));

  // The walk in, to the level's start.
  int guard = 0;
  while (CountEvents(State(), "OnLevelStartedID") == 0 && ++guard < 2000 / EVERY) {
    CheckNow("walking in, frame " + std::to_string(guard * EVERY));
    ASSERT_TRUE(Do({{"cmd", "step"}, {"frames", EVERY}}));
  }
  ASSERT_EQ(CountEvents(State(), "OnLevelStartedID"), 1) << "the kitchen person never arrived";

  app::control::LevelBot bot(*session);
  for (size_t s = 0; s < plans.size(); ++s) {
    ASSERT_TRUE(Do({{"cmd", "waitFor"}, {"shown", "Input Panel"}}));
    ASSERT_TRUE(Do({{"cmd", "wait"}, {"seconds", 2.5}}));
    CheckNow("section " + std::to_string(s + 1));
    ASSERT_TRUE(bot.PlaySection(plans[s])) << bot.Error();
    ASSERT_TRUE(Do({{"cmd", "waitFor"}, {"shown", "Next Button"}, {"maxFrames", 600}}));
    ASSERT_TRUE(Do({{"cmd", "tap"}, {"node", "Next Button"}}));
  }

  // The ending, until the door has closed behind the last guest.
  bool framed = false;
  std::vector<glm::vec3> before;
  guard = 0;
  while (CountEvents(State(), "OnLevelCompleted") == 0 && ++guard < 4000 / EVERY) {
    CheckNow("ending, frame " + std::to_string(guard * EVERY));
    const auto people = People();
    // The meal: the kitchen person and four guests, all standing still.
    std::vector<glm::vec3> now;
    for (const auto* p : people) now.push_back(p->GetNode().Position());
    bool still = people.size() >= 5 && now.size() == before.size();
    for (size_t i = 0; still && i < now.size(); ++i)
      still = glm::length(now[i] - before[i]) < 1e-3f;
    before = now;
    if (!framed && still) {
      framed = true;
      const engine::Camera* camera = engine::Camera::Main();
      ASSERT_NE(camera, nullptr);
      float left = 1.f, right = 0.f;
      for (const auto* p : people) {
        const glm::vec3 feet = p->GetNode().Position();
        const glm::vec3 side(PERSON_RADIUS * p->GetNode().LossyScale().x, 0.f, 0.f);
        const glm::vec3 up(0.f, PERSON_HEIGHT, 0.f);
        for (const glm::vec3 point :
             {feet - side, feet + side, feet + up - side, feet + up + side}) {
          const glm::vec3 v = camera->WorldToViewportPoint(point);
          EXPECT_TRUE(v.z > 0.f && v.x > 0.f && v.x < 1.f && v.y > 0.f && v.y < 1.f)
              << p->GetNode().Name() << " is out of the room view at " << v.x << ", " << v.y;
          left = std::min(left, v.x);
          right = std::max(right, v.x);
        }
      }
      EXPECT_GT(right - left, 0.5f) << "the people fill too little of the room view";
    }
    ASSERT_TRUE(Do({{"cmd", "step"}, {"frames", EVERY}}));
  }
  EXPECT_EQ(CountEvents(State(), "OnLevelCompleted"), 1) << "the ending never finished";
  EXPECT_TRUE(framed) << "the guests never all came in";
}

}  // namespace
}  // namespace scenario_test
