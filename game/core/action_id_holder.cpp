/*
 * Draws the game's bus IDs together into one struct and serves them through static getters. Each
 * getter goes through Get(), so the first read, whichever getter makes it, builds the struct and
 * later reads only load an int. The numbering holds only if nothing else draws from
 * ActionManager::GetTriggerIndex before that first read.
 */
#include "game/core/action_id_holder.h"

#include <cassert>

#include "game/core/action_manager.h"

namespace Core {

// Inserting, removing or moving a member renumbers those after it: passNextSection is the fourth
// draw, so it gets 3.
struct ActionIDHolder::Ids {
  // Members are initialised in declaration order: the table order.
  int onLevelFailedID = Managers::ActionManager::GetTriggerIndex();
  int onLevelCompleted = Managers::ActionManager::GetTriggerIndex();
  int onSectionObjectiveFinish = Managers::ActionManager::GetTriggerIndex();
  int passNextSection = Managers::ActionManager::GetTriggerIndex();
  int onLevelPreparedID = Managers::ActionManager::GetTriggerIndex();
  int onLevelStartedID = Managers::ActionManager::GetTriggerIndex();
  int onTapToPlay = Managers::ActionManager::GetTriggerIndex();
  int onEndingStarted = Managers::ActionManager::GetTriggerIndex();
  int prepareLevelID = Managers::ActionManager::GetTriggerIndex();
  int itemHold = Managers::ActionManager::GetTriggerIndex();
  int itemDrop = Managers::ActionManager::GetTriggerIndex();
  Ids() {
    // Testing the first member is enough: the counter only grows, so an earlier draw elsewhere
    // would make it 1 or more.
    assert(onLevelFailedID == 0 && "an action ID was drawn before ActionIDHolder was first read");
  }
};

const ActionIDHolder::Ids& ActionIDHolder::Get() {
  // Built on the first call, not at program start, and only once even if threads race here.
  static const Ids ids;
  return ids;
}

int ActionIDHolder::OnLevelFailedID() { return Get().onLevelFailedID; }
int ActionIDHolder::OnLevelCompleted() { return Get().onLevelCompleted; }
int ActionIDHolder::OnSectionObjectiveFinish() { return Get().onSectionObjectiveFinish; }
int ActionIDHolder::PassNextSection() { return Get().passNextSection; }
int ActionIDHolder::OnLevelPreparedID() { return Get().onLevelPreparedID; }
int ActionIDHolder::OnLevelStartedID() { return Get().onLevelStartedID; }
int ActionIDHolder::OnTapToPlay() { return Get().onTapToPlay; }
int ActionIDHolder::OnEndingStarted() { return Get().onEndingStarted; }
int ActionIDHolder::PrepareLevelID() { return Get().prepareLevelID; }
int ActionIDHolder::ItemHold() { return Get().itemHold; }
int ActionIDHolder::ItemDrop() { return Get().itemDrop; }

}  // namespace Core
