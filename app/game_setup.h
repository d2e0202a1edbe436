#pragma once
// Builds the running game from the command line: the engine and its systems, the stored
// settings, the content library with every type registered, the publisher services and the
// main scene.
#include <memory>
#include <string>
#include <string_view>

#include "app/options.h"
#include "engine/content/content.h"
#include "engine/core/engine.h"
#include "engine/gl/gl_backend.h"
#include "engine/storage/storage.h"
#include "game/services/setting_manager.h"

namespace app {

// The drawing settings for a GL renderer (its GL_RENDERER text): on a software renderer, the
// same look for less work (no multisampling, a smaller shadow map), on the desktop as in the
// browser.
engine::GLBackendOptions RenderSettingsFor(std::string_view glRenderer);

class GameSetup {
 public:
  explicit GameSetup(const AppOptions& options);
  ~GameSetup();

  // Loads the scene the options chose (the main one by default); false (after printing why)
  // when the content is broken.
  bool LoadMainScene();
  engine::Engine& GetEngine() { return *_engine; }
  engine::ContentLibrary& Content() { return *_content; }
  engine::SettingsStore& Settings() { return _settings; }

 private:
  static Halvex::SettingActions SettingActions();
  engine::SettingsStore _settings;
  std::unique_ptr<engine::Engine> _engine;
  std::unique_ptr<engine::ContentLibrary> _content;
  std::string _scenePath;  // content-relative
};

}  // namespace app
