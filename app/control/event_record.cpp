#include "app/control/event_record.h"

#include <array>

#include "engine/time/time.h"
#include "game/core/action_data.h"
#include "game/core/action_id_holder.h"
#include "game/core/action_manager.h"

namespace app::control {

namespace {
using Core::ActionIDHolder;
struct Named {
  const char* name;
  int (*id)();
};
const std::array<Named, ActionIDHolder::COUNT> NAMES{{
    {"OnLevelFailedID", &ActionIDHolder::OnLevelFailedID},
    {"OnLevelCompleted", &ActionIDHolder::OnLevelCompleted},
    {"OnSectionObjectiveFinish", &ActionIDHolder::OnSectionObjectiveFinish},
    {"PassNextSection", &ActionIDHolder::PassNextSection},
    {"OnLevelPreparedID", &ActionIDHolder::OnLevelPreparedID},
    {"OnLevelStartedID", &ActionIDHolder::OnLevelStartedID},
    {"OnTapToPlay", &ActionIDHolder::OnTapToPlay},
    {"OnEndingStarted", &ActionIDHolder::OnEndingStarted},
    {"PrepareLevelID", &ActionIDHolder::PrepareLevelID},
    {"ItemHold", &ActionIDHolder::ItemHold},
    {"ItemDrop", &ActionIDHolder::ItemDrop},
}};

nlohmann::json DataOf(const Core::ActionData::BaseActionData* data) {
  using namespace Core::ActionData;
  if (!data) return nullptr;
  if (auto* s = dynamic_cast<const SectionObjectiveFinishData*>(data))
    return {{"star", s->star}, {"money", s->money}};
  if (auto* l = dynamic_cast<const LevelData*>(data))
    return {{"TotalItemCount", l->TotalItemCount}};
  return nlohmann::json::object();
}

}  // namespace

void EventRecord::Observe(void* context, int action, const Core::ActionData::BaseActionData* data) {
  auto& record = *static_cast<EventRecord*>(context);
  if (record._events.size() >= KEPT_EVENTS) {
    record._events.pop_front();
    ++record._dropped;
  }
  record._events.push_back({action, engine::Time::FrameCount(), DataOf(data)});
}

EventRecord::EventRecord() { Managers::ActionManager::SetTriggerObserver(&Observe, this); }

EventRecord::~EventRecord() { Managers::ActionManager::SetTriggerObserver(nullptr, nullptr); }

std::string_view EventRecord::NameOf(int id) {
  for (const Named& n : NAMES)
    if (n.id() == id) return n.name;
  return "unknown";
}

std::optional<int> EventRecord::IdOf(std::string_view name) {
  for (const Named& n : NAMES)
    if (name == n.name) return n.id();
  return std::nullopt;
}

std::string EventRecord::KnownNames() {
  std::string out;
  for (const Named& n : NAMES) {
    if (!out.empty()) out += ", ";
    out += n.name;
  }
  return out;
}

}  // namespace app::control
