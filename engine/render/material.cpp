/*
 * Stores and looks up surface colours by property name, and builds materials from JSON, singly or
 * as a named library. Both JSON entry points parse without exceptions and hand the result to
 * ParseMaterial, which checks each value's type before reading it and stops at the first error
 * with a path to the bad field. Loading a library parses the whole list before adding anything, so
 * a failed load leaves the existing entries as they were. Library entries are shared pointers: a
 * change made through one is seen by every holder of that material.
 */
#include "engine/render/material.h"

#include <fmt/format.h>

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace engine {

bool Material::HasColor(std::string_view property) const {
  Color unused;
  return TryGetColor(property, unused);
}

// Leaves `out` untouched when the name is unknown. GetColor depends on this to fall back to the
// white it starts with.
bool Material::TryGetColor(std::string_view property, Color& out) const {
  if (property == COLOR_PROPERTY) {
    out = color;
    return true;
  }
  if (property == EMISSION_COLOR_PROPERTY) {
    out = emissionColor;
    return true;
  }
  for (const auto& [n, c] : _extraColors)
    if (n == property) {
      out = c;
      return true;
    }
  return false;
}

Color Material::GetColor(std::string_view property) const {
  Color c = Color::White();
  TryGetColor(property, c);
  return c;
}

void Material::SetColor(std::string_view property, const Color& value) {
  if (property == COLOR_PROPERTY) {
    color = value;
    return;
  }
  if (property == EMISSION_COLOR_PROPERTY) {
    emissionColor = value;
    // Enabled whatever the value, so setting black also turns emission on. Writing the
    // emissionColor field directly does not.
    emissionEnabled = true;
    return;
  }
  for (auto& [n, c] : _extraColors)
    if (n == property) {
      c = value;
      return;
    }
  // Names must stay unique here, since lookups stop at the first match; the loop above has ruled
  // out an existing entry.
  _extraColors.emplace_back(std::string(property), value);
}

namespace {

using nlohmann::json;

bool ReadColor(const json& j, const std::string& path, Color& out, std::string& error) {
  if (!j.is_array() || (j.size() != 3 && j.size() != 4)) {
    error = fmt::format("{}: expected a colour [r, g, b] or [r, g, b, a]", path);
    return false;
  }
  // Alpha starts at 1, so [1, 0, 0] reads as opaque red. Components are collected here first, so
  // `out` changes only when the whole array is good. Values outside 0..1 are kept as they are.
  float v[4] = {0, 0, 0, 1};
  for (size_t i = 0; i < j.size(); ++i) {
    if (!j[i].is_number()) {
      error = fmt::format("{}[{}]: expected a number", path, i);
      return false;
    }
    v[i] = j[i].get<float>();
  }
  out = {v[0], v[1], v[2], v[3]};
  return true;
}

std::shared_ptr<Material> ParseMaterial(const json& j, const std::string& path,
                                        std::string& error) {
  if (!j.is_object()) {
    error = fmt::format("{}: expected a material object", path);
    return nullptr;
  }
  auto m = std::make_shared<Material>();
  auto name = j.find("name");
  if (name == j.end() || !name->is_string() || name->get<std::string>().empty()) {
    error = fmt::format("{}.name: expected a non-empty string", path);
    return nullptr;
  }
  m->name = name->get<std::string>();
  // The JSON library's default object type iterates in key order, not in the order of the text. So
  // "color" is applied before "colors", and "colors" before "emission": a "_Color" entry in
  // "colors" overrides "color", while "emission" overrides an "_EmissionColor" entry there.
  for (auto it = j.begin(); it != j.end(); ++it) {
    const std::string& key = it.key();
    const json& v = it.value();
    std::string at = path + "." + key;
    if (key == "name") continue;
    if (key == "color") {
      if (!ReadColor(v, at, m->color, error)) return nullptr;
    } else if (key == "emission") {
      Color c;
      if (!ReadColor(v, at, c, error)) return nullptr;
      // Goes through SetColor rather than the field so that emission is enabled too.
      m->SetColor(EMISSION_COLOR_PROPERTY, c);
    } else if (key == "smoothness" || key == "alphaCutoff") {
      if (!v.is_number()) {
        error = fmt::format("{}: expected a number", at);
        return nullptr;
      }
      (key == "smoothness" ? m->smoothness : m->alphaCutoff) = v.get<float>();
    } else if (key == "pattern") {
      static constexpr std::pair<std::string_view, SurfacePattern> PATTERNS[] = {
          {"None", SurfacePattern::None},
          {"Tiles", SurfacePattern::Tiles},
          {"Wood", SurfacePattern::Wood},
          {"Paint", SurfacePattern::Paint},
          {"Stripes", SurfacePattern::Stripes}};
      std::string s = v.is_string() ? v.get<std::string>() : "";
      auto found = std::find_if(std::begin(PATTERNS), std::end(PATTERNS),
                                [&](const auto& p) { return p.first == s; });
      if (found == std::end(PATTERNS)) {
        error =
            fmt::format("{}: expected \"None\", \"Tiles\", \"Wood\", \"Paint\" or \"Stripes\"", at);
        return nullptr;
      }
      m->pattern = found->second;
    } else if (key == "patternColor") {
      if (!ReadColor(v, at, m->patternColor, error)) return nullptr;
    } else if (key == "patternScale") {
      // The test is made on the float that will be stored, so a positive number too small for a
      // float, such as 1e-60, is rejected along with zero and negatives.
      if (!v.is_number() || !(v.get<float>() > 0.f)) {
        error = fmt::format("{}: expected a number above 0", at);
        return nullptr;
      }
      m->patternScale = v.get<float>();
    } else if (key == "alphaMode") {
      std::string s = v.is_string() ? v.get<std::string>() : "";
      if (s == "Opaque")
        m->alphaMode = AlphaMode::Opaque;
      else if (s == "Blend")
        m->alphaMode = AlphaMode::Blend;
      else if (s == "Cutout")
        m->alphaMode = AlphaMode::Cutout;
      else {
        error = fmt::format("{}: expected \"Opaque\", \"Blend\" or \"Cutout\"", at);
        return nullptr;
      }
    } else if (key == "colors") {
      if (!v.is_object()) {
        error = fmt::format("{}: expected an object of named colours", at);
        return nullptr;
      }
      for (auto c = v.begin(); c != v.end(); ++c) {
        Color col;
        if (!ReadColor(c.value(), at + "." + c.key(), col, error)) return nullptr;
        // The built-in names are accepted here as well and reach their own fields; other names
        // become extra colours.
        m->SetColor(c.key(), col);
      }
    } else {
      error = fmt::format("{}: unknown material field", at);
      return nullptr;
    }
  }
  return m;
}

}  // namespace

std::shared_ptr<Material> Material::FromJson(std::string_view text, std::string& error) {
  // The last argument turns exceptions off, so malformed text yields a discarded value to test for
  // instead of a throw.
  json j = json::parse(text.begin(), text.end(), nullptr, false);
  if (j.is_discarded()) {
    error = "material: not valid JSON";
    return nullptr;
  }
  return ParseMaterial(j, "material", error);
}

void MaterialLibrary::Add(std::shared_ptr<Material> material) {
  if (!material) return;
  // The key is a copy of the name at this moment. Renaming the material later does not move its
  // entry, so Find still answers to the old name.
  std::string key = material->name;
  // Replacing an entry does not touch the old material: whoever holds it keeps using it until they
  // call Find again.
  _materials[key] = std::move(material);
}

std::shared_ptr<Material> MaterialLibrary::Find(std::string_view name) const {
  auto it = _materials.find(name);
  return it == _materials.end() ? nullptr : it->second;
}

bool MaterialLibrary::LoadJson(std::string_view text, std::string_view sourceName,
                               std::string& error) {
  json j = json::parse(text.begin(), text.end(), nullptr, false);
  if (j.is_discarded()) {
    error = fmt::format("{}: not valid JSON", sourceName);
    return false;
  }
  // A root that is not an object takes the end iterator, so it gets the same error as a missing
  // list.
  auto list = j.is_object() ? j.find("materials") : j.end();
  if (list == j.end() || !list->is_array()) {
    error = fmt::format("{}: $.materials: expected an array of materials", sourceName);
    return false;
  }
  std::vector<std::shared_ptr<Material>> parsed;
  for (size_t i = 0; i < list->size(); ++i) {
    std::string err;
    auto m = ParseMaterial((*list)[i], fmt::format("$.materials[{}]", i), err);
    if (!m) {
      error = fmt::format("{}: {}", sourceName, err);
      return false;
    }
    // Only names within this list are compared. A name already in the library is no error; Add
    // replaces that material.
    for (const auto& p : parsed)
      if (p->name == m->name) {
        error = fmt::format("{}: $.materials[{}].name: \"{}\" is defined twice", sourceName, i,
                            m->name);
        return false;
      }
    parsed.push_back(std::move(m));
  }
  // Nothing can be rejected from here on, which is what makes the load all or nothing.
  for (auto& m : parsed) Add(std::move(m));
  return true;
}

bool MaterialLibrary::LoadFile(const std::string& path, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = fmt::format("{}: cannot be read", path);
    return false;
  }
  std::stringstream ss;
  ss << in.rdbuf();
  // The path doubles as the source name in messages. An empty file opens normally and then fails
  // here as invalid JSON.
  return LoadJson(ss.str(), path, error);
}

MaterialLibrary& MaterialLibrary::Global() {
  static MaterialLibrary library;
  return library;
}

}  // namespace engine
