// Building nodes from parsed content: every node and component first (inactive), then every
// field, then activation; a failure destroys what was built.
#include <fmt/format.h>

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <deque>
#include <stdexcept>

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

  // What one instance of a file built, indexed as the parsed file numbers its nodes and
  // components: its part of the build's node and component lists, which start at the bases. A
  // level instances templates hundreds of times; lists of their own were three allocations each.
  struct Scope {
    const Template::Data* d;
    size_t nodeBase, compBase;
  };

  // The stages, in order. BuildNodes and AssignFields return false once the build has failed
  // (and been rolled back; Error() says why).
  bool BuildNodes(const Template& tpl, Node* parent) {
    try {
      Scope& scope = NewScope(&tpl.GetData());
      for (const auto& root : tpl.GetData().roots)
        if (!BuildNode(root, scope, parent, true)) return Rollback();
      for (auto& [node, active] : _tops) _topRefs.emplace_back(node);
      // One context for every assignment, pointed at each one's file: its strings keep their
      // room, so an assignment costs no bookkeeping allocations.
      _ctx = std::make_unique<BuildContext>(*this, _scopes.front());
    } catch (const std::exception& e) {
      return Thrown(tpl, e);
    }
    return true;
  }

  // Assigns up to `count` more fields.
  bool AssignFields(const Template& tpl, size_t count) {
    try {
      const size_t end = std::min(_assigns.size(), _nextAssign + std::min(count, _assigns.size()));
      for (; _nextAssign < end; ++_nextAssign) {
        const Assign& a = _assigns[_nextAssign];
        _ctx->Use(*a.scope);
        _ctx->SetBasePath(*a.path);
        if (!content_detail::ReadFieldsOf(*a.type, a.type->name, a.type->self(a.target), *a.body,
                                          *_ctx, a.component)) {
          _error = _ctx->Error();
          return Rollback();
        }
      }
    } catch (const std::exception& e) {
      // A component constructor or setter that throws: still nothing half-built stays.
      return Thrown(tpl, e);
    }
    return true;
  }
  bool FieldsDone() const { return _nextAssign == _assigns.size(); }

  std::vector<Node*> Activate() {
    std::vector<Node*> roots;
    for (auto& [node, active] : _tops) roots.push_back(node);
    for (auto& [node, active] : _tops) node->SetActive(active);
    _tops.clear();
    _topRefs.clear();
    return roots;
  }

  // Whether every built root is still there (a staged build spans frames, and a scene torn down
  // meanwhile takes its nodes with it).
  bool RootsAlive() const {
    for (const auto& r : _topRefs)
      if (!r.Get() || r.Get()->IsDestroyed()) return false;
    return true;
  }
  const Node* FirstRoot() const { return _tops.empty() ? nullptr : _tops.front().first; }
  const std::string& Error() const { return _error; }
  void Fail(std::string error) {
    _error = std::move(error);
    _tops.clear();
    _topRefs.clear();
  }

  // Destroys an unfinished build at the end of the frame (safe inside callbacks).
  void Abandon() {
    for (const auto& r : _topRefs)
      if (Node* n = r.Get(); n && !n->IsDestroyed()) _scene.Destroy(*n);
    _tops.clear();
    _topRefs.clear();
  }

  Expected<std::vector<Node*>> Build(const Template& tpl, Node* parent) {
    if (!BuildNodes(tpl, parent) || !AssignFields(tpl, SIZE_MAX)) return Unexpected{_error};
    return Activate();
  }

 private:
  class BuildContext final : public ReadContext {
   public:
    // The builder outlives its context, and its lists no longer grow once fields are assigned.
    BuildContext(Builder& builder, Scope& scope)
        : ReadContext(builder._lib.Types(), scope.d->file),
          _lib(builder._lib),
          _builder(builder),
          _scope(&scope) {}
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
      out = _builder.NodeIn(*_scope, it->second->index);
      return true;
    }
    bool ResolveComponent(const json& j, std::string (*typeName)(const TypeRegistry&),
                          bool (*isA)(const Component&), Component*& out) override {
      out = nullptr;
      std::string id;
      int r = ParseRefId(j, id, *this);
      if (r <= 0) return r == 0;
      if (auto it = _scope->d->componentIds.find(id); it != _scope->d->componentIds.end()) {
        Component* c = _builder.ComponentIn(*_scope, it->second->index);
        if (!isA(*c))
          return FailFound(fmt::format("a reference to a {}", typeName(Types())),
                           fmt::format("\"#{}\", a {}", id, it->second->type->name));
        out = c;
        return true;
      }
      auto it = _scope->d->nodeIds.find(id);
      if (it == _scope->d->nodeIds.end())
        return FailFound(fmt::format("the id of a {} or of its node", typeName(Types())),
                         fmt::format("\"#{}\"", id));
      Node* n = _builder.NodeIn(*_scope, it->second->index);
      for (const auto& c : n->Components())
        if (isA(*c)) {
          out = c.get();
          return true;
        }
      return FailFound(fmt::format("a node with a {}", typeName(Types())),
                       fmt::format("\"#{}\" without one", id));
    }
    bool LoadAsset(std::type_index type, const json& j, std::string& path,
                   std::shared_ptr<void>& out) override {
      return LoadAssetFor(_lib, *this, type, j, path, out);
    }

   private:
    ContentLibrary& _lib;
    Builder& _builder;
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
    _scopes.push_back({d, _nodes.size(), _comps.size()});
    _nodes.resize(_nodes.size() + d->nodeCount);
    _comps.resize(_comps.size() + d->componentCount);
    return _scopes.back();
  }
  Node*& NodeIn(const Scope& scope, size_t index) {
    if (index >= scope.d->nodeCount) throw std::out_of_range("a node index outside its file");
    return _nodes[scope.nodeBase + index];
  }
  Component*& ComponentIn(const Scope& scope, size_t index) {
    if (index >= scope.d->componentCount)
      throw std::out_of_range("a component index outside its file");
    return _comps[scope.compBase + index];
  }

  bool Rollback() {
    // Nothing has run yet (all of it was inactive), so destroying it leaves no trace.
    for (auto it = _tops.rbegin(); it != _tops.rend(); ++it) _scene.DestroyImmediate(*it->first);
    _tops.clear();
    _topRefs.clear();
    return false;
  }
  bool Thrown(const Template& tpl, const std::exception& e) {
    _error = fmt::format("{}: could not be built: {}", tpl.File(), e.what());
    return Rollback();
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
    NodeIn(scope, s.index) = n;
    for (const auto& c : s.components) {
      Component& comp = n->AddComponent(c.type->make());
      if (!c.enabled) comp.SetEnabled(false);
      ComponentIn(scope, c.index) = &comp;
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
        target = NodeIn(inner, inner.d->nodeIds.at(o.node.substr(1))->index);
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
  std::deque<Scope> _scopes;  // a deque: the assignments keep pointers to scopes
  std::vector<Node*> _nodes;
  std::vector<Component*> _comps;
  std::vector<Assign> _assigns;
  std::vector<std::pair<Node*, bool>> _tops;  // built roots and the active state they end with
  std::vector<Ref<Node>> _topRefs;
  std::unique_ptr<BuildContext> _ctx;
  size_t _nextAssign = 0;
  std::string _error;
};

}  // namespace

Expected<std::vector<Node*>> content_detail::BuildTemplate(ContentLibrary& lib, Scene& scene,
                                                           const Template& tpl, Node* parent) {
  Builder b(lib, scene);
  return b.Build(tpl, parent);
}

struct StagedInstantiation::Impl {
  Impl(ContentLibrary& lib, std::shared_ptr<const Template> t, Scene& scene, Node* p)
      : tpl(std::move(t)), parent(p), builder(lib, scene) {}
  enum class Stage { Nodes, Fields, Ready, Failed, Finished };
  std::shared_ptr<const Template> tpl;  // the build points into its data
  Node* parent;
  Builder builder;
  Stage stage = Stage::Nodes;

  // The next slice: the nodes, or up to `count` fields. False once nothing is left but the
  // activation, or the build has failed.
  bool Advance(size_t count) {
    if (stage == Stage::Nodes) {
      if (tpl->RootCount() != 1) {
        builder.Fail(
            fmt::format("{}: /nodes: expected exactly one root node to instantiate, found {}",
                        tpl->File(), tpl->RootCount()));
        stage = Stage::Failed;
      } else {
        stage = builder.BuildNodes(*tpl, parent) ? Stage::Fields : Stage::Failed;
      }
    } else if (stage == Stage::Fields) {
      if (!builder.RootsAlive()) {
        builder.Fail(fmt::format("{}: the nodes being built were destroyed", tpl->File()));
        stage = Stage::Failed;
      } else if (!builder.AssignFields(*tpl, std::max<size_t>(count, 1))) {
        stage = Stage::Failed;
      } else if (builder.FieldsDone()) {
        stage = Stage::Ready;
      }
    }
    return stage == Stage::Fields;
  }
};

StagedInstantiation::StagedInstantiation(ContentLibrary& library,
                                         std::shared_ptr<const Template> tpl, Scene& scene,
                                         Node* parent)
    : _impl(std::make_unique<Impl>(library, std::move(tpl), scene, parent)) {
  assert(!parent || &parent->GetScene() == &scene);
}

StagedInstantiation::~StagedInstantiation() {
  if (_impl->stage == Impl::Stage::Fields || _impl->stage == Impl::Stage::Ready)
    _impl->builder.Abandon();
}

bool StagedInstantiation::Step(size_t fieldAssignments) {
  return !_impl->Advance(fieldAssignments);
}

Expected<Node&> StagedInstantiation::Finish() {
  while (_impl->Advance(SIZE_MAX)) {
  }
  if (_impl->stage == Impl::Stage::Ready && !_impl->builder.RootsAlive()) {
    _impl->builder.Fail(
        fmt::format("{}: the nodes being built were destroyed", _impl->tpl->File()));
    _impl->stage = Impl::Stage::Failed;
  }
  if (_impl->stage == Impl::Stage::Finished)
    return Unexpected{fmt::format("{}: this build was already finished", _impl->tpl->File())};
  if (_impl->stage != Impl::Stage::Ready) return Unexpected{_impl->builder.Error()};
  _impl->stage = Impl::Stage::Finished;
  return *_impl->builder.Activate().front();
}

const Node* StagedInstantiation::Building() const {
  const bool building = _impl->stage == Impl::Stage::Fields || _impl->stage == Impl::Stage::Ready;
  return building ? _impl->builder.FirstRoot() : nullptr;
}

}  // namespace engine
