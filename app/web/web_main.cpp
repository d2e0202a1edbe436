// The browser's coldcells: the game on the page's canvas. The content and the font are
// preloaded into the virtual file system at /content and /fonts; the stored settings live in
// /data, an IndexedDB folder that pre.js mounts and reads before main runs, and that is
// written back after every save.
#include <emscripten.h>
#include <fmt/format.h>

#include <memory>
#include <optional>
#include <string>

#include "app/control/control_session.h"
#include "app/game_setup.h"
#include "engine/log/log.h"
#include "engine/platform/platform.h"

namespace {

constexpr const char* CONTENT_DIR = "/content";
constexpr const char* DATA_DIR = "/data";
constexpr const char* FONT_DIR = "/fonts";

// Everything the page runs; made once and never destroyed, as the page has no end the program
// sees (the frame loop calls back into it until the tab closes).
struct WebGame {
  std::unique_ptr<engine::WebPlatform> platform;
  std::unique_ptr<app::GameSetup> game;
  std::optional<app::control::ControlSession> session;  // only with the page's test hooks
};
WebGame* g_web = nullptr;

void TellPage(const char* handler, const std::string& message) {
  EM_ASM(
      {
        var handler = UTF8ToString($0);
        if (Module[handler]) Module[handler](UTF8ToString($1));
      },
      handler, message.c_str());
}

bool PageWantsTestHooks() {
  return EM_ASM_INT({ return Module['testHooks'] ? 1 : 0; }) != 0;
}

}  // namespace

// Hooks for the page's tests (present only when the page set Module.testHooks before start):
// the control interface's state dump, and where a target lies on the canvas.
extern "C" {

EMSCRIPTEN_KEEPALIVE const char* coldcells_state() {
  static std::string text;
  if (!g_web || !g_web->session) return "null";
  text = g_web->session->State().dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return text.c_str();
}

// `target` is a control TARGET as JSON; the answer is {"x":..,"y":..} in CSS pixels of the canvas
// (origin top left), or {"error": ...}.
EMSCRIPTEN_KEEPALIVE const char* coldcells_target_point(const char* target) {
  static std::string text;
  if (!g_web || !g_web->session) return "{\"error\":\"no test hooks on this page\"}";
  nlohmann::json answer;
  nlohmann::json parsed = nlohmann::json::parse(target, nullptr, false);
  std::string error;
  auto point = g_web->session->ScreenPointOf(parsed, error);
  const engine::WebPlatform& page = *g_web->platform;
  if (!point) {
    answer["error"] = error;
  } else {
    double cssPerPixel = EM_ASM_DOUBLE({ return 1 / (window.devicePixelRatio || 1); });
    answer["x"] = point->x * cssPerPixel;
    answer["y"] = (page.DrawableHeight() - point->y) * cssPerPixel;
  }
  text = answer.dump();
  return text.c_str();
}
}

int main() {
  engine::Log::SetLevel(engine::LogLevel::Warning);
  auto opened = engine::WebPlatform::Open({});
  if (!opened) {
    fmt::print(stderr, "coldcells: {}\n", opened.Error());
    TellPage("onGameFailed", opened.Error());
    return 1;
  }
  g_web = new WebGame();
  g_web->platform = std::move(*opened);

  app::AppOptions options;
  options.contentDir = CONTENT_DIR;
  options.dataDir = DATA_DIR;
  g_web->game = std::make_unique<app::GameSetup>(options);
  // IndexedDB keeps only what is synced: every save, and a damaged file set aside at open.
  auto sync = [] { EM_ASM({ Module['syncStorage'](); }); };
  g_web->game->Settings().SetSavedListener(sync);
  sync();
  if (PageWantsTestHooks()) g_web->session.emplace(g_web->game->GetEngine());

  // ?render=desktop draws with the desktop's settings on any renderer (for comparisons).
  const bool desktopSettings = EM_ASM_INT({ return Module['renderSettings'] == 'desktop'; }) != 0;
  engine::GLBackendOptions gl = desktopSettings
                                    ? engine::GLBackendOptions{}
                                    : app::RenderSettingsFor(g_web->platform->GLRenderer());
  gl.fontFolder = FONT_DIR;
  if (auto attached = g_web->platform->AttachRenderer(g_web->game->GetEngine(), gl); !attached) {
    fmt::print(stderr, "coldcells: {}\n", attached.Error());
    TellPage("onGameFailed", attached.Error());
    return 1;
  }
  if (!g_web->game->LoadMainScene()) {
    TellPage("onGameFailed", "the game's content cannot be loaded");
    return 1;
  }
  g_web->platform->Run(g_web->game->GetEngine());
  TellPage("onGameStarted", g_web->platform->GLRenderer());
  return 0;
}
