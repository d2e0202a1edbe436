// Parsing and validating content files, and building nodes from them.
#include <fmt/format.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>

#include "engine/content/content.h"
#include "engine/content/json_util.h"
#include "engine/content/template_data.h"
#include "engine/core/engine.h"

namespace engine {

using nlohmann::json;
namespace fs = std::filesystem;
using content_detail::Describe;

struct ContentLibrary::Impl {
  std::unordered_map<std::string, std::shared_ptr<const Template>> templates;
  std::map<std::pair<std::type_index, std::string>, std::shared_ptr<void>> assets;
  std::vector<std::string> loading;      // templates being parsed, outermost first (cycle check)
  std::optional<fs::path> resolvedRoot;  // the root with its links resolved, when first needed

  const fs::path& ResolvedRoot(const fs::path& root) {
    if (!resolvedRoot) {
      std::error_code ec;
      fs::path r = fs::weakly_canonical(root, ec);
      resolvedRoot = ec ? fs::absolute(root, ec).lexically_normal() : r;
    }
    return *resolvedRoot;
  }

  Expected<std::shared_ptr<const Template>> Parse(ContentLibrary& lib, std::string_view text,
                                                  std::string file);
};

Template::Template(std::unique_ptr<Data> data) : _data(std::move(data)) {}
Template::~Template() = default;
const std::string& Template::File() const { return _data->file; }
size_t Template::RootCount() const { return _data->roots.size(); }
const std::string& Template::RootName(size_t index) const {
  static const std::string none;
  const auto& p = _data->roots.at(index).props;
  return p.name ? *p.name : none;
}

namespace {

constexpr std::string_view REF_EXPECTED = "a reference (\"#id\", {\"ref\": \"id\"} or null)";

// 0: null reference, 1: an id, -1: not a reference (error recorded).
int ParseRefId(const json& j, std::string& id, ReadContext& ctx) {
  if (j.is_null()) return 0;
  if (j.is_string()) {
    const std::string& s = j.get_ref<const std::string&>();
    if (s.size() > 1 && s[0] == '#') {
      id = s.substr(1);
      return 1;
    }
  } else if (j.is_object() && j.size() == 1 && j.contains("ref") && j["ref"].is_string()) {
    id = j["ref"].get<std::string>();
    if (!id.empty() && id[0] == '#') id = id.substr(1);
    if (!id.empty()) return 1;
  }
  ctx.Fail(REF_EXPECTED, j);
  return -1;
}

bool LoadAssetFor(ContentLibrary& lib, ReadContext& ctx, std::type_index type, const json& j,
                  std::string& path, std::shared_ptr<void>& out) {
  if (j.is_null() || (j.is_string() && j.get_ref<const std::string&>().empty())) {
    path.clear();
    out.reset();
    return true;
  }
  const AssetKind* kind = ctx.Types().FindAssetKind(type);
  if (!j.is_string()) return ctx.Fail(content_detail::AssetTypeName(ctx.Types(), type), j);
  if (!kind)
    return ctx.FailFound("an asset kind with a registered loader",
                         "an asset kind nobody registered");
  const std::string& authored = j.get_ref<const std::string&>();
  auto asset = lib.LoadAsset(type, authored);
  if (!asset)
    return ctx.FailFound(fmt::format("a loadable {} asset", kind->name),
                         fmt::format("\"{}\": {}", authored, asset.Error()));
  path = ContentLibrary::NormalisePath(authored);
  out = *asset;
  return true;
}

const std::string& EffectiveName(const NodeSpec& s) {
  static const std::string fallback = "Node";
  if (s.props.name) return *s.props.name;
  if (s.instanceOf) return EffectiveName(s.instanceOf->GetData().roots[0]);
  return fallback;
}

void ChildrenOf(const NodeSpec& s, std::vector<const NodeSpec*>& out) {
  if (s.instanceOf) ChildrenOf(s.instanceOf->GetData().roots[0], out);
  for (const auto& c : s.children) out.push_back(&c);
}

void ComponentsOf(const NodeSpec& s, std::vector<const ComponentType*>& out) {
  if (s.instanceOf) ComponentsOf(s.instanceOf->GetData().roots[0], out);
  for (const auto& c : s.components) out.push_back(c.type);
}

const NodeSpec* FindSpecByPath(const NodeSpec& root, std::string_view path) {
  const NodeSpec* at = &root;
  while (!path.empty()) {
    size_t slash = path.find('/');
    std::string_view name = path.substr(0, slash);
    std::vector<const NodeSpec*> kids;
    ChildrenOf(*at, kids);
    const NodeSpec* next = nullptr;
    for (const NodeSpec* k : kids)
      if (EffectiveName(*k) == name) {
        next = k;
        break;
      }
    if (!next) return nullptr;
    at = next;
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
  }
  return at;
}

// Validation: references must name ids of the file; assets must load.
class ValidateContext final : public ReadContext {
 public:
  ValidateContext(ContentLibrary& lib, const Template::Data& d)
      : ReadContext(lib.Types(), d.file), _lib(lib), _d(d) {}

  bool ResolveNode(const json& j, Node*& out) override {
    out = nullptr;
    std::string id;
    int r = ParseRefId(j, id, *this);
    if (r <= 0) return r == 0;
    if (_d.nodeIds.count(id)) return true;
    if (_d.componentIds.count(id))
      return FailFound("the id of a node", fmt::format("\"#{}\", the id of a component", id));
    return FailFound("the id of a node in this file",
                     fmt::format("\"#{}\", which no node has", id));
  }
  bool ResolveComponent(const json& j, const std::string& typeName, bool (*)(const Component&),
                        Component*& out) override {
    out = nullptr;
    std::string id;
    int r = ParseRefId(j, id, *this);
    if (r <= 0) return r == 0;
    // Whether the target is a `typeName` is checked when building (it needs live objects).
    if (_d.nodeIds.count(id) || _d.componentIds.count(id)) return true;
    return FailFound(fmt::format("the id of a {} or of its node in this file", typeName),
                     fmt::format("\"#{}\", which nothing has", id));
  }
  bool LoadAsset(std::type_index type, const json& j, std::string& path,
                 std::shared_ptr<void>& out) override {
    return LoadAssetFor(_lib, *this, type, j, path, out);
  }

 private:
  ContentLibrary& _lib;
  const Template::Data& _d;
};

class Parser {
 public:
  Parser(ContentLibrary& lib, Template::Data& d) : _lib(lib), _d(d), _ctx(lib, d) {}
  const std::string& Error() const { return _ctx.Error(); }

  bool Run() {
    const json& doc = _d.doc;
    if (!doc.is_object()) return _ctx.Fail("an object with a \"nodes\" array", doc);
    for (auto it = doc.begin(); it != doc.end(); ++it)
      if (it.key() != "nodes" && it.key().substr(0, 2) != "//") {
        PathScope at(_ctx, it.key());
        return _ctx.FailFound("the key \"nodes\" (or a \"//\" comment)", "\"" + it.key() + "\"");
      }
    if (!doc.contains("nodes"))
      return _ctx.FailFound("an object with a \"nodes\" array", "no \"nodes\" key");
    {
      PathScope at(_ctx, "nodes");
      const json& nodes = doc["nodes"];
      if (!nodes.is_array() || nodes.empty()) return _ctx.Fail("a non-empty array of nodes", nodes);
      _d.roots.resize(nodes.size());
      for (size_t i = 0; i < nodes.size(); ++i) {
        PathScope n(_ctx, i);
        if (!ParseNode(nodes[i], _d.roots[i])) return false;
      }
    }
    // Ids and fields are checked once the whole file is known (references may point forward).
    for (const auto& r : _d.roots)
      if (!CollectIds(r)) return false;
    for (const auto& r : _d.roots)
      if (!ValidateFields(r)) return false;
    return true;
  }

 private:
  bool ReadProps(const json& j, NodeProps& p, bool allowOnlyProps) {
    for (auto it = j.begin(); it != j.end(); ++it) {
      const std::string& k = it.key();
      const json& v = it.value();
      PathScope at(_ctx, k);
      if (k == "name") {
        if (!Codec<std::string>::Read(v, p.name.emplace(), _ctx)) return false;
      } else if (k == "tag") {
        if (!Codec<std::string>::Read(v, p.tag.emplace(), _ctx)) return false;
      } else if (k == "active") {
        if (!Codec<bool>::Read(v, p.active.emplace(), _ctx)) return false;
      } else if (k == "layer") {
        int32_t layer = 0;
        if (!v.is_number_integer() || !Codec<int32_t>::Read(v, layer, _ctx) || layer < 0 ||
            layer > 31)
          return _ctx.Fail("a layer, an integer in [0, 31]", v);
        p.layer = layer;
      } else if (k == "position") {
        if (!Codec<glm::vec3>::Read(v, p.position.emplace(), _ctx)) return false;
      } else if (k == "rotation") {
        if (!Codec<glm::quat>::Read(v, p.rotation.emplace(), _ctx)) return false;
      } else if (k == "scale") {
        if (v.is_number()) {
          float s = 1;
          if (!Codec<float>::Read(v, s, _ctx)) return false;
          p.scale = glm::vec3(s);
        } else if (!Codec<glm::vec3>::Read(v, p.scale.emplace(), _ctx)) {
          return false;
        }
      } else if (allowOnlyProps && k.substr(0, 2) != "//") {
        return _ctx.FailFound(
            "a node property (name, active, tag, layer, position, rotation, scale)",
            "\"" + k + "\"");
      }
    }
    return true;
  }

  bool ReadId(const json& v, std::string& id) {
    if (!v.is_string() || v.get_ref<const std::string&>().empty() ||
        v.get_ref<const std::string&>() == "#")
      return _ctx.Fail("a non-empty id string", v);
    id = v.get<std::string>();
    if (id[0] == '#') id = id.substr(1);
    return true;
  }

  bool ParseNode(const json& j, NodeSpec& s) {
    s.path = _ctx.PathString();
    if (!j.is_object()) return _ctx.Fail("a node object", j);
    bool instance = j.contains("template");
    static const std::set<std::string> KEYS = {"id",         "name",     "active",   "tag",
                                               "layer",      "position", "rotation", "scale",
                                               "components", "children", "template", "overrides"};
    for (auto it = j.begin(); it != j.end(); ++it) {
      if (it.key().substr(0, 2) == "//") continue;
      if (!KEYS.count(it.key()) || (it.key() == "overrides" && !instance)) {
        PathScope at(_ctx, it.key());
        return _ctx.FailFound(
            instance ? "a node key (id, name, active, tag, layer, position, rotation, scale, "
                       "components, children, template, overrides)"
                     : "a node key (id, name, active, tag, layer, position, rotation, scale, "
                       "components, children, template)",
            "\"" + it.key() + "\"");
      }
    }
    if (j.contains("id")) {
      PathScope at(_ctx, "id");
      if (!ReadId(j["id"], s.id)) return false;
    }
    if (!ReadProps(j, s.props, false)) return false;
    if (instance && !ParseInstance(j, s)) return false;
    if (j.contains("components")) {
      PathScope at(_ctx, "components");
      const json& list = j["components"];
      if (!list.is_array()) return _ctx.Fail("an array of components", list);
      s.components.resize(list.size());
      for (size_t i = 0; i < list.size(); ++i) {
        PathScope c(_ctx, i);
        if (!ParseComponent(list[i], s.components[i])) return false;
      }
    }
    if (j.contains("children")) {
      PathScope at(_ctx, "children");
      const json& list = j["children"];
      if (!list.is_array()) return _ctx.Fail("an array of nodes", list);
      s.children.resize(list.size());
      for (size_t i = 0; i < list.size(); ++i) {
        PathScope c(_ctx, i);
        if (!ParseNode(list[i], s.children[i])) return false;
      }
    }
    return true;
  }

  bool ParseComponent(const json& j, ComponentSpec& c) {
    c.path = _ctx.PathString();
    if (!j.is_object()) return _ctx.Fail("a component object with a \"type\"", j);
    c.body = &j;
    if (!j.contains("type"))
      return _ctx.FailFound("a component object with a \"type\"", "no \"type\" key");
    {
      PathScope at(_ctx, "type");
      const json& t = j["type"];
      if (!t.is_string()) return _ctx.Fail("the name of a component type", t);
      c.type = _lib.Types().FindComponent(t.get<std::string>());
      if (!c.type)
        return _ctx.Fail(
            fmt::format("a registered component type ({})", _lib.Types().ComponentNames()), t);
    }
    if (j.contains("id")) {
      PathScope at(_ctx, "id");
      if (!ReadId(j["id"], c.id)) return false;
    }
    if (j.contains("enabled")) {
      PathScope at(_ctx, "enabled");
      if (!Codec<bool>::Read(j["enabled"], c.enabled, _ctx)) return false;
    }
    return true;
  }

  bool ParseInstance(const json& j, NodeSpec& s) {
    {
      PathScope at(_ctx, "template");
      const json& t = j["template"];
      if (!t.is_string()) return _ctx.Fail("the path of a template file", t);
      auto nested = _lib.LoadTemplate(t.get<std::string>());
      if (!nested) {
        _ctx.SetError(fmt::format("{}: {}: cannot use template \"{}\": {}", _d.file,
                                  _ctx.PathString(), t.get<std::string>(), nested.Error()));
        return false;
      }
      if ((*nested)->RootCount() != 1)
        return _ctx.FailFound(
            "a template with exactly one root node",
            fmt::format("\"{}\" with {} roots", t.get<std::string>(), (*nested)->RootCount()));
      s.instanceOf = *nested;
    }
    if (!j.contains("overrides")) return true;
    PathScope at(_ctx, "overrides");
    const json& list = j["overrides"];
    if (!list.is_array()) return _ctx.Fail("an array of overrides", list);
    s.overrides.resize(list.size());
    for (size_t i = 0; i < list.size(); ++i) {
      PathScope o(_ctx, i);
      if (!ParseOverride(list[i], s, s.overrides[i])) return false;
    }
    return true;
  }

  bool ParseOverride(const json& j, const NodeSpec& instance, OverrideSpec& o) {
    constexpr std::string_view SHAPE =
        "an override object {\"node\", \"component\", \"index\", \"set\"}";
    if (!j.is_object()) return _ctx.Fail(SHAPE, j);
    for (auto it = j.begin(); it != j.end(); ++it)
      if (it.key() != "node" && it.key() != "component" && it.key() != "index" &&
          it.key() != "set" && it.key().substr(0, 2) != "//") {
        PathScope at(_ctx, it.key());
        return _ctx.FailFound(SHAPE, "\"" + it.key() + "\"");
      }
    const Template::Data& inner = instance.instanceOf->GetData();
    const NodeSpec* target = &inner.roots[0];
    if (j.contains("node")) {
      PathScope at(_ctx, "node");
      const json& n = j["node"];
      if (!n.is_string())
        return _ctx.Fail("a node path below the instance root, or \"#id\" of that template", n);
      o.node = n.get<std::string>();
      if (!o.node.empty() && o.node[0] == '#') {
        auto it = inner.nodeIds.find(o.node.substr(1));
        target = it == inner.nodeIds.end() ? nullptr : it->second;
      } else {
        target = FindSpecByPath(inner.roots[0], o.node);
      }
      if (!target)
        return _ctx.Fail(
            fmt::format("a node of template \"{}\" (a path below its root, or \"#id\")",
                        inner.file),
            n);
    }
    if (j.contains("component")) {
      PathScope at(_ctx, "component");
      const json& c = j["component"];
      if (!c.is_string()) return _ctx.Fail("the name of a component type", c);
      o.type = _lib.Types().FindComponent(c.get<std::string>());
      if (!o.type)
        return _ctx.Fail(
            fmt::format("a registered component type ({})", _lib.Types().ComponentNames()), c);
    }
    if (j.contains("index")) {
      PathScope at(_ctx, "index");
      if (!o.type)
        return _ctx.FailFound("\"index\" only together with \"component\"", "an index without one");
      const json& ix = j["index"];
      if (!ix.is_number_integer() || ix.get<int64_t>() < 0 || ix.get<int64_t>() > 1000)
        return _ctx.Fail("a component index, an integer >= 0", ix);
      o.index = ix.get<int>();
    }
    if (o.type) {
      std::vector<const ComponentType*> types;
      ComponentsOf(*target, types);
      int count = static_cast<int>(std::count(types.begin(), types.end(), o.type));
      if (count <= o.index)
        return _ctx.FailFound(
            fmt::format("a node with a {} component (number {})", o.type->name, o.index),
            fmt::format("\"{}\" with {} of them", EffectiveName(*target), count));
    }
    if (!j.contains("set")) return _ctx.FailFound(SHAPE, "no \"set\" object");
    PathScope at(_ctx, "set");
    o.path = _ctx.PathString();
    o.set = &j["set"];
    if (!o.set->is_object()) return _ctx.Fail("an object of the values to set", *o.set);
    if (!o.type) return ReadProps(*o.set, o.props, true);
    return true;  // component fields: validated once every id of the file is known
  }

  bool AddId(const std::string& id, const std::string& path) {
    if (_d.nodeIds.count(id) || _d.componentIds.count(id)) {
      _ctx.SetBasePath(path);
      PathScope at(_ctx, "id");
      bool r =
          _ctx.FailFound("an id used once in the file", fmt::format("\"{}\" a second time", id));
      _ctx.SetBasePath("");
      return r;
    }
    return true;
  }

  bool CollectIds(const NodeSpec& s) {
    if (!s.id.empty()) {
      if (!AddId(s.id, s.path)) return false;
      _d.nodeIds[s.id] = &s;
    }
    for (const auto& c : s.components)
      if (!c.id.empty()) {
        if (!AddId(c.id, c.path)) return false;
        _d.componentIds[c.id] = &c;
      }
    for (const auto& c : s.children)
      if (!CollectIds(c)) return false;
    return true;
  }

  bool ValidateFields(const NodeSpec& s) {
    for (const auto& c : s.components) {
      _ctx.SetBasePath(c.path);
      if (!content_detail::ReadFieldsOf(*c.type, c.type->name, nullptr, *c.body, _ctx, true))
        return false;
    }
    for (const auto& o : s.overrides)
      if (o.type) {
        _ctx.SetBasePath(o.path);
        if (!content_detail::ReadFieldsOf(*o.type, o.type->name, nullptr, *o.set, _ctx, false))
          return false;
      }
    _ctx.SetBasePath("");
    for (const auto& c : s.children)
      if (!ValidateFields(c)) return false;
    return true;
  }

  ContentLibrary& _lib;
  Template::Data& _d;
  ValidateContext _ctx;
};

// Building: every node and component first (inactive), then every field, then activation.
class Builder {
 public:
  Builder(ContentLibrary& lib, Scene& scene) : _lib(lib), _scene(scene) {}

  struct Scope {
    const Template::Data* d;
    std::unordered_map<const NodeSpec*, Node*> nodes;
    std::unordered_map<const ComponentSpec*, Component*> comps;
  };

  Expected<std::vector<Node*>> Build(const Template& tpl, Node* parent) {
    try {
      Scope& scope = NewScope(&tpl.GetData());
      for (const auto& root : tpl.GetData().roots)
        if (!BuildNode(root, scope, parent, true)) return Rollback();
      for (const auto& a : _assigns) {
        BuildContext ctx(_lib, *a.scope);
        ctx.SetBasePath(a.path);
        if (!content_detail::ReadFieldsOf(*a.type, a.type->name, a.type->self(a.target), *a.body,
                                          ctx, a.component)) {
          _error = ctx.Error();
          return Rollback();
        }
      }
    } catch (const std::exception& e) {
      // A component constructor or setter that throws: still nothing half-built stays.
      _error = fmt::format("{}: could not be built: {}", tpl.File(), e.what());
      return Rollback();
    }
    std::vector<Node*> roots;
    for (auto& [node, active] : _tops) roots.push_back(node);
    for (auto& [node, active] : _tops) node->SetActive(active);
    return roots;
  }

 private:
  class BuildContext final : public ReadContext {
   public:
    BuildContext(ContentLibrary& lib, Scope& scope)
        : ReadContext(lib.Types(), scope.d->file), _lib(lib), _scope(scope) {}

    bool ResolveNode(const json& j, Node*& out) override {
      out = nullptr;
      std::string id;
      int r = ParseRefId(j, id, *this);
      if (r <= 0) return r == 0;
      auto it = _scope.d->nodeIds.find(id);
      if (it == _scope.d->nodeIds.end())
        return FailFound("the id of a node in this file", fmt::format("\"#{}\"", id));
      out = _scope.nodes.at(it->second);
      return true;
    }
    bool ResolveComponent(const json& j, const std::string& typeName, bool (*isA)(const Component&),
                          Component*& out) override {
      out = nullptr;
      std::string id;
      int r = ParseRefId(j, id, *this);
      if (r <= 0) return r == 0;
      if (auto it = _scope.d->componentIds.find(id); it != _scope.d->componentIds.end()) {
        Component* c = _scope.comps.at(it->second);
        if (!isA(*c))
          return FailFound(fmt::format("a reference to a {}", typeName),
                           fmt::format("\"#{}\", a {}", id, it->second->type->name));
        out = c;
        return true;
      }
      auto it = _scope.d->nodeIds.find(id);
      if (it == _scope.d->nodeIds.end())
        return FailFound(fmt::format("the id of a {} or of its node", typeName),
                         fmt::format("\"#{}\"", id));
      Node* n = _scope.nodes.at(it->second);
      for (const auto& c : n->Components())
        if (isA(*c)) {
          out = c.get();
          return true;
        }
      return FailFound(fmt::format("a node with a {}", typeName),
                       fmt::format("\"#{}\" without one", id));
    }
    bool LoadAsset(std::type_index type, const json& j, std::string& path,
                   std::shared_ptr<void>& out) override {
      return LoadAssetFor(_lib, *this, type, j, path, out);
    }

   private:
    ContentLibrary& _lib;
    Scope& _scope;
  };

  struct Assign {
    Scope* scope;
    Component* target;
    const ComponentType* type;
    const json* body;
    bool component;  // a component object (reserved keys beside the fields) or an override's "set"
    std::string path;
  };

  Scope& NewScope(const Template::Data* d) {
    _scopes.push_back(std::make_unique<Scope>());
    _scopes.back()->d = d;
    return *_scopes.back();
  }

  Unexpected Rollback() {
    // Nothing has run yet (all of it was inactive), so destroying it leaves no trace.
    for (auto it = _tops.rbegin(); it != _tops.rend(); ++it) _scene.DestroyImmediate(*it->first);
    _tops.clear();
    return Unexpected{_error};
  }

  void SetActive(Node& n, bool active) {
    for (auto& [node, a] : _tops)
      if (node == &n) {
        a = active;
        return;
      }
    n.SetActive(active);
  }

  void ApplyProps(Node& n, const NodeProps& p) {
    if (p.name) n.SetName(*p.name);
    if (p.tag) n.SetTag(*p.tag);
    if (p.layer) n.SetLayer(*p.layer);
    if (p.position) n.SetLocalPosition(*p.position);
    if (p.rotation) n.SetLocalRotation(*p.rotation);
    if (p.scale) n.SetLocalScale(*p.scale);
    if (p.active) SetActive(n, *p.active);
  }

  Node* BuildNode(const NodeSpec& s, Scope& scope, Node* parent, bool top) {
    Node* n = nullptr;
    if (s.instanceOf) {
      const Template::Data& d = s.instanceOf->GetData();
      Scope& inner = NewScope(&d);
      n = BuildNode(d.roots[0], inner, parent, top);
      if (!n) return nullptr;
      ApplyProps(*n, s.props);
      for (const auto& o : s.overrides)
        if (!ApplyOverride(o, *n, inner, scope)) return nullptr;
    } else {
      n = &_scene.CreateNode(s.props.name.value_or("Node"), parent);
      if (top) {
        n->SetActive(false);  // before anything is on it: no callback runs until the end
        _tops.emplace_back(n, true);
      }
      ApplyProps(*n, s.props);
    }
    scope.nodes[&s] = n;
    for (const auto& c : s.components) {
      Component& comp = n->AddComponent(c.type->make());
      if (!c.enabled) comp.SetEnabled(false);
      scope.comps[&c] = &comp;
      _assigns.push_back({&scope, &comp, c.type, c.body, true, c.path});
    }
    for (const auto& child : s.children)
      if (!BuildNode(child, scope, n, false)) return nullptr;
    return n;
  }

  bool ApplyOverride(const OverrideSpec& o, Node& root, Scope& inner, Scope& outer) {
    Node* target = &root;
    if (!o.node.empty()) {
      if (o.node[0] == '#') {
        target = inner.nodes.at(inner.d->nodeIds.at(o.node.substr(1)));
      } else {
        target = root.Find(o.node);
      }
    }
    if (!target) {
      _error = fmt::format(
          "{}: {}: expected a node at \"{}\" of the instance, found none (renamed by an earlier "
          "override?)",
          outer.d->file, o.path, o.node);
      return false;
    }
    if (!o.type) {
      ApplyProps(*target, o.props);
      return true;
    }
    int seen = 0;
    for (const auto& c : target->Components())
      if (std::type_index(typeid(*c)) == o.type->type && seen++ == o.index) {
        _assigns.push_back({&outer, c.get(), o.type, o.set, false, o.path});
        return true;
      }
    _error = fmt::format("{}: {}: expected a {} on \"{}\", found none", outer.d->file, o.path,
                         o.type->name, target->Name());
    return false;
  }

  ContentLibrary& _lib;
  Scene& _scene;
  std::vector<std::unique_ptr<Scope>> _scopes;
  std::vector<Assign> _assigns;
  std::vector<std::pair<Node*, bool>> _tops;  // built roots and the active state they end with
  std::string _error;
};

std::string ParseErrorMessage(std::string_view text, const std::string& file,
                              const json::parse_error& e) {
  size_t end = std::min<size_t>(e.byte > 0 ? e.byte - 1 : 0, text.size());
  int line = 1, column = 1;
  for (size_t i = 0; i < end; ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  std::string what = e.what();
  // nlohmann's text: "[json.exception.parse_error.101] parse error at line 1, column 5: <reason>"
  if (size_t c = what.find("column "); c != std::string::npos) {
    if (size_t colon = what.find(": ", c); colon != std::string::npos)
      what = what.substr(colon + 2);
  } else if (size_t b = what.find("] "); b != std::string::npos) {
    what = what.substr(b + 2);
  }
  return fmt::format("{}:{}:{}: expected valid JSON, found a syntax error ({})", file, line, column,
                     what);
}

}  // namespace

Expected<std::shared_ptr<const Template>> ContentLibrary::Impl::Parse(ContentLibrary& lib,
                                                                      std::string_view text,
                                                                      std::string file) {
  auto data = std::make_unique<Template::Data>();
  data->file = std::move(file);
  try {
    data->doc = json::parse(text.begin(), text.end());
  } catch (const json::parse_error& e) {
    return Unexpected{ParseErrorMessage(text, data->file, e)};
  }
  Parser parser(lib, *data);
  if (!parser.Run()) return Unexpected{parser.Error()};
  return std::shared_ptr<const Template>(std::make_shared<Template>(std::move(data)));
}

// ---- ContentLibrary ----

ContentLibrary::ContentLibrary(fs::path root)
    : _root(std::move(root)), _impl(std::make_unique<Impl>()) {}
ContentLibrary::~ContentLibrary() = default;

void ContentLibrary::ClearCache() {
  _impl->templates.clear();
  _impl->assets.clear();
}

std::string ContentLibrary::NormalisePath(std::string_view path) {
  return fs::path(std::string(path)).lexically_normal().generic_string();
}

Expected<fs::path> ContentLibrary::ResolvePath(std::string_view path) const {
  std::string p(path);
  if (p.empty()) return Unexpected{"expected a path inside the content root, found an empty path"};
  if (p[0] == '/' || p.find('\\') != std::string::npos || p.find(':') != std::string::npos)
    return Unexpected{fmt::format(
        "expected a relative path inside the content root with '/' separators, found \"{}\"", p)};
  fs::path norm = fs::path(p).lexically_normal();
  if (norm.empty() || *norm.begin() == ".." || norm == ".")
    return Unexpected{
        fmt::format("expected a path inside the content root, found \"{}\", which leaves it", p)};
  fs::path full = _root / norm;
  // A symbolic link inside the root must not lead out of it either. Only the components below
  // the root matter (the root may itself be a link), one lstat each; the whole path is resolved
  // only when one of them is a link. Nothing exists below a missing component.
  std::error_code ec;
  fs::path at = _root;
  for (const auto& part : norm) {
    at /= part;
    fs::file_status st = fs::symlink_status(at, ec);
    if (ec || !fs::exists(st)) break;
    if (!fs::is_symlink(st)) continue;
    fs::path canonFull = fs::weakly_canonical(full, ec);
    if (ec) break;
    const fs::path& canonRoot = _impl->ResolvedRoot(_root);
    auto [r, f] =
        std::mismatch(canonRoot.begin(), canonRoot.end(), canonFull.begin(), canonFull.end());
    if (r != canonRoot.end())
      return Unexpected{fmt::format(
          "expected a path inside the content root, found \"{}\", which leads out of it", p)};
    break;
  }
  return full;
}

Expected<std::shared_ptr<const Template>> ContentLibrary::LoadTemplate(std::string_view path) {
  // Only resolved paths are ever cached, so a hit needs no new check.
  std::string key = NormalisePath(path);
  if (auto it = _impl->templates.find(key); it != _impl->templates.end()) return it->second;
  auto file = ResolvePath(path);
  if (!file) return Unexpected{file.Error()};
  auto& stack = _impl->loading;
  if (std::find(stack.begin(), stack.end(), key) != stack.end()) {
    std::string chain;
    for (auto it = std::find(stack.begin(), stack.end(), key); it != stack.end(); ++it)
      chain += *it + " -> ";
    return Unexpected{
        fmt::format("{}: expected a template that does not contain itself, found the cycle {}{}",
                    key, chain, key)};
  }
  std::ifstream in(*file, std::ios::binary);
  std::error_code ec;
  if (!in || fs::is_directory(*file, ec))
    return Unexpected{
        fmt::format("{}: expected a readable file, found {}", key,
                    fs::exists(*file, ec) ? "one that cannot be read" : "no such file")};
  std::stringstream text;
  text << in.rdbuf();
  stack.push_back(key);
  Expected<std::shared_ptr<const Template>> r = Unexpected{""};
  try {
    r = _impl->Parse(*this, text.str(), key);
  } catch (const std::exception& e) {
    r = Unexpected{fmt::format("{}: could not be loaded: {}", key, e.what())};
  }
  stack.pop_back();
  if (r) _impl->templates[key] = *r;
  return r;
}

Expected<std::shared_ptr<const Template>> ContentLibrary::ParseTemplate(
    std::string_view text, std::string_view pseudoFile) {
  try {
    return _impl->Parse(*this, text, std::string(pseudoFile));
  } catch (const std::exception& e) {
    return Unexpected{fmt::format("{}: could not be loaded: {}", pseudoFile, e.what())};
  }
}

Expected<std::shared_ptr<void>> ContentLibrary::LoadAsset(std::type_index type,
                                                          std::string_view path) {
  const AssetKind* kind = _types.FindAssetKind(type);
  if (!kind) return Unexpected{"no loader is registered for this asset kind"};
  std::string key = NormalisePath(path);
  auto cacheKey = std::make_pair(type, key);
  if (auto it = _impl->assets.find(cacheKey); it != _impl->assets.end()) return it->second;
  auto file = ResolvePath(path);
  if (!file) return Unexpected{file.Error()};
  Expected<std::shared_ptr<void>> r = Unexpected{""};
  try {
    r = kind->load(AssetRequest{key, *file, *this});
  } catch (const std::exception& e) {
    r = Unexpected{e.what()};
  }
  if (r) _impl->assets[cacheKey] = *r;
  return r;
}

Expected<std::vector<Node*>> ContentLibrary::InstantiateAll(const Template& tpl, Scene& scene,
                                                            Node* parent) {
  assert(!parent || &parent->GetScene() == &scene);
  Builder b(*this, scene);
  return b.Build(tpl, parent);
}

Expected<Node&> ContentLibrary::Instantiate(const Template& tpl, Scene& scene, Node* parent) {
  if (tpl.RootCount() != 1)
    return Unexpected{
        fmt::format("{}: /nodes: expected exactly one root node to instantiate, found {}",
                    tpl.File(), tpl.RootCount())};
  auto r = InstantiateAll(tpl, scene, parent);
  if (!r) return Unexpected{r.Error()};
  return *r->front();
}

Expected<Node&> ContentLibrary::Instantiate(const Template& tpl, Node* parent) {
  if (parent) return Instantiate(tpl, parent->GetScene(), parent);
  if (!Engine::HasCurrent())
    return Unexpected{fmt::format("{}: no engine is running to instantiate into", tpl.File())};
  return Instantiate(tpl, Engine::Current().GetScene(), nullptr);
}

Expected<void> ContentLibrary::LoadScene(std::string_view path, Scene& scene) {
  auto t = LoadTemplate(path);
  if (!t) return Unexpected{t.Error()};
  auto r = InstantiateAll(**t, scene);
  if (!r) return Unexpected{r.Error()};
  return {};
}

Expected<void> ContentLibrary::LoadSceneFromString(std::string_view text,
                                                   std::string_view pseudoFile, Scene& scene) {
  auto t = ParseTemplate(text, pseudoFile);
  if (!t) return Unexpected{t.Error()};
  auto r = InstantiateAll(**t, scene);
  if (!r) return Unexpected{r.Error()};
  return {};
}

Expected<Node&> ContentLibrary::InstantiateFromString(std::string_view text,
                                                      std::string_view pseudoFile, Scene& scene,
                                                      Node* parent) {
  auto t = ParseTemplate(text, pseudoFile);
  if (!t) return Unexpected{t.Error()};
  return Instantiate(**t, scene, parent);
}

}  // namespace engine
