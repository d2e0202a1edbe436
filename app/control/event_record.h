#pragma once
// EventRecord: every raise on the game's bus, in order, with the frame it happened in and the
// data it carried (stars and money of a finished section, the item count of a tap to play).
// It watches through the bus's observer hook and changes nothing about dispatch. Like the engine
// log it keeps the newest KEPT_EVENTS and counts the rest, so a long run's memory stays flat.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace Core::ActionData {
class BaseActionData;
}

namespace app::control {

struct RaisedEvent {
  int id = 0;
  int64_t frame = 0;
  nlohmann::json data;  // null when the raise carried no record
};

class EventRecord {
 public:
  EventRecord();   // starts watching
  ~EventRecord();  // stops
  EventRecord(const EventRecord&) = delete;
  EventRecord& operator=(const EventRecord&) = delete;

  static constexpr size_t KEPT_EVENTS = 4096;

  const std::deque<RaisedEvent>& Events() const { return _events; }  // the newest, oldest first
  size_t TotalEvents() const { return _dropped + _events.size(); }   // ever recorded
  size_t DroppedEvents() const { return _dropped; }  // the first TotalEvents() - Events().size()
  // The bus's names ("ItemHold", "OnLevelStartedID", ...) and back.
  static std::string_view NameOf(int id);
  static std::optional<int> IdOf(std::string_view name);
  static std::string KnownNames();  // comma-separated, for error messages

 private:
  static void Observe(void* context, int action, const Core::ActionData::BaseActionData* data);
  std::deque<RaisedEvent> _events;
  size_t _dropped = 0;
};

}  // namespace app::control
