/*
 * Totals the stars and money of finished sections from bus events, and turns them into the label's
 * line when the next level is prepared. The completion event must arrive before the prepare event,
 * or the label is blanked instead.
 */
#include "game/presentation/level_summary.h"

#include <fmt/format.h>

#include "engine/ui/ui.h"
#include "game/core/action_delegate_with_data.h"
#include "game/core/action_id_holder.h"
#include "game/core/action_manager.h"

namespace MonoObjects {

using Core::ActionIDHolder;

void LevelSummary::Awake() {
  auto* bus = Managers::ActionManager::Instance();
  if (!bus) return;
  using D = Core::ActionDelegateWithData;
  bus->AddAction(ActionIDHolder::OnSectionObjectiveFinish(),
                 D::Of(this, &LevelSummary::OnSectionFinished));
  bus->AddAction(ActionIDHolder::OnLevelCompleted(), D::Of(this, &LevelSummary::OnLevelCompleted));
  bus->AddAction(ActionIDHolder::PrepareLevelID(), D::Of(this, &LevelSummary::OnPrepareLevel));
}

void LevelSummary::OnSectionFinished(const Core::ActionData::BaseActionData* data) {
  const auto* record = dynamic_cast<const Core::ActionData::SectionObjectiveFinishData*>(data);
  // A null or differently typed payload adds nothing, not even to the section count.
  if (!record) return;
  ++_sections;
  _stars += record->star;
  _money += record->money;
}

void LevelSummary::OnLevelCompleted(const Core::ActionData::BaseActionData*) { _completed = true; }

void LevelSummary::OnPrepareLevel(const Core::ActionData::BaseActionData*) {
  // Four finished sections at 3 stars each give 12 as the possible total.
  if (auto* text = label.Get())
    text->text = _completed ? fmt::format("Last level: {}/{} stars, +{}", _stars,
                                          _sections * starsPerSection, _money)
                            : std::string();
  // Cleared even without a label or a completion, so an abandoned level's sections don't count
  // towards the next.
  _stars = _sections = _money = 0;
  _completed = false;
}

}  // namespace MonoObjects
