#include "fuzz_game.h"

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "engine/log/log.h"

namespace fuzz {

app::GameSetup& Game() {
  static app::GameSetup* game = [] {
    app::AppOptions options;
    options.headless = true;
    options.contentDir = COLDCELLS_SOURCE_DIR "/content";
    std::string folder = (std::filesystem::temp_directory_path() / "cc-fuzz-XXXXXX").string();
    if (::mkdtemp(folder.data())) options.dataDir = folder;
    engine::Log::SetEcho(false);
    return new app::GameSetup(options);  // lives as long as the process: the fuzzer exits hard
  }();
  return *game;
}

}  // namespace fuzz
