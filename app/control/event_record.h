#pragma once
// EventRecord: every raise on the game's bus, in order, with the frame it happened in and the
// data it carried (stars and money of a finished section, the item count of a tap to play).
// It watches through the bus's observer hook and changes nothing about dispatch. Like the engine
// log it keeps the newest KEPT_EVENTS and counts the rest, so a long run's memory stays flat.
// Raises are kept as plain records in a ring made at the start, so recording one touches no
// heap: the JSON of their data is made only when the state is asked for.
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Core::ActionData {
class BaseActionData;
}

namespace app::control {

struct RaisedEvent {
  enum class Data : uint8_t { NONE, SECTION_FINISH, LEVEL, OTHER };  // the record's type
  int id = 0;
  int64_t frame = 0;
  Data data = Data::NONE;           // NONE when the raise carried no record
  int32_t first = 0;                // SECTION_FINISH: star; LEVEL: TotalItemCount
  int32_t second = 0;               // SECTION_FINISH: money
  nlohmann::json DataJson() const;  // null for NONE, {} for a record of another type
};

class EventRecord {
 public:
  EventRecord();   // starts watching
  ~EventRecord();  // stops
  EventRecord(const EventRecord&) = delete;
  EventRecord& operator=(const EventRecord&) = delete;

  static constexpr size_t KEPT_EVENTS = 4096;

  // The newest raises, oldest first.
  class Kept {
   public:
    size_t size() const { return _record->_count; }
    const RaisedEvent& operator[](size_t i) const {
      return _record->_ring[(_record->_start + i) % KEPT_EVENTS];
    }

   private:
    friend class EventRecord;
    explicit Kept(const EventRecord* record) : _record(record) {}
    const EventRecord* _record;  // the record that made it; a view lives within a call
  };
  Kept Events() const { return Kept(this); }
  size_t TotalEvents() const { return _dropped + _count; }  // ever recorded
  size_t DroppedEvents() const { return _dropped; }  // the first TotalEvents() - Events().size()
  // The bus's names ("ItemHold", "OnLevelStartedID", ...) and back.
  static std::string_view NameOf(int id);
  static std::optional<int> IdOf(std::string_view name);
  static std::string KnownNames();  // comma-separated, for error messages

 private:
  static void Observe(void* context, int action, const Core::ActionData::BaseActionData* data);
  std::vector<RaisedEvent> _ring;  // KEPT_EVENTS long from the start
  size_t _start = 0;               // index of the oldest kept
  size_t _count = 0;
  size_t _dropped = 0;
};

}  // namespace app::control
