#pragma once
// LevelBot: plays fridge sections through a control session, the way a player would: it reads
// the state (the cheap play view, not the whole dump), presses on a loose item, drags it over the
// movable surfaces onto a free place of a three-star placement of its kind (as the level tool's
// solution gives them) and lets go. Everything goes through the session's command lines; the bot
// only decides.
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/control/state_dump.h"

namespace app::control {

class ControlSession;

struct BotPlacement {
  std::string kind;
  int container = 0;  // index among the section's containers, in authored order
  int row = 0;        // the container cell the item's first cell covers
  int column = 0;
};
using SectionPlan = std::vector<BotPlacement>;

// One level's object of `coldcells levels check --solution LEVEL_FILE`, solved here in the
// process from the level file under `contentDir`; null when the file does not load.
nlohmann::json LevelSolution(const std::string& contentDir, const std::string& levelFile);

// The sections of one level from `coldcells levels check --solution` output (one level's object).
bool ParseSolution(const nlohmann::json& level, std::vector<SectionPlan>& out, std::string& error);

class LevelBot {
 public:
  explicit LevelBot(ControlSession& session) : _session(session) {}

  int dragFrames = 20;    // frames of one drag
  int settleFrames = 30;  // frames after a release, for the glide
  int maxAttempts = 400;  // presses per section before giving up

  // Places every unplaced item of the current section; false with the reason in Error(). In an
  // unload level it first unloads the box and scrubs the spots.
  bool PlaySection(const SectionPlan& plan);
  // An unload level's section, before PlaySection: every grocery of the box into the basket,
  // then every spot scrubbed (the finger goes the sponge's lift below each spot).
  bool UnloadSection();
  bool ScrubSpots();
  // The garage once launched: every object onto a slot of its own on the storage surface.
  bool PlayGarage();
  // One command through the session (the same parser a script uses).
  bool Command(const nlohmann::json& command);
  const std::string& Error() const { return _error; }
  int Presses() const { return _presses; }

 private:
  bool Fail(std::string message);

  ControlSession& _session;
  PlayView _view;  // refilled for every decision
  std::string _error;
  int _line = 0;
  int _presses = 0;
};

}  // namespace app::control
