/*
 * Keeps a bounded history of the events raised on the game's action bus and translates between
 * their ids and names. Constructing a record registers a callback that copies each event, its
 * frame and a few payload numbers into a ring; destroying it unregisters the callback. Once the
 * ring is full, the oldest entry is dropped and counted, so positions counted from the first event
 * stay meaningful.
 */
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
// Must have exactly COUNT entries. Too few would still compile, but leave null names and functions
// that the lookups below would use. Ids are fetched by calling the function at each lookup, not
// stored.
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

}  // namespace

// An event without data gives null, while one with an unrecognised payload gives an empty object,
// so a reader can tell them apart.
nlohmann::json RaisedEvent::DataJson() const {
  switch (data) {
    case Data::NONE:
      return nullptr;
    case Data::SECTION_FINISH:
      return {{"star", first}, {"money", second}};
    case Data::LEVEL:
      return {{"TotalItemCount", first}};
    case Data::OTHER:
      break;
  }
  return nlohmann::json::object();
}

void EventRecord::Observe(void* context, int action, const Core::ActionData::BaseActionData* data) {
  using namespace Core::ActionData;
  auto& record = *static_cast<EventRecord*>(context);
  // When full, the oldest slot is freed first and then reused. With four slots, start 1 and count
  // 4 become start 2 and count 3, and the new event goes to (2 + 3) % 4 = 1.
  if (record._count == KEPT_EVENTS) {
    record._start = (record._start + 1) % KEPT_EVENTS;
    --record._count;
    ++record._dropped;
  }
  RaisedEvent& e = record._ring[(record._start + record._count) % KEPT_EVENTS];
  ++record._count;
  // Assigns the whole entry, so no payload of the event that used this slot before remains.
  e = {action, engine::Time::FrameCount()};
  if (!data) return;
  if (auto* s = dynamic_cast<const SectionObjectiveFinishData*>(data)) {
    e.data = RaisedEvent::Data::SECTION_FINISH;
    e.first = s->star;
    e.second = s->money;
  } else if (auto* l = dynamic_cast<const LevelData*>(data)) {
    e.data = RaisedEvent::Data::LEVEL;
    e.first = l->TotalItemCount;
  } else {
    e.data = RaisedEvent::Data::OTHER;
  }
}

EventRecord::EventRecord() : _ring(KEPT_EVENTS) {
  // The observer holds this object's address, so the record must stay in place while registered.
  // The ring already has its full size at this point.
  Managers::ActionManager::SetTriggerObserver(&Observe, this);
}

// Without this, the next event would be written through a pointer to a destroyed record.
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
