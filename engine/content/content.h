#pragma once
// Content loading: scenes and templates from JSON files under one content root, built through
// the TypeRegistry; saving a node back to JSON; cloning a live node. The file format is in
// docs/content-format.md. Every failure is one message naming the file, the JSON path and what
// was expected versus found, and nothing is left half-built in the scene.
#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "engine/content/registry.h"
#include "engine/content/template.h"
#include "engine/core/expected.h"
#include "engine/core/node.h"
#include "engine/core/scene.h"

namespace engine {

// Nodes and components one content file may hold; a file asking for more fails to load with this
// limit named (the largest shipped level holds a few thousand).
inline constexpr size_t MAX_TEMPLATE_PARTS = 100000;

class StagedInstantiation;
class StagedParse;

class ContentLibrary {
 public:
  // `root` is the content folder; every path in content files is relative to it and may not
  // leave it. The library owns its TypeRegistry: register module types before loading.
  explicit ContentLibrary(std::filesystem::path root);
  ~ContentLibrary();
  ContentLibrary(const ContentLibrary&) = delete;
  ContentLibrary& operator=(const ContentLibrary&) = delete;

  TypeRegistry& Types() { return _types; }
  const TypeRegistry& Types() const { return _types; }
  const std::filesystem::path& Root() const { return _root; }

  // Templates by content-relative path, parsed and validated once and cached.
  Expected<std::shared_ptr<const Template>> LoadTemplate(std::string_view path);
  // A template from a JSON string (not cached); `pseudoFile` names it in messages.
  Expected<std::shared_ptr<const Template>> ParseTemplate(std::string_view json,
                                                          std::string_view pseudoFile);
  // The same from a document already in memory (content assembled by code), which it takes
  // over; its nesting is the caller's to bound.
  Expected<std::shared_ptr<const Template>> ParseTemplateDocument(nlohmann::json doc,
                                                                  std::string_view pseudoFile);
  // The same spread over calls (see StagedParse). The library must outlive it.
  std::unique_ptr<StagedParse> BeginParseTemplateDocument(nlohmann::json doc,
                                                          std::string_view pseudoFile);

  // Builds every node and component of a one-root template under `parent` (a scene root when
  // null), sets every field, then activates it: Awake/OnEnable run after the whole tree is set.
  Expected<Node&> Instantiate(const Template& tpl, Scene& scene, Node* parent = nullptr);
  Expected<Node&> Instantiate(const Template& tpl,
                              Node* parent);  // null: Engine::Current()'s scene
  // Every root of the file into the scene, built together (references across roots work).
  Expected<std::vector<Node*>> InstantiateAll(const Template& tpl, Scene& scene,
                                              Node* parent = nullptr);
  // The same spread over calls (see StagedInstantiation), for a template too big to build within
  // a frame. The library and the scene must outlive it; it keeps the template.
  std::unique_ptr<StagedInstantiation> BeginInstantiate(std::shared_ptr<const Template> tpl,
                                                        Scene& scene, Node* parent = nullptr);
  Expected<void> LoadScene(std::string_view path, Scene& scene);
  Expected<void> LoadSceneFromString(std::string_view json, std::string_view pseudoFile,
                                     Scene& scene);
  Expected<Node&> InstantiateFromString(std::string_view json, std::string_view pseudoFile,
                                        Scene& scene, Node* parent = nullptr);

  // Copies a live node and its subtree: every described field of every component; references
  // into the copied subtree point at the copies, others are kept. Fails (building nothing) when
  // a component's type is not registered. Parent null: a root of the source's scene.
  Expected<Node&> CloneNode(const Node& source, Node* parent);

  // The node and its subtree as a node object of the file format. References to nodes or
  // components outside the subtree cannot be written and fail.
  Expected<nlohmann::json> SaveNode(const Node& node) const;
  // {"nodes": [...]} for a set of roots (a file LoadScene reads back).
  Expected<nlohmann::json> SaveNodes(const std::vector<const Node*>& roots) const;

  // An asset through its registered loader, cached by (kind, path).
  template <typename T>
  Expected<AssetRef<T>> LoadAsset(std::string_view path) {
    auto r = LoadAsset(typeid(T), path);
    if (!r) return Unexpected{r.Error()};
    return AssetRef<T>(NormalisePath(path), std::static_pointer_cast<T>(*r));
  }
  Expected<std::shared_ptr<void>> LoadAsset(std::type_index type, std::string_view path);
  // An asset through its loader, kept only by the caller: for large assets used for a while and
  // then let go (the assets it loads in turn are cached as usual).
  template <typename T>
  Expected<std::shared_ptr<T>> LoadUncachedAsset(std::string_view path) {
    auto r = LoadUncachedAsset(typeid(T), path);
    if (!r) return Unexpected{r.Error()};
    return std::static_pointer_cast<T>(*r);
  }
  Expected<std::shared_ptr<void>> LoadUncachedAsset(std::type_index type, std::string_view path);

  // A content-relative path checked to stay inside the root: no absolute paths, no way out with
  // "..", no symbolic link leading out. Returns the file it names.
  Expected<std::filesystem::path> ResolvePath(std::string_view path) const;
  static std::string NormalisePath(std::string_view path);

  void ClearCache();

 private:
  struct Impl;  // the asset cache and its loaders (loader.cpp)
  std::filesystem::path _root;
  TypeRegistry _types;
  std::unique_ptr<Impl> _impl;
};

// A one-root template built a slice at a time: its nodes first (inactive), then its fields a
// number at a time, and last the activation, which Finish does. Until then no callback runs on
// the tree and the scene's searches skip it (it is inactive). A failure destroys what was built,
// as Instantiate does; so does dropping an unfinished build (at the end of the frame).
class StagedInstantiation {
 public:
  StagedInstantiation(ContentLibrary& library, std::shared_ptr<const Template> tpl, Scene& scene,
                      Node* parent);
  ~StagedInstantiation();
  StagedInstantiation(const StagedInstantiation&) = delete;
  StagedInstantiation& operator=(const StagedInstantiation&) = delete;

  // The next part of the build: every node on the first call, then up to `fieldAssignments`
  // components' or overrides' fields a call (a count, not a time, so that the frames a build
  // takes do not depend on the machine). True once only the activation is left, or it failed.
  bool Step(size_t fieldAssignments);
  // Builds what is left, activates the tree and gives its root, or the error. Once only.
  Expected<Node&> Finish();
  // The root while it is being built (inactive), else null.
  const Node* Building() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> _impl;
};

// A template parsed a slice at a time: its nodes (with their components, instances and ids) a
// number at a time, then its fields checked a number at a time. The result is the one
// ParseTemplateDocument gives.
class StagedParse {
 public:
  StagedParse(ContentLibrary& library, nlohmann::json doc, std::string file);
  ~StagedParse();
  StagedParse(const StagedParse&) = delete;
  StagedParse& operator=(const StagedParse&) = delete;

  // The next part: the file's top level on the first call, then up to `parts` nodes a call
  // (each with its components), then the ids, then up to `parts` components' or overrides'
  // fields checked a call. True once the template or its error is ready.
  bool Step(size_t parts);
  Expected<std::shared_ptr<const Template>> Result() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> _impl;
};

}  // namespace engine
