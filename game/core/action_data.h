#pragma once
// The records that travel with bus events. The raiser makes a fresh record for each raise (a
// local is enough); the bus hands the same record to every listener and keeps no reference.
#include <cstdint>

namespace Core::ActionData {

class BaseActionData {
 public:
  BaseActionData() = default;
  virtual ~BaseActionData() = 0;  // abstract: only the derived records are raised
 protected:
  BaseActionData(const BaseActionData&) = default;
  BaseActionData& operator=(const BaseActionData&) = default;
};
inline BaseActionData::~BaseActionData() = default;

class LevelData final : public BaseActionData {
 public:
  explicit LevelData(int32_t itemCount) : TotalItemCount(itemCount) {}
  int32_t TotalItemCount;  // items of the level over all its sections
};

class SectionObjectiveFinishData final : public BaseActionData {
 public:
  SectionObjectiveFinishData(int32_t _star, int32_t _money) : star(_star), money(_money) {}
  int32_t star;   // 0..3
  int32_t money;  // earned by the section
};

}  // namespace Core::ActionData
