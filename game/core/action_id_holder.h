#pragma once
// ActionIDHolder: the eleven action IDs of the game. All eleven are drawn from
// ActionManager::GetTriggerIndex together, in this order, the first time any of them is read,
// so they are 0 to 10 whichever is read first.
namespace Core {

class ActionIDHolder {
 public:
  static int OnLevelFailedID();           // 0: nobody raises it
  static int OnLevelCompleted();          // 1: the door closed behind the last guest
  static int OnSectionObjectiveFinish();  // 2: SectionObjectiveFinishData, or none
  static int PassNextSection();           // 3
  static int OnLevelPreparedID();         // 4
  static int OnLevelStartedID();          // 5
  static int OnTapToPlay();               // 6: LevelData
  static int OnEndingStarted();           // 7
  static int PrepareLevelID();            // 8
  static int ItemHold();                  // 9
  static int ItemDrop();                  // 10
  static constexpr int COUNT = 11;

 private:
  struct Ids;
  static const Ids& Get();
};

}  // namespace Core
