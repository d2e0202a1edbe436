/*
 * Maps JSON to C++ objects and back through tables of registered types. The registry owns
 * component, record, enum and asset entries, and component and record entries carry a list of
 * fields whose stored functions read, write and copy one member through an untyped object pointer.
 * Reading walks the JSON object, finds each key's field and lets that field's function fill the
 * member, while the read context tracks the path so that an error can say where it happened. The
 * first failure records an error and returns false all the way up. Types must be registered before
 * data that uses them is read.
 */
#include "engine/content/registry.h"

#include <cxxabi.h>
#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "engine/content/content.h"
#include "engine/content/json_util.h"
#include "engine/core/transform_math.h"
#include "engine/json/json.h"

namespace engine {

// ---- registry ----

const FieldInfo* FieldList::Find(std::string_view name) const {
  // A plain linear search. The result points into the list itself, so it dies when a repeated
  // registration clears the fields.
  for (const auto& f : fields)
    if (f.name == name) return &f;
  return nullptr;
}

std::string FieldList::Names() const {
  std::string out;
  for (const auto& f : fields) out += (out.empty() ? "" : ", ") + f.name;
  return out.empty() ? "none" : out;
}

TypeRegistry::TypeRegistry() {
  // The cast only drops const to fit the loader's return type. It copies nothing, so the caller
  // shares the very object that LoadTemplate returned.
  AddAssetLoader<Template>("Template",
                           [](const AssetRequest& q) -> Expected<std::shared_ptr<Template>> {
                             auto t = q.library.LoadTemplate(q.path);
                             if (!t) return Unexpected{t.Error()};
                             return std::const_pointer_cast<Template>(*t);
                           });
}

ComponentType& TypeRegistry::NewComponent(std::string name, std::type_index type) {
  if (auto it = _componentsByType.find(type); it != _componentsByType.end()) {
    // The same type registered again (a second registration call): start its fields afresh.
    assert(it->second->name == name && "one component type registered under two names");
    // Without this, a second registration would append every field again and the lists in error
    // messages would show duplicates. The entry object itself is reused, so pointers to it stay
    // valid.
    it->second->fields.clear();
    return *it->second;
  }
  assert(!_componentsByName.count(name) && "two component types registered under one name");
  auto t = std::make_unique<ComponentType>();
  t->name = std::move(name);
  t->type = type;
  // Taken before the unique_ptr is moved away. The heap object keeps its address when _components
  // grows, which is what lets both lookup maps hold raw pointers to it.
  ComponentType& ref = *t;
  _componentsByName[ref.name] = &ref;
  _componentsByType[type] = &ref;
  _components.push_back(std::move(t));
  return ref;
}

RecordType& TypeRegistry::NewRecord(std::string name, std::type_index type) {
  // The lookup creates an empty slot on first use and finds the old record on a repeat, so its
  // address is stable. Unlike a component, a repeated record simply takes the new name.
  auto& slot = _records[type];
  if (!slot) slot = std::make_unique<RecordType>();
  slot->name = std::move(name);
  slot->type = type;
  slot->fields.clear();
  return *slot;
}

// Returns null for an unknown name. The registry keeps ownership of the entry, here and in the
// other Find functions.
const ComponentType* TypeRegistry::FindComponent(std::string_view name) const {
  auto it = _componentsByName.find(std::string(name));
  return it == _componentsByName.end() ? nullptr : it->second;
}

const ComponentType* TypeRegistry::FindComponent(std::type_index type) const {
  auto it = _componentsByType.find(type);
  return it == _componentsByType.end() ? nullptr : it->second;
}

const RecordType* TypeRegistry::FindRecord(std::type_index type) const {
  auto it = _records.find(type);
  return it == _records.end() ? nullptr : it->second.get();
}

const EnumType* TypeRegistry::FindEnum(std::type_index type) const {
  auto it = _enums.find(type);
  return it == _enums.end() ? nullptr : &it->second;
}

const AssetKind* TypeRegistry::FindAssetKind(std::type_index type) const {
  auto it = _assetKinds.find(type);
  return it == _assetKinds.end() ? nullptr : &it->second;
}

std::string TypeRegistry::ComponentNames() const {
  std::vector<std::string> names;
  for (const auto& t : _components) names.push_back(t->name);
  // Sorted so that the text does not depend on the order of registration.
  std::sort(names.begin(), names.end());
  std::string out;
  for (const auto& n : names) out += (out.empty() ? "" : ", ") + n;
  return out;
}

// ---- read context ----

std::string ReadContext::PathString() const {
  std::string out;
  // Twelve characters per step is only a guess to save reallocations; longer keys still work.
  out.reserve(_base.size() + _path.size() * 12);
  out += _base;
  for (const auto& p : _path) {
    out += '/';
    if (p.isIndex)
      fmt::format_to(std::back_inserter(out), "{}", p.index);
    else
      out += p.key;
  }
  // With an empty base, the steps "items", 2, "size" give "/items/2/size", and no steps at all
  // give "/" for the root.
  return out.empty() ? "/" : out;
}

bool ReadContext::Fail(std::string_view expected, const nlohmann::json& found) {
  return FailFound(expected, content_detail::Describe(found));
}

bool ReadContext::FailFound(std::string_view expected, std::string_view found) {
  // The path is taken at this moment, so a caller must report the failure while its PathScope is
  // still alive. Returning false every time lets readers write "return ctx.Fail(...)" in one step.
  SetError(fmt::format("{}: {}: expected {}, found {}", _file, PathString(), expected, found));
  return false;
}

// ---- helpers used by the codec templates ----

namespace content_detail {

std::string Describe(const nlohmann::json& j) { return DescribeJson(j); }

double CleanFloat(float f) {
  // The shortest decimal that reads back as this float, so saved files show 0.1 rather than
  // 0.10000000149011612.
  // fmt rather than std::to_chars: the browser's libc++ has no float to_chars, and one
  // formatter gives both builds the same digits.
  char buf[32];
  *fmt::format_to_n(buf, sizeof buf - 1, "{}", f).out = 0;
  // Parsing the short text gives the double nearest to 0.1 instead of the float's exact value
  // widened to a double. The buffer keeps one byte back for the terminator that strtod needs.
  return std::strtod(buf, nullptr);
}

bool IsReservedKey(std::string_view key) {
  // Keys starting with "//" act as comments inside the JSON. A key shorter than two characters is
  // fine, since substr just returns what there is.
  return key == "type" || key == "id" || key == "enabled" || key.substr(0, 2) == "//";
}

// The skipReserved flag decides two things: whether "type", "id" and "enabled" are passed over,
// and whether required fields are enforced. Values go straight into the object as keys are
// visited, so a failure leaves earlier fields already changed, and a field absent from the JSON
// keeps the value it had.
bool ReadFieldsOf(const FieldList& list, std::string_view typeName, void* object,
                  const nlohmann::json& j, ReadContext& ctx, bool skipReserved) {
  if (!j.is_object()) return ctx.Fail(fmt::format("an object of {} fields", typeName), j);
  for (auto it = j.begin(); it != j.end(); ++it) {
    if (skipReserved ? IsReservedKey(it.key()) : std::string_view(it.key()).substr(0, 2) == "//")
      continue;
    // Entered before the lookup so that an unknown key is itself the last step of the reported
    // path.
    PathScope at(ctx, it.key());
    const FieldInfo* f = list.Find(it.key());
    if (!f)
      return ctx.FailFound(fmt::format("a field of {} ({})", typeName, list.Names()),
                           "\"" + it.key() + "\"");
    if (!f->read(object, it.value(), ctx)) return false;
  }
  // Only whole components: an override changes some fields of one that already has them all.
  if (skipReserved)
    for (const auto& f : list.fields) {
      if (!f.required) continue;
      auto it = j.find(f.name);
      // An explicit null counts as missing, even if the field's own reader accepted it in the loop
      // above.
      if (it != j.end() && !it->is_null()) continue;
      // The key may not exist in the JSON, but adding it to the path shows where it belongs.
      PathScope at(ctx, f.name);
      return ctx.FailFound(fmt::format("the required field \"{}\" of {}", f.name, typeName),
                           it == j.end() ? "none" : "null");
    }
  return true;
}

bool ReadFields(const FieldList* list, std::string_view typeName, void* object,
                const nlohmann::json& j, ReadContext& ctx) {
  if (!list) return ctx.FailFound("a registered record type", "a record type nobody registered");
  // Passing false means a record may have real fields called "type" or "id", and that its required
  // flags are not checked here.
  return ReadFieldsOf(*list, typeName, object, j, ctx, false);
}

nlohmann::json WriteFields(const FieldList& list, const void* object, WriteContext& ctx) {
  nlohmann::json out = nlohmann::json::object();
  // Every field is written, whether or not it still has its default value.
  for (const auto& f : list.fields) out[f.name] = f.write(object, ctx);
  return out;
}

void CopyFields(const FieldList& list, const void* source, void* target, CloneContext& ctx) {
  // Both pointers must refer to objects of the type this list was registered for, because the copy
  // functions get them untyped.
  for (const auto& f : list.fields) f.copy(source, target, ctx);
}

const FieldList* FindRecordFields(const TypeRegistry& r, std::type_index type,
                                  std::string_view* name) {
  const RecordType* t = r.FindRecord(type);
  // The view points into the registry's own record, so it must not outlive that record or a later
  // change of its name.
  if (name) *name = t ? std::string_view(t->name) : std::string_view();
  return t;
}

const EnumType* FindEnum(const TypeRegistry& r, std::type_index type) { return r.FindEnum(type); }

std::string EnumTypeName(const EnumType* e) { return e ? e->name : "unregistered enum"; }

static std::string EnumNames(const EnumType& e) {
  std::string out;
  for (const auto& [n, v] : e.values) out += (out.empty() ? "" : ", ") + n;
  return out;
}

// Matches names exactly, including case, and leaves out untouched on failure. Numbers are refused
// even when they equal a registered value.
bool ReadEnum(const EnumType* e, const nlohmann::json& j, int64_t& out, ReadContext& ctx) {
  if (!e) return ctx.FailFound("a registered enum type", "an enum type nobody registered");
  if (j.is_string())
    for (const auto& [n, v] : e->values)
      if (n == j.get_ref<const std::string&>()) {
        out = v;
        return true;
      }
  return ctx.Fail(fmt::format("a {} name ({})", e->name, EnumNames(*e)), j);
}

nlohmann::json WriteEnum(const EnumType* e, int64_t value) {
  // If two names share a value, the first one listed is written, so a file that used the second
  // name changes on saving.
  if (e)
    for (const auto& [n, v] : e->values)
      if (v == value) return n;
  return value;  // a value without a name: kept as a number (reading it back reports it)
}

std::string AssetTypeName(const TypeRegistry& r, std::type_index type) {
  const AssetKind* k = r.FindAssetKind(type);
  return k ? "the path of a " + k->name + " asset" : "the path of an asset of an unregistered kind";
}

std::string ComponentTypeName(const TypeRegistry& r, std::type_index type) {
  if (const ComponentType* t = r.FindComponent(type)) return t->name;
  int status = 0;
  char* d = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  std::string name = status == 0 && d ? d : type.name();
  // The demangler allocates its result with malloc, so it is freed here, after being copied into
  // name. Freeing null does nothing, which covers a failed call.
  std::free(d);
  // Drops the 8 characters of a leading "engine::", so "engine::Light" becomes "Light".
  if (name.rfind("engine::", 0) == 0) name = name.substr(8);
  return name;
}

}  // namespace content_detail

// ---- plain codecs ----

using content_detail::CleanFloat;
using nlohmann::json;

std::string Codec<int32_t>::TypeName(const TypeRegistry&) { return "an integer"; }
bool Codec<int32_t>::Read(const json& j, int32_t& out, ReadContext& ctx) {
  constexpr auto lo = std::numeric_limits<int32_t>::min(), hi = std::numeric_limits<int32_t>::max();
  double v = 0;
  // The JSON library also counts unsigned numbers as integers, hence the second test. Its parser
  // stores non-negative literals as unsigned, so those take the next branch.
  if (j.is_number_integer() && !j.is_number_unsigned()) {
    int64_t i = j.get<int64_t>();
    if (i < lo || i > hi) return ctx.Fail(fmt::format("an integer in [{}, {}]", lo, hi), j);
    out = static_cast<int32_t>(i);
    return true;
  }
  if (j.is_number_unsigned()) {
    uint64_t u = j.get<uint64_t>();
    // Compared while still unsigned: 18446744073709551615 read as int64_t would turn into -1 and
    // pass a signed range check.
    if (u > static_cast<uint64_t>(hi))
      return ctx.Fail(fmt::format("an integer in [{}, {}]", lo, hi), j);
    out = static_cast<int32_t>(u);
    return true;
  }
  if (!j.is_number_float()) return ctx.Fail("an integer", j);
  v = j.get<double>();
  // Accepts 3.0 and refuses 3.5. NaN fails here as well, since it never equals itself, and
  // infinity is caught by the range check below.
  if (v != std::floor(v)) return ctx.Fail("an integer", j);
  // Must come before the cast, because converting an out-of-range double to an integer is
  // undefined behaviour.
  if (v < lo || v > hi) return ctx.Fail(fmt::format("an integer in [{}, {}]", lo, hi), j);
  out = static_cast<int32_t>(v);
  return true;
}
json Codec<int32_t>::Write(const int32_t& v, WriteContext&) { return v; }

// The text in what is used only when the value is not a number; a number too large for a float
// gets its own message. The range is tested on the double, before narrowing.
static bool ReadFloat(const json& j, float& out, ReadContext& ctx,
                      std::string_view what = "a number") {
  if (!j.is_number()) return ctx.Fail(what, j);
  double v = j.get<double>();
  if (!std::isfinite(v) || std::fabs(v) > std::numeric_limits<float>::max())
    return ctx.Fail("a number within the range of a float", j);
  out = static_cast<float>(v);
  return true;
}

std::string Codec<float>::TypeName(const TypeRegistry&) { return "a number"; }
bool Codec<float>::Read(const json& j, float& out, ReadContext& ctx) {
  return ReadFloat(j, out, ctx);
}
json Codec<float>::Write(const float& v, WriteContext&) { return CleanFloat(v); }

std::string Codec<bool>::TypeName(const TypeRegistry&) { return "true or false"; }
bool Codec<bool>::Read(const json& j, bool& out, ReadContext& ctx) {
  if (!j.is_boolean()) return ctx.Fail("true or false", j);
  out = j.get<bool>();
  return true;
}
json Codec<bool>::Write(const bool& v, WriteContext&) { return v; }

std::string Codec<std::string>::TypeName(const TypeRegistry&) { return "a string"; }
bool Codec<std::string>::Read(const json& j, std::string& out, ReadContext& ctx) {
  if (!j.is_string()) return ctx.Fail("a string", j);
  out = j.get<std::string>();
  return true;
}
json Codec<std::string>::Write(const std::string& v, WriteContext&) { return v; }

template <int N>
static bool ReadFloats(const json& j, float* out, ReadContext& ctx, std::string_view what) {
  if (!j.is_array() || j.size() != N) return ctx.Fail(what, j);
  // Elements are collected here first, so a bad third element cannot leave out half overwritten.
  float tmp[N];
  for (int i = 0; i < N; ++i) {
    // Tested before the index joins the path, so a wrong element type is reported against the
    // whole array with its expected shape. A number out of range is reported at its own index.
    if (!j[i].is_number()) return ctx.Fail(what, j);
    PathScope at(ctx, static_cast<size_t>(i));
    if (!ReadFloat(j[i], tmp[i], ctx)) return false;
  }
  std::copy(tmp, tmp + N, out);
  return true;
}

template <int N>
static json WriteFloats(const float* v) {
  json a = json::array();
  for (int i = 0; i < N; ++i) a.push_back(CleanFloat(v[i]));
  return a;
}

std::string Codec<glm::vec2>::TypeName(const TypeRegistry&) { return "[x, y]"; }
bool Codec<glm::vec2>::Read(const json& j, glm::vec2& out, ReadContext& ctx) {
  // Passing the address of x relies on glm storing the components as consecutive floats; the other
  // vector codecs do the same.
  return ReadFloats<2>(j, &out.x, ctx, "an array of 2 numbers [x, y]");
}
json Codec<glm::vec2>::Write(const glm::vec2& v, WriteContext&) { return WriteFloats<2>(&v.x); }

std::string Codec<glm::vec3>::TypeName(const TypeRegistry&) { return "[x, y, z]"; }
bool Codec<glm::vec3>::Read(const json& j, glm::vec3& out, ReadContext& ctx) {
  return ReadFloats<3>(j, &out.x, ctx, "an array of 3 numbers [x, y, z]");
}
json Codec<glm::vec3>::Write(const glm::vec3& v, WriteContext&) { return WriteFloats<3>(&v.x); }

std::string Codec<glm::vec4>::TypeName(const TypeRegistry&) { return "[x, y, z, w]"; }
bool Codec<glm::vec4>::Read(const json& j, glm::vec4& out, ReadContext& ctx) {
  return ReadFloats<4>(j, &out.x, ctx, "an array of 4 numbers [x, y, z, w]");
}
json Codec<glm::vec4>::Write(const glm::vec4& v, WriteContext&) { return WriteFloats<4>(&v.x); }

std::string Codec<glm::quat>::TypeName(const TypeRegistry&) { return "Euler degrees [x, y, z]"; }
bool Codec<glm::quat>::Read(const json& j, glm::quat& out, ReadContext& ctx) {
  glm::vec3 e;
  if (!ReadFloats<3>(j, &e.x, ctx, "Euler angles in degrees [x, y, z]")) return false;
  // Rotations are stored as three angles, not four quaternion components. Several sets of angles
  // describe one rotation, so saving may write different numbers from those that were read.
  out = QuatFromEuler(e);
  return true;
}
json Codec<glm::quat>::Write(const glm::quat& v, WriteContext&) {
  return content_detail::WriteEuler(v);
}

namespace content_detail {
json WriteEuler(const glm::quat& q) {
  glm::vec3 e = EulerFromQuat(q);
  json a = json::array();
  for (int i = 0; i < 3; ++i) {
    // Conversion noise (89.99999) would make every saved rotation look hand-typed badly.
    double d = std::round(static_cast<double>(e[i]) * 1e4) / 1e4;
    // Done after rounding, because rounding can itself reach the limit: 359.99997 becomes 360 and
    // is then written as 0.
    if (d >= 360.0) d -= 360.0;
    // Negative zero compares equal to zero, so this writes 0.0 where the file would otherwise show
    // -0.0.
    a.push_back(d == 0.0 ? 0.0 : d);
  }
  return a;
}
}  // namespace content_detail

static int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string Codec<Color>::TypeName(const TypeRegistry&) { return "a colour"; }
bool Codec<Color>::Read(const json& j, Color& out, ReadContext& ctx) {
  constexpr std::string_view what =
      "a colour [r, g, b], [r, g, b, a] (0..1) or \"#RRGGBB\" / \"#RRGGBBAA\"";
  if (j.is_string()) {
    const std::string& s = j.get_ref<const std::string&>();
    // The length check also makes the loop below sound: after the '#' an even number of digits
    // remains, so s[i + 1] always exists.
    if ((s.size() != 7 && s.size() != 9) || s[0] != '#') return ctx.Fail(what, j);
    // Alpha starts at 1, so the forms without it give an opaque colour.
    float c[4] = {0, 0, 0, 1};
    for (size_t i = 1, k = 0; i < s.size(); i += 2, ++k) {
      int hi = HexDigit(s[i]), lo = HexDigit(s[i + 1]);
      if (hi < 0 || lo < 0) return ctx.Fail(what, j);
      // "#FF8000" gives 255 / 255 = 1, 128 / 255 = about 0.502, and 0.
      c[k] = static_cast<float>(hi * 16 + lo) / 255.f;
    }
    out = Color(c[0], c[1], c[2], c[3]);
    return true;
  }
  if (!j.is_array() || (j.size() != 3 && j.size() != 4)) return ctx.Fail(what, j);
  float c[4] = {0, 0, 0, 1};
  for (size_t i = 0; i < j.size(); ++i) {
    // Unlike the vector readers, an element that is not a number is reported at its own index,
    // still with the full list of accepted forms.
    PathScope at(ctx, i);
    if (!ReadFloat(j[i], c[i], ctx, what)) return false;
  }
  out = Color(c[0], c[1], c[2], c[3]);
  return true;
}
json Codec<Color>::Write(const Color& v, WriteContext&) {
  // Always four numbers, so a colour read from a hex string or from three numbers is saved as [r,
  // g, b, a].
  return json::array({CleanFloat(v.r), CleanFloat(v.g), CleanFloat(v.b), CleanFloat(v.a)});
}

}  // namespace engine
