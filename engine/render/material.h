#pragma once
// Material: how a surface looks (colour, transparency, emission, smoothness), shared by the
// renderers that use it. Renderers never change a shared material to vary one object; they set
// per-renderer colour overrides by property name instead (see Renderer).
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/color.h"

namespace engine {

enum class AlphaMode { Opaque, Blend, Cutout };

// A procedural surface pattern, computed by the backend from the object's own coordinates (in
// world units, so it neither swims when the object moves nor stretches with its scale).
enum class SurfacePattern {
  None,
  Tiles,    // square tiles with grout lines in patternColor, each tile a touch lighter or darker
  Wood,     // wavy grain lines along x in patternColor
  Paint,    // a slow mottling between color and patternColor
  Stripes,  // bands of patternColor around the y axis, as on a melon
};

// Colour property names understood by every material; other names are kept as extra colours.
inline constexpr std::string_view COLOR_PROPERTY = "_Color";
inline constexpr std::string_view EMISSION_COLOR_PROPERTY = "_EmissionColor";

class Material {
 public:
  std::string name;
  Color color = Color::White();
  AlphaMode alphaMode = AlphaMode::Opaque;
  float alphaCutoff = 0.5f;  // Cutout only
  bool emissionEnabled = false;
  Color emissionColor = Color::Black();
  float smoothness = 0.5f;  // 0 rough .. 1 mirror-like
  SurfacePattern pattern = SurfacePattern::None;
  Color patternColor = Color::Black();  // the pattern's second colour
  float patternScale = 1.f;             // world units per tile, grain line or mottle
  std::string assetPath;                // the content file it came from; empty when made in code

  Material() = default;
  explicit Material(std::string name_, Color color_ = Color::White())
      : name(std::move(name_)), color(color_) {}

  // Colour by property name: "_Color", "_EmissionColor", or an extra colour set before.
  bool HasColor(std::string_view property) const;
  Color GetColor(std::string_view property) const;  // white for an unknown name
  bool TryGetColor(std::string_view property, Color& out) const;
  void SetColor(std::string_view property,
                const Color& value);  // setting the emission colour enables emission

  // Parses one material from JSON text, e.g.
  //   {"name": "Cell", "color": [1, 1, 1, 0.5], "alphaMode": "Blend", "emission": [0, 1, 0],
  //    "smoothness": 0.2, "colors": {"_RimColor": [1, 0, 0]},
  //    "pattern": "Tiles", "patternColor": [0.7, 0.6, 0.5], "patternScale": 1.5}
  // Colours are [r, g, b] or [r, g, b, a] in 0..1. On bad data: null and a message in `error`.
  static std::shared_ptr<Material> FromJson(std::string_view text, std::string& error);

 private:
  std::vector<std::pair<std::string, Color>> _extraColors;
};

// Materials by name, defined in code or loaded from a JSON file of the form
// {"materials": [ {material}, ... ]}.
class MaterialLibrary {
 public:
  void Add(std::shared_ptr<Material> material);  // replaces one of the same name
  std::shared_ptr<Material> Find(std::string_view name) const;
  size_t Count() const { return _materials.size(); }
  void Clear() { _materials.clear(); }

  // Loads every material or none; `sourceName` names the file in messages.
  bool LoadJson(std::string_view text, std::string_view sourceName, std::string& error);
  bool LoadFile(const std::string& path, std::string& error);

  static MaterialLibrary& Global();  // the game's materials

 private:
  std::map<std::string, std::shared_ptr<Material>, std::less<>> _materials;
};

}  // namespace engine
