#pragma once
// What the user interface needs from the garage level: the garage builds on this module (it
// drives the fader, the camera and the reward display), so the UI manager cannot name its class.
// The garage implements this link and the UI manager finds it in the scene by the link type.
namespace Managers {

class GarageLevelLink {
 public:
  virtual ~GarageLevelLink() = default;
  virtual void LaunchLevel() = 0;  // plays the garage in place of the prepared level

  static GarageLevelLink* Find();  // the scene's first active garage level, or null
};

}  // namespace Managers
