#pragma once
// EventRecord: every raise on the game's bus, in order, with the frame it happened in and the
// data it carried (stars and money of a finished section, the item count of a tap to play).
// It watches through the bus's observer hook and changes nothing about dispatch.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

  const std::vector<RaisedEvent>& Events() const { return _events; }
  // The bus's names ("ItemHold", "OnLevelStartedID", ...) and back.
  static std::string_view NameOf(int id);
  static std::optional<int> IdOf(std::string_view name);
  static std::string KnownNames();  // comma-separated, for error messages

 private:
  std::vector<RaisedEvent> _events;
};

}  // namespace app::control
