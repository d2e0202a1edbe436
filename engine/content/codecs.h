#pragma once
// Field codecs: for each authored value type V, Codec<V> reads it from JSON, writes it back and
// copies it for a clone (references remapped). Included by registry.h; module code does not
// need it directly.
#include <cstdint>
#include <glm/gtc/quaternion.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <vector>

#include "engine/core/color.h"
#include "engine/core/node.h"
#include "engine/core/object.h"

namespace engine {

class TypeRegistry;
struct FieldList;
struct EnumType;

// Decoding state: the file, the JSON path being read, and how references and assets resolve
// (while validating a file, or while building nodes from it).
class ReadContext {
 public:
  ReadContext(const TypeRegistry& types, std::string file)
      : _types(types), _file(std::move(file)) {}
  virtual ~ReadContext() = default;

  const TypeRegistry& Types() const { return _types; }
  const std::string& File() const { return _file; }

  // Records one error at the current path: "<file>: <path>: expected <x>, found <y>". Returns
  // false so codecs can `return ctx.Fail(...)`. Only the first error is kept.
  bool Fail(std::string_view expected, const nlohmann::json& found);
  bool FailFound(std::string_view expected, std::string_view found);
  bool Failed() const { return !_error.empty(); }
  const std::string& Error() const { return _error; }
  void SetError(std::string error) {
    if (_error.empty()) _error = std::move(error);
  }

  // The key is not copied: it must outlive its place on the path (the keys pushed are the JSON
  // document's, the registry's field names or literals). Pushing is most of what reading a field
  // costs when nothing fails, so the path is only put together for a message.
  void Push(std::string_view key) { _path.push_back({key, 0, false}); }
  void Push(size_t index) { _path.push_back({{}, index, true}); }
  void Pop() { _path.pop_back(); }
  std::string PathString() const;                                  // "/nodes/0/components/1/size"
  void SetBasePath(std::string_view base) { _base.assign(base); }  // a path the stack continues

  // A reference is null, "#id" or {"ref": "id"}; the id names a node or a component of the file.
  // `typeName` names the wanted type in a message (only asked for when the reference fails).
  virtual bool ResolveNode(const nlohmann::json& j, Node*& out) = 0;
  virtual bool ResolveComponent(const nlohmann::json& j,
                                std::string (*typeName)(const TypeRegistry&),
                                bool (*isA)(const Component&), Component*& out) = 0;
  // An asset path (a string, or null for none), checked to stay inside the content root.
  virtual bool LoadAsset(std::type_index type, const nlohmann::json& j, std::string& path,
                         std::shared_ptr<void>& out) = 0;

 protected:
  // For a context reused across files (reusing its buffers): only before anything failed.
  void SetFile(std::string_view file) { _file.assign(file); }

 private:
  const TypeRegistry& _types;
  std::string _file;
  std::string _base;
  struct PathPart {
    std::string_view key;
    size_t index;
    bool isIndex;
  };
  std::vector<PathPart> _path;
  std::string _error;
};

class PathScope {
 public:
  // The key must outlive the scope (see ReadContext::Push): a temporary string is refused.
  PathScope(ReadContext& ctx, std::string_view key) : _ctx(ctx) { ctx.Push(key); }
  PathScope(ReadContext& ctx, const char* key) : _ctx(ctx) { ctx.Push(std::string_view(key)); }
  PathScope(ReadContext& ctx, std::string&& key) = delete;
  PathScope(ReadContext& ctx, size_t index) : _ctx(ctx) { ctx.Push(index); }
  ~PathScope() { _ctx.Pop(); }
  PathScope(const PathScope&) = delete;
  PathScope& operator=(const PathScope&) = delete;

 private:
  ReadContext& _ctx;
};

// Saving: references become ids of nodes/components inside the saved subtree (null outside).
class WriteContext {
 public:
  explicit WriteContext(const TypeRegistry& types) : _types(types) {}
  virtual ~WriteContext() = default;
  const TypeRegistry& Types() const { return _types; }
  virtual nlohmann::json NodeRef(const Node* node) = 0;
  virtual nlohmann::json ComponentRef(const Component* component) = 0;

 private:
  const TypeRegistry& _types;
};

// Cloning: targets inside the copied subtree map to their copies, others stay as they are.
class CloneContext {
 public:
  explicit CloneContext(const TypeRegistry& types) : _types(types) {}
  virtual ~CloneContext() = default;
  const TypeRegistry& Types() const { return _types; }
  virtual Node* MapNode(Node* node) = 0;
  virtual Component* MapComponent(Component* component) = 0;

 private:
  const TypeRegistry& _types;
};

template <typename T>
class AssetRef;

namespace content_detail {
bool ReadFields(const FieldList* list, std::string_view typeName, void* object,
                const nlohmann::json& j, ReadContext& ctx);
nlohmann::json WriteFields(const FieldList& list, const void* object, WriteContext& ctx);
void CopyFields(const FieldList& list, const void* source, void* target, CloneContext& ctx);
// `name`, when given, views the registry's name of the record.
const FieldList* FindRecordFields(const TypeRegistry& r, std::type_index type,
                                  std::string_view* name);
const EnumType* FindEnum(const TypeRegistry& r, std::type_index type);
std::string EnumTypeName(const EnumType* e);
bool ReadEnum(const EnumType* e, const nlohmann::json& j, int64_t& out, ReadContext& ctx);
nlohmann::json WriteEnum(const EnumType* e, int64_t value);
std::string AssetTypeName(const TypeRegistry& r, std::type_index type);
std::string ComponentTypeName(const TypeRegistry& r, std::type_index type);
}  // namespace content_detail

// Records (registered with AddRecord) and enums (AddEnum).
template <typename V, typename Enable = void>
struct Codec {
  static_assert(std::is_class_v<V>,
                "not a content field type: register it or use a supported type");
  static std::string TypeName(const TypeRegistry& r) {
    std::string_view name;
    return content_detail::FindRecordFields(r, typeid(V), &name)
               ? std::string(name)
               : std::string("unregistered record");
  }
  static bool Read(const nlohmann::json& j, V& out, ReadContext& ctx) {
    std::string_view name;
    const FieldList* list = content_detail::FindRecordFields(ctx.Types(), typeid(V), &name);
    return content_detail::ReadFields(list, name, &out, j, ctx);
  }
  static nlohmann::json Write(const V& v, WriteContext& ctx) {
    const FieldList* list = content_detail::FindRecordFields(ctx.Types(), typeid(V), nullptr);
    return list ? content_detail::WriteFields(*list, &v, ctx) : nlohmann::json();
  }
  static void Copy(const V& source, V& target, CloneContext& ctx) {
    target = source;  // then the described fields again, with references remapped
    if (const FieldList* list = content_detail::FindRecordFields(ctx.Types(), typeid(V), nullptr))
      content_detail::CopyFields(*list, &source, &target, ctx);
  }
};

template <typename E>
struct Codec<E, std::enable_if_t<std::is_enum_v<E>>> {
  static std::string TypeName(const TypeRegistry& r) {
    return content_detail::EnumTypeName(content_detail::FindEnum(r, typeid(E)));
  }
  static bool Read(const nlohmann::json& j, E& out, ReadContext& ctx) {
    int64_t v = 0;
    if (!content_detail::ReadEnum(content_detail::FindEnum(ctx.Types(), typeid(E)), j, v, ctx))
      return false;
    out = static_cast<E>(v);
    return true;
  }
  static nlohmann::json Write(const E& v, WriteContext& ctx) {
    return content_detail::WriteEnum(content_detail::FindEnum(ctx.Types(), typeid(E)),
                                     static_cast<int64_t>(v));
  }
  static void Copy(const E& source, E& target, CloneContext&) { target = source; }
};

#define CC_CONTENT_PLAIN_CODEC(V)                                                    \
  template <>                                                                        \
  struct Codec<V> {                                                                  \
    static std::string TypeName(const TypeRegistry&);                                \
    static bool Read(const nlohmann::json& j, V& out, ReadContext& ctx);             \
    static nlohmann::json Write(const V& v, WriteContext& ctx);                      \
    static void Copy(const V& source, V& target, CloneContext&) { target = source; } \
  };
CC_CONTENT_PLAIN_CODEC(int32_t)
CC_CONTENT_PLAIN_CODEC(float)
CC_CONTENT_PLAIN_CODEC(bool)
CC_CONTENT_PLAIN_CODEC(std::string)
CC_CONTENT_PLAIN_CODEC(glm::vec2)
CC_CONTENT_PLAIN_CODEC(glm::vec3)
CC_CONTENT_PLAIN_CODEC(glm::vec4)
CC_CONTENT_PLAIN_CODEC(glm::quat)
CC_CONTENT_PLAIN_CODEC(Color)
#undef CC_CONTENT_PLAIN_CODEC

template <>
struct Codec<Ref<Node>> {
  static std::string TypeName(const TypeRegistry&) { return "Ref<Node>"; }
  static bool Read(const nlohmann::json& j, Ref<Node>& out, ReadContext& ctx) {
    Node* n = nullptr;
    if (!ctx.ResolveNode(j, n)) return false;
    out = Ref<Node>(n);
    return true;
  }
  static nlohmann::json Write(const Ref<Node>& v, WriteContext& ctx) {
    return ctx.NodeRef(v.Get());
  }
  static void Copy(const Ref<Node>& source, Ref<Node>& target, CloneContext& ctx) {
    target = Ref<Node>(ctx.MapNode(source.Get()));
  }
};

template <typename T>
struct Codec<Ref<T>, std::enable_if_t<std::is_base_of_v<Component, T>>> {
  static std::string TypeName(const TypeRegistry& r) { return "Ref<" + TargetName(r) + ">"; }
  static std::string TargetName(const TypeRegistry& r) {
    return content_detail::ComponentTypeName(r, typeid(T));
  }
  static bool IsA(const Component& c) {
    if constexpr (std::is_same_v<T, Component>)
      return true;
    else
      return dynamic_cast<const T*>(&c) != nullptr;
  }
  static bool Read(const nlohmann::json& j, Ref<T>& out, ReadContext& ctx) {
    Component* c = nullptr;
    if (!ctx.ResolveComponent(j, &TargetName, &IsA, c)) return false;
    out = Ref<T>(c ? dynamic_cast<T*>(c) : nullptr);
    return true;
  }
  static nlohmann::json Write(const Ref<T>& v, WriteContext& ctx) {
    return ctx.ComponentRef(v.Get());
  }
  static void Copy(const Ref<T>& source, Ref<T>& target, CloneContext& ctx) {
    Component* m = ctx.MapComponent(source.Get());
    target = Ref<T>(m ? dynamic_cast<T*>(m) : nullptr);
  }
};

template <typename V>
struct Codec<std::vector<V>> {
  static std::string TypeName(const TypeRegistry& r) { return "array of " + Codec<V>::TypeName(r); }
  static bool Read(const nlohmann::json& j, std::vector<V>& out, ReadContext& ctx) {
    if (!j.is_array()) return ctx.Fail(TypeName(ctx.Types()), j);
    std::vector<V> values;
    values.reserve(j.size());
    for (size_t i = 0; i < j.size(); ++i) {
      PathScope at(ctx, i);
      V v{};
      if (!Codec<V>::Read(j[i], v, ctx)) return false;
      values.push_back(std::move(v));
    }
    out = std::move(values);
    return true;
  }
  static nlohmann::json Write(const std::vector<V>& v, WriteContext& ctx) {
    nlohmann::json a = nlohmann::json::array();
    for (const auto& e : v) a.push_back(Codec<V>::Write(e, ctx));
    return a;
  }
  static void Copy(const std::vector<V>& source, std::vector<V>& target, CloneContext& ctx) {
    std::vector<V> values;
    values.reserve(source.size());
    for (const auto& e : source) {
      V v{};
      Codec<V>::Copy(e, v, ctx);
      values.push_back(std::move(v));
    }
    target = std::move(values);
  }
};

template <typename T>
struct Codec<AssetRef<T>> {
  static std::string TypeName(const TypeRegistry& r) {
    return content_detail::AssetTypeName(r, typeid(T));
  }
  static bool Read(const nlohmann::json& j, AssetRef<T>& out, ReadContext& ctx) {
    std::string path;
    std::shared_ptr<void> asset;
    if (!ctx.LoadAsset(typeid(T), j, path, asset)) return false;
    out = AssetRef<T>(std::move(path), std::static_pointer_cast<T>(asset));
    return true;
  }
  static nlohmann::json Write(const AssetRef<T>& v, WriteContext&) {
    return v.Path().empty() ? nlohmann::json() : nlohmann::json(v.Path());
  }
  static void Copy(const AssetRef<T>& source, AssetRef<T>& target, CloneContext&) {
    target = source;
  }
};

}  // namespace engine
