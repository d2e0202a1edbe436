#pragma once
// TypeRegistry: the component types, enums, records and asset kinds that content files may name.
// One field description per type serves loading (JSON -> object), saving (object -> JSON) and
// cloning (object -> object with references remapped). Each module registers its own types in
// one function, e.g. `void RegisterPhysicsTypes(engine::TypeRegistry& r)`:
//
//   r.AddComponent<BoxCollider>("BoxCollider")
//       .Field("center", &BoxCollider::center)
//       .Property("size", &BoxCollider::Size, &BoxCollider::SetSize);
//   r.AddEnum<ForceMode>("ForceMode", {{"Force", ForceMode::Force}, {"Impulse",
//   ForceMode::Impulse}}); r.AddRecord<Slot>("Slot").Field("cell", &Slot::cell);
//   r.AddAssetLoader<AudioClip>("AudioClip", [](const engine::AssetRequest& q)
//       -> engine::Expected<std::shared_ptr<AudioClip>> { ... });
#include <cassert>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/content/template.h"
#include "engine/core/component.h"
#include "engine/core/expected.h"

namespace engine {

class ContentLibrary;
class ReadContext;
class WriteContext;
class CloneContext;
class TypeRegistry;

// A path-named asset (template, audio clip, material...), resolved at load time through the
// loader registered for T. Path() is what the file said; Get() is null for an empty reference.
template <typename T>
class AssetRef {
 public:
  AssetRef() = default;
  AssetRef(std::string path, std::shared_ptr<T> asset)
      : _path(std::move(path)), _asset(std::move(asset)) {}

  const std::string& Path() const { return _path; }
  T* Get() const { return _asset.get(); }
  const std::shared_ptr<T>& Shared() const { return _asset; }
  T* operator->() const { return _asset.get(); }
  T& operator*() const { return *_asset; }
  explicit operator bool() const { return _asset != nullptr; }
  friend bool operator==(const AssetRef& a, const AssetRef& b) {
    return a._asset == b._asset && a._path == b._path;
  }

 private:
  std::string _path;
  std::shared_ptr<T> _asset;
};

// What a loader gets: the normalised path relative to the content root (already checked to stay
// inside it), the file it names, and the library (to load further assets).
struct AssetRequest {
  std::string path;
  std::filesystem::path file;
  ContentLibrary& library;
};
template <typename T>
using AssetLoader = std::function<Expected<std::shared_ptr<T>>(const AssetRequest&)>;

// One authored field. `read` with a null object only validates (into a scratch value).
struct FieldInfo {
  std::string name;
  std::function<std::string(const TypeRegistry&)> typeName;
  std::function<bool(void* object, const nlohmann::json& value, ReadContext& ctx)> read;
  std::function<nlohmann::json(const void* object, WriteContext& ctx)> write;
  std::function<void(const void* source, void* target, CloneContext& ctx)> copy;
  bool required = false;  // a component file must give it, and not as null
};

struct FieldList {
  std::vector<FieldInfo> fields;
  const FieldInfo* Find(std::string_view name) const;
  std::string Names() const;  // "a, b, c" for messages
};

struct ComponentType : FieldList {
  std::string name;
  std::type_index type = typeid(void);
  std::function<std::unique_ptr<Component>()> make;
  void* (*self)(Component*) = nullptr;  // the component as its registered type, for field access
};

struct RecordType : FieldList {
  std::string name;
  std::type_index type = typeid(void);
};

struct EnumType {
  std::string name;
  std::vector<std::pair<std::string, int64_t>> values;
};

struct AssetKind {
  std::string name;
  std::function<Expected<std::shared_ptr<void>>(const AssetRequest&)> load;
  // Paths a field only names while the file is read: the field keeps the checked path and no
  // asset, and its owner loads the asset when it needs it (see ContentLibrary::LoadUncachedAsset).
  std::function<bool(std::string_view path)> loadWhenUsed;
};

template <typename T>
class FieldsBuilder {
 public:
  explicit FieldsBuilder(FieldList& list) : _list(list) {}

  // A public data member (of T or of a base of T).
  template <typename V, typename B>
  FieldsBuilder& Field(std::string name, V B::*member);

  // A getter (returning V or const V&) and a setter (taking V or const V&).
  template <typename G, typename S>
  FieldsBuilder& Property(std::string name, G getter, S setter);

  // The field just added must be authored (not null) on every component of the type: a file
  // without it fails to load, naming the field's JSON path, instead of failing at run time.
  FieldsBuilder& Required() {
    assert(!_list.fields.empty() && "Required() follows a field");
    _list.fields.back().required = true;
    return *this;
  }

 private:
  void Add(FieldInfo info);
  FieldList& _list;
};

class TypeRegistry {
 public:
  TypeRegistry();  // knows the built-in asset kind "Template"
  TypeRegistry(const TypeRegistry&) = delete;
  TypeRegistry& operator=(const TypeRegistry&) = delete;

  template <typename T>
  FieldsBuilder<T> AddComponent(std::string name);
  template <typename T>
  FieldsBuilder<T> AddRecord(std::string name);
  template <typename E>
  void AddEnum(std::string name, std::vector<std::pair<std::string, E>> values);
  template <typename T>
  void AddAssetLoader(std::string kindName, AssetLoader<T> loader);
  // Fields of kind T naming a path `named` accepts are not loaded with their file (the kind's
  // loader must be registered first).
  template <typename T>
  void LoadWhenUsed(std::function<bool(std::string_view path)> named);

  const ComponentType* FindComponent(std::string_view name) const;
  const ComponentType* FindComponent(std::type_index type) const;
  const RecordType* FindRecord(std::type_index type) const;
  const EnumType* FindEnum(std::type_index type) const;
  const AssetKind* FindAssetKind(std::type_index type) const;
  std::string ComponentNames() const;  // sorted, for messages

 private:
  ComponentType& NewComponent(std::string name, std::type_index type);
  RecordType& NewRecord(std::string name, std::type_index type);

  std::vector<std::unique_ptr<ComponentType>> _components;
  std::unordered_map<std::string, ComponentType*> _componentsByName;
  std::unordered_map<std::type_index, ComponentType*> _componentsByType;
  std::unordered_map<std::type_index, std::unique_ptr<RecordType>> _records;
  std::unordered_map<std::type_index, EnumType> _enums;
  std::unordered_map<std::type_index, AssetKind> _assetKinds;
};

}  // namespace engine

#include "engine/content/codecs.h"

namespace engine {

template <typename T>
void FieldsBuilder<T>::Add(FieldInfo info) {
  assert(info.name != "type" && info.name != "id" && info.name != "enabled" && "reserved key");
  assert(!_list.Find(info.name) && "field registered twice");
  _list.fields.push_back(std::move(info));
}

template <typename T>
template <typename V, typename B>
FieldsBuilder<T>& FieldsBuilder<T>::Field(std::string name, V B::*member) {
  static_assert(std::is_base_of_v<B, T>, "member of an unrelated type");
  using C = Codec<V>;
  FieldInfo f;
  f.name = std::move(name);
  f.typeName = [](const TypeRegistry& r) { return C::TypeName(r); };
  f.read = [member](void* o, const nlohmann::json& j, ReadContext& ctx) {
    if (!o) {
      V scratch{};
      return C::Read(j, scratch, ctx);
    }
    return C::Read(j, static_cast<T*>(o)->*member, ctx);
  };
  f.write = [member](const void* o, WriteContext& ctx) {
    return C::Write(static_cast<const T*>(o)->*member, ctx);
  };
  f.copy = [member](const void* s, void* d, CloneContext& ctx) {
    C::Copy(static_cast<const T*>(s)->*member, static_cast<T*>(d)->*member, ctx);
  };
  Add(std::move(f));
  return *this;
}

template <typename T>
template <typename G, typename S>
FieldsBuilder<T>& FieldsBuilder<T>::Property(std::string name, G getter, S setter) {
  using V = std::decay_t<std::invoke_result_t<G, const T&>>;
  using C = Codec<V>;
  FieldInfo f;
  f.name = std::move(name);
  f.typeName = [](const TypeRegistry& r) { return C::TypeName(r); };
  f.read = [getter, setter](void* o, const nlohmann::json& j, ReadContext& ctx) {
    V value{};
    if (o) value = std::invoke(getter, *static_cast<const T*>(o));
    if (!C::Read(j, value, ctx)) return false;
    if (o) std::invoke(setter, *static_cast<T*>(o), std::move(value));
    return true;
  };
  f.write = [getter](const void* o, WriteContext& ctx) {
    return C::Write(std::invoke(getter, *static_cast<const T*>(o)), ctx);
  };
  f.copy = [getter, setter](const void* s, void* d, CloneContext& ctx) {
    V value{};
    C::Copy(std::invoke(getter, *static_cast<const T*>(s)), value, ctx);
    std::invoke(setter, *static_cast<T*>(d), std::move(value));
  };
  Add(std::move(f));
  return *this;
}

template <typename T>
FieldsBuilder<T> TypeRegistry::AddComponent(std::string name) {
  static_assert(std::is_base_of_v<Component, T>, "a component type derives from engine::Component");
  static_assert(std::is_default_constructible_v<T>,
                "a component type must be default-constructible");
  ComponentType& t = NewComponent(std::move(name), typeid(T));
  t.make = [] { return std::unique_ptr<Component>(MakeComponent<T>()); };
  t.self = [](Component* c) -> void* { return static_cast<T*>(c); };
  return FieldsBuilder<T>(t);
}

template <typename T>
FieldsBuilder<T> TypeRegistry::AddRecord(std::string name) {
  static_assert(std::is_default_constructible_v<T> && std::is_copy_assignable_v<T>,
                "a record is a plain value");
  return FieldsBuilder<T>(NewRecord(std::move(name), typeid(T)));
}

template <typename E>
void TypeRegistry::AddEnum(std::string name, std::vector<std::pair<std::string, E>> values) {
  static_assert(std::is_enum_v<E>);
  EnumType& e = _enums[typeid(E)];
  e.name = std::move(name);
  e.values.clear();
  for (auto& [n, v] : values) e.values.emplace_back(std::move(n), static_cast<int64_t>(v));
}

template <typename T>
void TypeRegistry::LoadWhenUsed(std::function<bool(std::string_view path)> named) {
  auto it = _assetKinds.find(typeid(T));
  assert(it != _assetKinds.end() && "LoadWhenUsed follows AddAssetLoader");
  it->second.loadWhenUsed = std::move(named);
}

template <typename T>
void TypeRegistry::AddAssetLoader(std::string kindName, AssetLoader<T> loader) {
  AssetKind& k = _assetKinds[typeid(T)];
  k.name = std::move(kindName);
  k.load = [loader = std::move(loader)](const AssetRequest& q) -> Expected<std::shared_ptr<void>> {
    auto r = loader(q);
    if (!r) return Unexpected{r.Error()};
    if (!*r) return Unexpected{"the loader returned no asset"};
    return std::shared_ptr<void>(std::move(*r));
  };
}

}  // namespace engine
