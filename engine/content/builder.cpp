// Building nodes from parsed content: every node and component first (inactive), then every
// field, then activation; a failure destroys what was built.
#include <fmt/format.h>

#include <algorithm>
#include <cassert>

#include "engine/content/json_util.h"
#include "engine/content/loader_detail.h"
#include "engine/core/engine.h"

namespace engine {

using content_detail::Describe;
using nlohmann::json;

namespace {

using namespace content_detail;

// Building: every node and component first (inactive), then every field, then activation.
class Builder {
 public:
  Builder(ContentLibrary& lib, Scene& scene) : _lib(lib), _scene(scene) {}

  // What one instance of a file built, indexed as the parsed file numbers its nodes and components.
  struct Scope {
    const Template::Data* d;
    std::vector<Node*> nodes;
    std::vector<Component*> comps;
  };

  Expected<std::vector<Node*>> Build(const Template& tpl, Node* parent) {
    try {
      Scope& scope = NewScope(&tpl.GetData());
      for (const auto& root : tpl.GetData().roots)
        if (!BuildNode(root, scope, parent, true)) return Rollback();
      // One context for every assignment, pointed at each one's file: its strings keep their
      // room, so an assignment costs no bookkeeping allocations.
      BuildContext ctx(_lib, *_scopes.front());
      for (const auto& a : _assigns) {
        ctx.Use(*a.scope);
        ctx.SetBasePath(*a.path);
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
        : ReadContext(lib.Types(), scope.d->file), _lib(lib), _scope(&scope) {}
    void Use(Scope& scope) {
      if (_scope->d != scope.d) SetFile(scope.d->file);
      _scope = &scope;
    }

    bool ResolveNode(const json& j, Node*& out) override {
      out = nullptr;
      std::string id;
      int r = ParseRefId(j, id, *this);
      if (r <= 0) return r == 0;
      auto it = _scope->d->nodeIds.find(id);
      if (it == _scope->d->nodeIds.end())
        return FailFound("the id of a node in this file", fmt::format("\"#{}\"", id));
      out = _scope->nodes.at(it->second->index);
      return true;
    }
    bool ResolveComponent(const json& j, const std::string& typeName, bool (*isA)(const Component&),
                          Component*& out) override {
      out = nullptr;
      std::string id;
      int r = ParseRefId(j, id, *this);
      if (r <= 0) return r == 0;
      if (auto it = _scope->d->componentIds.find(id); it != _scope->d->componentIds.end()) {
        Component* c = _scope->comps.at(it->second->index);
        if (!isA(*c))
          return FailFound(fmt::format("a reference to a {}", typeName),
                           fmt::format("\"#{}\", a {}", id, it->second->type->name));
        out = c;
        return true;
      }
      auto it = _scope->d->nodeIds.find(id);
      if (it == _scope->d->nodeIds.end())
        return FailFound(fmt::format("the id of a {} or of its node", typeName),
                         fmt::format("\"#{}\"", id));
      Node* n = _scope->nodes.at(it->second->index);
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
    Scope* _scope;
  };

  struct Assign {
    Scope* scope;
    Component* target;
    const ComponentType* type;
    const json* body;
    bool component;  // a component object (reserved keys beside the fields) or an override's "set"
    const std::string* path;  // in the template's data, which outlives the build
  };

  Scope& NewScope(const Template::Data* d) {
    _scopes.push_back(std::make_unique<Scope>());
    _scopes.back()->d = d;
    _scopes.back()->nodes.resize(d->nodeCount);
    _scopes.back()->comps.resize(d->componentCount);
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
    scope.nodes.at(s.index) = n;
    for (const auto& c : s.components) {
      Component& comp = n->AddComponent(c.type->make());
      if (!c.enabled) comp.SetEnabled(false);
      scope.comps.at(c.index) = &comp;
      _assigns.push_back({&scope, &comp, c.type, c.body, true, &c.path});
    }
    for (const auto& child : s.children)
      if (!BuildNode(child, scope, n, false)) return nullptr;
    return n;
  }

  bool ApplyOverride(const OverrideSpec& o, Node& root, Scope& inner, Scope& outer) {
    Node* target = &root;
    if (!o.node.empty()) {
      if (o.node[0] == '#') {
        target = inner.nodes.at(inner.d->nodeIds.at(o.node.substr(1))->index);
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
      if (const Component& component = *c;
          std::type_index(typeid(component)) == o.type->type && seen++ == o.index) {
        _assigns.push_back({&outer, c.get(), o.type, o.set, false, &o.path});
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

}  // namespace

Expected<std::vector<Node*>> content_detail::BuildTemplate(ContentLibrary& lib, Scene& scene,
                                                           const Template& tpl, Node* parent) {
  Builder b(lib, scene);
  return b.Build(tpl, parent);
}

}  // namespace engine
