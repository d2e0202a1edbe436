#pragma once
// Private to the presentation module: the few calls the user interface makes into the level
// flow, the player input and the garage level. Kept in one place so that the user interface
// builds and runs whether or not those modules are part of the build; each call has a safe
// answer when its module (or its scene object) is absent.
#include <cstdint>

namespace engine {
class Node;
}

namespace Managers::LevelLinks {

bool AB_Bonus();           // the money multiplier is offered and applied
bool AB_NewLevel();        // the player is in the "new_level" sample
int32_t NewLevelIndex();   // the stored garage interleave counter
void SetNewLevelIndex(int32_t value);
int32_t CurrentLevelIndex();
int32_t CurrentLevelNumber();
int32_t CurrentLevelItemCount();  // items of the current level over all its sections
void HideLastItems();
void ResetItems();
void ToggleMusic();
void SetInputPanel(engine::Node* inputPanelNode);  // hands the panel's EventController over
bool LaunchGarageLevel();
// The garage interleave rule of a tap to play (the counter advances for players of the sample);
// true when the garage took the tap.
bool GarageTakesTap(int32_t currentLevelIndex);  // false when no garage level exists: the tap then plays the level

}  // namespace Managers::LevelLinks
