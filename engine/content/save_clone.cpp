// Saving live nodes to the file format, and cloning them, through the same field descriptions.
#include <fmt/format.h>

#include <cctype>
#include <unordered_map>
#include <unordered_set>

#include "engine/content/content.h"
#include "engine/content/json_util.h"

namespace engine {

using nlohmann::json;

namespace {

// Builds the path from the topmost ancestor down, for messages: a node "Hand" under "Arm" under
// "Body" gives "Body/Arm/Hand". A node without a parent gives its bare name.
std::string NodePath(const Node& n) {
  return n.Parent() ? NodePath(*n.Parent()) + "/" + n.Name() : n.Name();
}

// Every live (not destroy-pending) node of a subtree, and whether each component type is known.
bool CheckRegistered(const TypeRegistry& types, const Node& n, std::string& error) {
  for (const auto& c : n.Components()) {
    if (c->IsDestroyed()) continue;
    const Component& component = *c;  // typeid of a plain reference: no side effect to warn of
    if (!types.FindComponent(typeid(component))) {
      error = fmt::format(
          "node \"{}\": expected components of registered types only, found a {} (register it "
          "with TypeRegistry::AddComponent)",
          NodePath(n), content_detail::ComponentTypeName(types, typeid(component)));
      return false;
    }
  }
  for (const auto& child : n.Children())
    if (!child->IsDestroyed() && !CheckRegistered(types, *child, error)) return false;
  return true;
}

// Call order matters: Collect every root, then WriteNode, then look at Error, and AddIds last.
// With all nodes collected beforehand, a reference can be judged inside or outside even when its
// target is written later.
class SaveContext final : public WriteContext {
 public:
  explicit SaveContext(const TypeRegistry& types) : WriteContext(types) {}

  void Collect(const Node& n) {
    _inside.insert(&n);
    for (const auto& c : n.Components()) _insideComponents.insert(c.get());
    for (const auto& child : n.Children()) Collect(*child);
  }

  json NodeRef(const Node* node) override {
    if (!node) return nullptr;
    if (!_inside.count(node)) return Outside(fmt::format("node \"{}\"", NodePath(*node)));
    return "#" + IdOf(node, node->Name());
  }
  json ComponentRef(const Component* c) override {
    if (!c) return nullptr;
    if (!_insideComponents.count(c))
      return Outside(fmt::format("{} on \"{}\"",
                                 content_detail::ComponentTypeName(Types(), typeid(*c)),
                                 NodePath(c->GetNode())));
    // A BoxCollider on the node "Door" asks for the id "Door.BoxCollider"; IdOf may still alter it
    // to keep ids unique.
    return "#" + IdOf(c, c->GetNode().Name() + "." +
                             content_detail::ComponentTypeName(Types(), typeid(*c)));
  }

  // `pointer` is the JSON pointer this object will have in the finished document, "" when it is
  // the document itself. It must match where the caller puts the result, since AddIds finds the
  // object through it.
  json WriteNode(const Node& n, const std::string& pointer) {
    json j = json::object();
    j["name"] = n.Name();
    j["active"] = n.ActiveSelf();
    j["tag"] = n.Tag();
    j["layer"] = n.Layer();
    const glm::vec3& p = n.LocalPosition();
    const glm::vec3& s = n.LocalScale();
    j["position"] = {content_detail::CleanFloat(p.x), content_detail::CleanFloat(p.y),
                     content_detail::CleanFloat(p.z)};
    j["rotation"] = content_detail::WriteEuler(n.LocalRotation());
    j["scale"] = {content_detail::CleanFloat(s.x), content_detail::CleanFloat(s.y),
                  content_detail::CleanFloat(s.z)};
    _pointers[&n] = pointer;
    json comps = json::array();
    for (const auto& c : n.Components()) {
      if (c->IsDestroyed()) continue;
      const Component& component = *c;
      const ComponentType* t = Types().FindComponent(typeid(component));
      // `self` turns the Component pointer into one of the registered type before it becomes
      // void*; the field functions cast it straight back to that type.
      json cj = content_detail::WriteFields(*t, t->self(c.get()), *this);
      cj["type"] = t->name;
      if (!c->Enabled()) cj["enabled"] = false;
      // The index counts components written so far, not those on the node: if the second of three
      // is destroyed, the third gets "/components/1". It has to be taken before the push_back
      // below.
      _pointers[c.get()] = pointer + "/components/" + std::to_string(comps.size());
      comps.push_back(std::move(cj));
    }
    if (!comps.empty()) j["components"] = std::move(comps);
    json kids = json::array();
    for (const auto& child : n.Children()) {
      if (child->IsDestroyed()) continue;
      kids.push_back(WriteNode(*child, pointer + "/children/" + std::to_string(kids.size())));
    }
    if (!kids.empty()) j["children"] = std::move(kids);
    return j;
  }

  // Ids only on what something refers to, added once the tree is written.
  void AddIds(json& root) {
    // An object may be written before the first reference to it is met, so its id cannot be set
    // while writing. Pointers are kept as text because the JSON values are moved into their
    // parents after being written.
    for (const auto& [object, id] : _ids) root[json::json_pointer(_pointers.at(object))]["id"] = id;
  }
  const std::string& Error() const { return _error; }

 private:
  // Keeps only the first failure and returns null so that writing can go on; the save functions
  // discard the document once Error is set.
  json Outside(const std::string& what) {
    if (_error.empty())
      _error = fmt::format(
          "expected references inside the saved nodes only, found a reference to {}", what);
    return nullptr;
  }

  // Gives an object the same id each time it is asked for. Characters outside letters, digits,
  // "_", "-" and "." become "_", and a taken id gets a number from 2 up: two referenced nodes
  // named "Door 1" become "Door_1" and "Door_1_2".
  std::string IdOf(const void* object, const std::string& base) {
    if (auto it = _ids.find(object); it != _ids.end()) return it->second;
    std::string clean;
    for (char ch : base)
      clean += std::isalnum(static_cast<unsigned char>(ch)) || ch == '_' || ch == '-' || ch == '.'
                   ? ch
                   : '_';
    if (clean.empty()) clean = "node";
    std::string id = clean;
    for (int k = 2; _used.count(id); ++k) id = clean + "_" + std::to_string(k);
    _used.insert(id);
    return _ids[object] = id;
  }

  std::unordered_set<const Node*> _inside;
  std::unordered_set<const Component*> _insideComponents;
  // Both maps are keyed by address as void*, so a component must be entered through its Component
  // pointer, as WriteNode and ComponentRef do; a pointer to the derived type could differ.
  std::unordered_map<const void*, std::string> _pointers;
  std::unordered_map<const void*, std::string> _ids;
  std::unordered_set<std::string> _used;
  std::string _error;
};

// Maps originals to their copies. Whatever is not in the maps comes back unchanged, so a reference
// leaving the cloned subtree still points at the original target, and null stays null.
class CloneMap final : public CloneContext {
 public:
  explicit CloneMap(const TypeRegistry& types) : CloneContext(types) {}
  Node* MapNode(Node* n) override {
    auto it = nodes.find(n);
    return it == nodes.end() ? n : it->second;
  }
  Component* MapComponent(Component* c) override {
    auto it = comps.find(c);
    return it == comps.end() ? c : it->second;
  }
  std::unordered_map<const Node*, Node*> nodes;
  std::unordered_map<const Component*, Component*> comps;
  // Pairs in the order they were created, parents before children, so that fields are copied in
  // tree order rather than in hash order.
  std::vector<std::pair<const Component*, Component*>> order;
};

// Creates nodes and default-made components without their fields, filling `map` on the way. Only
// the top copy is forced inactive: that keeps the whole subtree inactive in the hierarchy, while
// each descendant can already take its own active flag.
Node& CloneStructure(const Node& src, Scene& scene, Node* parent, CloneMap& map,
                     const TypeRegistry& types, bool top) {
  Node& n = scene.CreateNode(src.Name(), parent);
  if (top)
    n.SetActive(false);
  else
    n.SetActive(src.ActiveSelf());
  n.SetTag(src.Tag());
  n.SetLayer(src.Layer());
  n.SetLocalPose(src.LocalPosition(), src.LocalRotation(), src.LocalScale());
  map.nodes[&src] = &n;
  for (const auto& c : src.Components()) {
    if (c->IsDestroyed()) continue;
    const Component& component = *c;
    const ComponentType* t = types.FindComponent(typeid(component));
    Component& copy = n.AddComponent(t->make());
    if (!c->Enabled()) copy.SetEnabled(false);
    map.comps[c.get()] = &copy;
    map.order.emplace_back(c.get(), &copy);
  }
  for (const auto& child : src.Children())
    if (!child->IsDestroyed()) CloneStructure(*child, scene, &n, map, types, false);
  return n;
}

}  // namespace

Expected<json> ContentLibrary::SaveNode(const Node& node) const {
  std::string error;
  if (!CheckRegistered(_types, node, error)) return Unexpected{"cannot save: " + error};
  SaveContext ctx(_types);
  ctx.Collect(node);
  json j = ctx.WriteNode(node, "");
  if (!ctx.Error().empty())
    return Unexpected{fmt::format("cannot save \"{}\": {}", NodePath(node), ctx.Error())};
  ctx.AddIds(j);
  return j;
}

// The roots share one context, so a node under one root may refer to a node under another, and ids
// are unique across the document. The pointers in `roots` must not be null; an empty list gives an
// empty "nodes" array.
Expected<json> ContentLibrary::SaveNodes(const std::vector<const Node*>& roots) const {
  std::string error;
  SaveContext ctx(_types);
  for (const Node* r : roots) {
    if (!CheckRegistered(_types, *r, error)) return Unexpected{"cannot save: " + error};
    ctx.Collect(*r);
  }
  json doc = {{"nodes", json::array()}};
  for (size_t i = 0; i < roots.size(); ++i)
    doc["nodes"].push_back(ctx.WriteNode(*roots[i], "/nodes/" + std::to_string(i)));
  if (!ctx.Error().empty()) return Unexpected{"cannot save: " + ctx.Error()};
  ctx.AddIds(doc);
  return doc;
}

Expected<Node&> ContentLibrary::CloneNode(const Node& source, Node* parent) {
  std::string error;
  if (!CheckRegistered(_types, source, error)) return Unexpected{"cannot clone: " + error};
  if (parent && parent->IsChildOf(source))
    return Unexpected{fmt::format("cannot clone \"{}\" into its own subtree", NodePath(source))};
  // Without a parent the copy goes into the scene of the source.
  Scene& scene = parent ? parent->GetScene() : source.GetScene();
  CloneMap map(_types);
  // Structure first and inactive, then fields (references now have their copies), then activation.
  Node& copy = CloneStructure(source, scene, parent, map, _types, true);
  for (const auto& [src, dst] : map.order) {
    const ComponentType* t = _types.FindComponent(typeid(*src));
    // The const_cast is there because `self` takes a mutable pointer; the copy functions of the
    // fields receive the source as const.
    content_detail::CopyFields(*t, t->self(const_cast<Component*>(src)), t->self(dst), map);
  }
  // Components wake when their node first becomes active, so doing this last lets Awake see the
  // copied fields. The copy of an inactive source stays inactive.
  copy.SetActive(source.ActiveSelf());
  return copy;
}

}  // namespace engine
