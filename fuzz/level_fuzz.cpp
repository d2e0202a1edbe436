// Level files: read against the shipped grocery catalogue, then expanded into a level template
// and parsed by the content loader as the game does.
#include "fuzz_game.h"
#include "game/levels/level_file.h"
#include "game/levels/level_template.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  app::GameSetup& game = fuzz::Game();
  static const Levels::GroceryCatalogue catalogue = *Levels::LoadCatalogue(game.Content());
  auto level = Levels::ParseLevelFile(fuzz::Text(data, size), "levels/fuzz.json", catalogue);
  if (!level) return 0;
  auto doc = Levels::ExpandLevel(*level, game.Content());
  if (!doc) return 0;
  (void)game.Content().ParseTemplate(doc->dump(), "levels/fuzz.json");
  return 0;
}
