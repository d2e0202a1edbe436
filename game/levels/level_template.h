#pragma once
// Expansion of a level file into the level template the game instantiates. The template is
// put together from authored pieces: templates/level.json (the level root with its basket, move
// area and fridge), templates/fridge.json (inlined, so that the section parents it names in its
// FridgeData can receive children), templates/container.json with cells from
// templates/container_cell.json, and templates/grocery.json with cells from
// templates/item_cell.json and the kind's look. Grids come out fully built: rows x columns cells
// listed row by row, so the running game never builds one.
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "engine/content/content.h"
#include "game/level/level_pool.h"
#include "game/levels/level_file.h"

namespace Levels {

inline constexpr std::string_view LEVEL_SKELETON = "templates/level.json";
inline constexpr std::string_view FRIDGE_TEMPLATE = "templates/fridge.json";
inline constexpr std::string_view GROCERY_TEMPLATE = "templates/grocery.json";
inline constexpr std::string_view LEVELS_FOLDER = "levels/";
// An unload level's part (the box, the hand hint, the cleanup with its spots), and one spot.
inline constexpr std::string_view UNLOAD_TEMPLATE = "templates/chores/unload.json";
inline constexpr std::string_view SPOT_TEMPLATE = "templates/chores/spot.json";
inline constexpr float ITEM_LIFT = 0.02f;  // items start this high above their container's cells

// Groceries name the game's synthesised sounds: makes them in the current engine's clip library
// (once) so a level can be parsed outside the game's own set-up, as in tools and tests.
void EnsureGameSounds();

// Every .json file under levels/ is a level file.
bool IsLevelPath(std::string_view path);

// Reads a content file as text (the path is checked to stay inside the content root).
engine::Expected<std::string> ReadContentFile(engine::ContentLibrary& library,
                                              std::string_view path);

engine::Expected<GroceryCatalogue> LoadCatalogue(engine::ContentLibrary& library);
// The catalogue read once per library (once the levels module is registered in it).
engine::Expected<std::shared_ptr<const GroceryCatalogue>> SharedCatalogue(
    engine::ContentLibrary& library);

// A content file the expansion copies from (the skeleton, the fridge, the container, the unload
// part): parsed once per library, checked to hold one root node.
struct LevelPiece {
  nlohmann::json doc;
};
// The asset kinds of the pieces and of the catalogue, so that every level shares them.
void RegisterLevelPieces(engine::TypeRegistry& r);

// The level template as a content document ({"nodes": [level root]}).
engine::Expected<nlohmann::json> ExpandLevel(const LevelFile& level,
                                             engine::ContentLibrary& library);

// Reads, checks and expands a level file and parses the result as a template named after it.
engine::Expected<std::shared_ptr<const engine::Template>> LoadLevelTemplate(
    engine::ContentLibrary& library, std::string_view path);

class LevelExpansion;

// The same in steps (read and check; the kinds' looks the library has not read yet, a few at a
// time; expand, a section a step; parse, a few hundred nodes or field checks a step), each
// about a millisecond, so a level can be made over frames while another is played. The library
// must outlive it.
class LevelMaking : public Managers::LevelSteps {
 public:
  LevelMaking(engine::ContentLibrary& library, std::string_view path);
  ~LevelMaking() override;
  bool Step() override;
  engine::Expected<std::shared_ptr<const engine::Template>> Result() override { return _result; }

  static constexpr size_t PARSE_STEP_PARTS = 300;  // nodes parsed, or fields checked, a step

 private:
  enum class Stage { Read, Looks, Expand, Parse, Done };
  bool Fail(std::string error);

  engine::ContentLibrary& _library;
  std::string _name;
  Stage _stage = Stage::Read;
  std::shared_ptr<const GroceryCatalogue> _catalogue;  // the level's kinds point into it
  std::unique_ptr<LevelFile> _level;
  std::vector<std::string> _looks;  // of the level's kinds, still to be read

  std::unique_ptr<LevelExpansion> _expansion;
  std::unique_ptr<engine::StagedParse> _parse;
  engine::Expected<std::shared_ptr<const engine::Template>> _result =
      engine::Unexpected{"the level is not made yet"};
};

}  // namespace Levels
