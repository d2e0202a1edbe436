// Parsing and validating content files: JSON into node specs, every reference and asset
// checked before anything is built.
#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <unordered_map>

#include "engine/content/json_util.h"
#include "engine/content/loader_detail.h"
#include "engine/json/json.h"

namespace engine {

using content_detail::Describe;
using nlohmann::json;

namespace content_detail {

namespace {
// Shared by the wording of a failed reference: `ParseRefId` is the one place that decides what
// shape a reference may have, and both validation methods below go through it.
constexpr std::string_view REF_EXPECTED = "a reference (\"#id\", {\"ref\": \"id\"} or null)";
}  // namespace

// `id` comes back without its leading '#', ready for a lookup in the id maps. "#door" and {"ref":
// "door"} and {"ref": "#door"} all give "door". A bare "#", a string without '#', an empty "ref"
// or an object with a second key falls through to the failure at the end. `id` is meaningful only
// when the result is 1.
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

// Shared by validation and any other `ReadContext` that needs assets. On failure `path` and `out`
// are left as they were. On success `path` holds the normalised form, so two spellings of one file
// end up equal.
bool LoadAssetFor(ContentLibrary& lib, ReadContext& ctx, std::type_index type, const json& j,
                  std::string& path, std::shared_ptr<void>& out) {
  // Clearing comes before the lookup of the kind, so an empty field passes even for an asset type
  // that has no registered loader.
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
  // The kind decides per path whether loading waits. If it does, success still leaves `out` null,
  // so a null asset beside a non-empty `path` means "named but not loaded".
  if (kind->loadWhenUsed && kind->loadWhenUsed(authored)) {
    // Only named here: the path must still stay inside the root and name a file.
    auto file = lib.ResolvePath(authored);
    std::error_code ec;
    if (!file || !std::filesystem::is_regular_file(*file, ec))
      return ctx.FailFound(
          fmt::format("the path of a {} file", kind->name),
          fmt::format("\"{}\": {}", authored, file ? "no such file" : file.Error()));
    path = ContentLibrary::NormalisePath(authored);
    out.reset();
    return true;
  }
  auto asset = lib.LoadAsset(type, authored);
  if (!asset)
    return ctx.FailFound(fmt::format("a loadable {} asset", kind->name),
                         fmt::format("\"{}\": {}", authored, asset.Error()));
  path = ContentLibrary::NormalisePath(authored);
  out = *asset;
  return true;
}

// Follows the chain of instances until some root has an authored name. The result refers into the
// spec or a template it holds, or to the static fallback, so it must not outlive `s`. Taking
// `roots[0]` relies on `ParseInstance` accepting only templates with exactly one root.
const std::string& EffectiveName(const NodeSpec& s) {
  static const std::string fallback = "Node";
  if (s.props.name) return *s.props.name;
  if (s.instanceOf) return EffectiveName(s.instanceOf->GetData().roots[0]);
  return fallback;
}

// Appends without clearing `out`, which the recursion depends on: the innermost template's
// children come first and the node's own last. The pointers lead into `s` and into the templates
// it instances.
void ChildrenOf(const NodeSpec& s, std::vector<const NodeSpec*>& out) {
  if (s.instanceOf) ChildrenOf(s.instanceOf->GetData().roots[0], out);
  for (const auto& c : s.children) out.push_back(&c);
}

// Descends one name per round. For "arm/hand" the first round looks for "arm" and leaves "hand";
// the second finds no slash, takes "hand" and leaves an empty path, which ends the loop. An empty
// path therefore yields `root` itself. Inherited children are searched too, at each level.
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
        // Siblings may share a name; the first in `ChildrenOf` order wins, so an inherited child
        // hides an added one of the same name.
        next = k;
        break;
      }
    if (!next) return nullptr;
    at = next;
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
  }
  return at;
}

}  // namespace content_detail

namespace {

using namespace content_detail;

// Only the first two characters count, so "//" and "// speed in m/s" are both comments. On a key
// shorter than two characters `substr` just returns what there is.
bool IsComment(std::string_view key) { return key.substr(0, 2) == "//"; }

// The keys a node object may hold (an instance's also "overrides").
bool IsNodeKey(std::string_view key) {
  static constexpr std::string_view KEYS[] = {"id",         "name",     "active",   "tag",
                                              "layer",      "position", "rotation", "scale",
                                              "components", "children", "template", "overrides"};
  for (std::string_view k : KEYS)
    if (k == key) return true;
  return false;
}

// The member `key` of an object, or null.
const json* Member(const json& object, const char* key) {
  // `find` is used instead of `operator[]`, which on a const object requires the key to exist.
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// How many components of `type` a node has, inherited ones included.
int CountComponents(const NodeSpec& s, const ComponentType* type) {
  // Adds up the whole chain of instances: a template root with two components of the type,
  // instanced by a node that adds one, gives 3. Types are compared by address, so only exactly
  // this registered type counts.
  int count = s.instanceOf ? CountComponents(s.instanceOf->GetData().roots[0], type) : 0;
  for (const auto& c : s.components) count += c.type == type ? 1 : 0;
  return count;
}

// Validation: references must name ids of the file; assets must load.
class ValidateContext final : public ReadContext {
 public:
  // `d.file` must be set before this runs, as it is handed to the base class here. The id maps are
  // read by reference later, so they may still be empty now but must be filled before any
  // reference is resolved.
  ValidateContext(ContentLibrary& lib, const Template::Data& d)
      : ReadContext(lib.Types(), d.file), _lib(lib), _d(d) {}

  bool ResolveNode(const json& j, Node*& out) override {
    // Stays null even on success, since validation has no live nodes to point at. The return value
    // alone tells whether the reference holds.
    out = nullptr;
    std::string id;
    int r = ParseRefId(j, id, *this);
    // Null (0) is a valid reference to nothing; -1 has already recorded its error in `ParseRefId`,
    // so nothing is added here.
    if (r <= 0) return r == 0;
    if (_d.nodeIds.count(id)) return true;
    if (_d.componentIds.count(id))
      return FailFound("the id of a node", fmt::format("\"#{}\", the id of a component", id));
    return FailFound("the id of a node in this file",
                     fmt::format("\"#{}\", which no node has", id));
  }
  bool ResolveComponent(const json& j, std::string (*typeName)(const TypeRegistry&),
                        bool (*)(const Component&), Component*& out) override {
    out = nullptr;
    std::string id;
    int r = ParseRefId(j, id, *this);
    if (r <= 0) return r == 0;
    // Whether the target is a `typeName` is checked when building (it needs live objects).
    if (_d.nodeIds.count(id) || _d.componentIds.count(id)) return true;
    return FailFound(fmt::format("the id of a {} or of its node in this file", typeName(Types())),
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

// Turns the JSON of one file into the specs in `_d`, in phases that must run in order:
// `ReadStructure` queues the roots, `ParseNodes` works off the queue, `CollectAllIds` fills the id
// maps and lists the field checks, `Validate` runs them. `Run` does this in one go, `StagedParse`
// in slices. Specs are reached by raw pointers from the queue, the id maps and the checks, so each
// spec array is sized once and must never grow afterwards. After a phase returns false, `Error`
// holds the reason and parsing must stop.
class Parser {
 public:
  Parser(ContentLibrary& lib, Template::Data& d) : _lib(lib), _d(d), _ctx(lib, d) {}
  const std::string& Error() const { return _ctx.Error(); }

  bool Run() { return Structure() && Validate(SIZE_MAX); }

  // Everything but the field checks: the nodes, components, instances and ids; ReadStructure,
  // then ParseNodes until NodesParsed, then CollectAllIds.
  bool Structure() { return ReadStructure() && ParseNodes(SIZE_MAX) && CollectAllIds(); }
  // Checks up to `count` more components' or overrides' fields.
  bool Validate(size_t count) {
    // Clamped to what is left before adding, because `Run` passes SIZE_MAX and a plain sum would
    // wrap. With 10 checks, 8 done and `count` 5, the end is 8 + min(5, 2) = 10.
    const size_t end = _nextCheck + std::min(count, _checks.size() - _nextCheck);
    for (; _nextCheck < end; ++_nextCheck) {
      const Check& c = _checks[_nextCheck];
      _ctx.SetBasePath(*c.path);
      // There is no component yet, hence the null object: the fields are read only to be checked.
      // The last argument tells a component's body, which holds reserved keys such as "type"
      // beside its fields, from an override's "set", which holds fields alone.
      if (!content_detail::ReadFieldsOf(*c.type, c.type->name, nullptr, *c.body, _ctx, c.component))
        return false;
    }
    _ctx.SetBasePath("");
    return true;
  }
  // Also true while the list is still empty, so it says something only after `CollectAllIds`.
  bool Validated() const { return _nextCheck == _checks.size(); }

  bool ReadStructure() {
    const json& doc = *_d.doc;
    if (!doc.is_object()) return _ctx.Fail("an object with a \"nodes\" array", doc);
    for (auto it = doc.begin(); it != doc.end(); ++it)
      if (it.key() != "nodes" && !IsComment(it.key())) {
        PathScope at(_ctx, it.key());
        return _ctx.FailFound("the key \"nodes\" (or a \"//\" comment)", "\"" + it.key() + "\"");
      }
    if (!doc.contains("nodes"))
      return _ctx.FailFound("an object with a \"nodes\" array", "no \"nodes\" key");
    {
      PathScope at(_ctx, "nodes");
      const json& nodes = doc["nodes"];
      if (!nodes.is_array() || nodes.empty()) return _ctx.Fail("a non-empty array of nodes", nodes);
      if (!CountParts(nodes.size())) return false;
      // Sized before the addresses of its elements go into the queue; a later resize would leave
      // those pointers dangling.
      _d.roots.resize(nodes.size());
      // Pushed from last to first because the queue is a stack: with three roots, 2, 1 and 0 go in
      // and 0 comes out first.
      for (size_t i = nodes.size(); i-- > 0;)
        _pendingNodes.push_back({&nodes[i], &_d.roots[i], fmt::format("/nodes/{}", i)});
    }
    return true;
  }

  // Parses up to `count` more nodes (each with its components), in file order, depth first.
  bool ParseNodes(size_t count) {
    for (size_t n = 0; n < count && !_pendingNodes.empty(); ++n) {
      // Moved out and popped before parsing, as `ParseNode` pushes the children onto the same
      // vector and could reallocate it under a reference.
      PendingNode next = std::move(_pendingNodes.back());
      _pendingNodes.pop_back();
      _ctx.SetBasePath(next.path);
      // Must be set before `ParseNode`, which builds the children's paths from it.
      next.parsed->path = std::move(next.path);  // the node's own path: the base, nothing below
      if (!ParseNode(*next.j, *next.parsed)) return false;
    }
    _ctx.SetBasePath("");
    return true;
  }
  bool NodesParsed() const { return _pendingNodes.empty(); }

  // Ids and fields are checked once the whole file is known (references may point forward).
  bool CollectAllIds() {
    for (auto& r : _d.roots)
      if (!CollectIds(r)) return false;
    for (const auto& r : _d.roots) ListChecks(r);
    return true;
  }

 private:
  // Counted before the arrays are read, so a file that asks for millions of parts fails at once
  // instead of taking minutes to build.
  bool CountParts(size_t more) {
    // Roots, children and components are added here by whole arrays. An instance counts as the one
    // node that names it; the parts inside its template are counted when that file is parsed.
    _parts += more;
    if (_parts <= MAX_TEMPLATE_PARTS) return true;
    return _ctx.FailFound(
        fmt::format("at most {} nodes and components in one file", MAX_TEMPLATE_PARTS),
        fmt::format("{} or more", _parts));
  }

  // Serves a node object and the "set" of an override without a component. `emplace` makes a
  // property present as soon as it is authored, so a value equal to a default still differs from
  // an absent one. Other keys are refused only with `allowOnlyProps`; for a node, `ParseNode` has
  // already checked them.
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
        // The integer test comes first so that 3.0 is refused as well as 32 or -1.
        if (!v.is_number_integer() || !Codec<int32_t>::Read(v, layer, _ctx) || layer < 0 ||
            layer > 31)
          return _ctx.Fail("a layer, an integer in [0, 31]", v);
        p.layer = layer;
      } else if (k == "position") {
        if (!Codec<glm::vec3>::Read(v, p.position.emplace(), _ctx)) return false;
      } else if (k == "rotation") {
        if (!Codec<glm::quat>::Read(v, p.rotation.emplace(), _ctx)) return false;
      } else if (k == "scale") {
        // A single number scales evenly: 2 becomes (2, 2, 2).
        if (v.is_number()) {
          float s = 1;
          if (!Codec<float>::Read(v, s, _ctx)) return false;
          p.scale = glm::vec3(s);
        } else if (!Codec<glm::vec3>::Read(v, p.scale.emplace(), _ctx)) {
          return false;
        }
      } else if (allowOnlyProps && !IsComment(k)) {
        return _ctx.FailFound(
            "a node property (name, active, tag, layer, position, rotation, scale)",
            "\"" + k + "\"");
      }
    }
    return true;
  }

  // The '#' is optional where an id is declared: "#door" and "door" both declare "door", the form
  // `ParseRefId` looks up. A lone "#" is refused because it would strip to an empty id, which the
  // specs use for "no id".
  bool ReadId(const json& v, std::string& id) {
    if (!v.is_string() || v.get_ref<const std::string&>().empty() ||
        v.get_ref<const std::string&>() == "#")
      return _ctx.Fail("a non-empty id string", v);
    id = v.get<std::string>();
    if (id[0] == '#') id = id.substr(1);
    return true;
  }

  // Reads one node without descending: its children are only queued. Keys are checked first, so a
  // misspelt one fails before any template is loaded.
  bool ParseNode(const json& j, NodeSpec& s) {
    if (!j.is_object()) return _ctx.Fail("a node object", j);
    bool instance = j.contains("template");
    for (auto it = j.begin(); it != j.end(); ++it) {
      if (IsComment(it.key())) continue;
      // `IsNodeKey` knows "overrides" for each node, so a node without "template" has to be turned
      // down here.
      if (!IsNodeKey(it.key()) || (it.key() == "overrides" && !instance)) {
        PathScope at(_ctx, it.key());
        return _ctx.FailFound(
            instance ? "a node key (id, name, active, tag, layer, position, rotation, scale, "
                       "components, children, template, overrides)"
                     : "a node key (id, name, active, tag, layer, position, rotation, scale, "
                       "components, children, template)",
            "\"" + it.key() + "\"");
      }
    }
    if (const json* id = Member(j, "id")) {
      PathScope at(_ctx, "id");
      if (!ReadId(*id, s.id)) return false;
    }
    if (!ReadProps(j, s.props, false)) return false;
    if (instance && !ParseInstance(j, s)) return false;
    if (const json* components = Member(j, "components")) {
      PathScope at(_ctx, "components");
      const json& list = *components;
      if (!list.is_array()) return _ctx.Fail("an array of components", list);
      if (!CountParts(list.size())) return false;
      s.components.resize(list.size());
      for (size_t i = 0; i < list.size(); ++i) {
        PathScope c(_ctx, i);
        if (!ParseComponent(list[i], s.components[i])) return false;
      }
    }
    if (const json* children = Member(j, "children")) {
      PathScope at(_ctx, "children");
      const json& list = *children;
      if (!list.is_array()) return _ctx.Fail("an array of nodes", list);
      if (!CountParts(list.size())) return false;
      s.children.resize(list.size());
      // Parsed after this node, before its later siblings: the order a recursion would take.
      for (size_t i = list.size(); i-- > 0;)
        _pendingNodes.push_back(
            {&list[i], &s.children[i], fmt::format("{}/children/{}", s.path, i)});
    }
    return true;
  }

  // Reads only the reserved keys. The component's own fields stay in `body`, a pointer into the
  // document that `_d` keeps alive, until `Validate` checks them.
  bool ParseComponent(const json& j, ComponentSpec& c) {
    // Taken before any inner scope opens, so it names the component itself, such as
    // /nodes/0/components/1. `AddId` and `Validate` later use it as their base path.
    c.path = _ctx.PathString();
    if (!j.is_object()) return _ctx.Fail("a component object with a \"type\"", j);
    c.body = &j;
    const json* type = Member(j, "type");
    if (!type) return _ctx.FailFound("a component object with a \"type\"", "no \"type\" key");
    {
      PathScope at(_ctx, "type");
      const json& t = *type;
      if (!t.is_string()) return _ctx.Fail("the name of a component type", t);
      c.type = _lib.Types().FindComponent(t.get_ref<const std::string&>());
      if (!c.type)
        return _ctx.Fail(
            fmt::format("a registered component type ({})", _lib.Types().ComponentNames()), t);
    }
    if (const json* id = Member(j, "id")) {
      PathScope at(_ctx, "id");
      if (!ReadId(*id, c.id)) return false;
    }
    if (const json* enabled = Member(j, "enabled")) {
      PathScope at(_ctx, "enabled");
      if (!Codec<bool>::Read(*enabled, c.enabled, _ctx)) return false;
    }
    return true;
  }

  // Call only when `j` has a "template" key, since the const `operator[]` below does not allow a
  // missing one.
  bool ParseInstance(const json& j, NodeSpec& s) {
    {
      PathScope at(_ctx, "template");
      const json& t = j["template"];
      if (!t.is_string()) return _ctx.Fail("the path of a template file", t);
      // On a cache miss this loads and parses the other file to its end, with a `Parser` of its
      // own, before this node continues. Files may nest this way to any depth; a file that reaches
      // itself again is stopped by the library's list of templates being loaded.
      auto nested = NestedTemplate(t.get_ref<const std::string&>());
      if (!nested) {
        _ctx.SetError(fmt::format("{}: {}: cannot use template \"{}\": {}", _d.file,
                                  _ctx.PathString(), t.get<std::string>(), nested.Error()));
        return false;
      }
      // `EffectiveName`, `ChildrenOf`, `CountComponents` and `ParseOverride` take `roots[0]` of an
      // instance without asking, and rest on this check.
      if ((*nested)->RootCount() != 1)
        return _ctx.FailFound(
            "a template with exactly one root node",
            fmt::format("\"{}\" with {} roots", t.get<std::string>(), (*nested)->RootCount()));
      s.instanceOf = *nested;
    }
    const json* overrides = Member(j, "overrides");
    if (!overrides) return true;
    PathScope at(_ctx, "overrides");
    const json& list = *overrides;
    if (!list.is_array()) return _ctx.Fail("an array of overrides", list);
    // Overrides come after `instanceOf` is set, because each one is resolved against that
    // template.
    s.overrides.resize(list.size());
    for (size_t i = 0; i < list.size(); ++i) {
      PathScope o(_ctx, i);
      if (!ParseOverride(list[i], s, s.overrides[i])) return false;
    }
    return true;
  }

  // Finds the node and component that the override aims at inside the template, so a wrong target
  // fails now and not when building. Without "node" the target is the template's root; without
  // "component" the "set" holds node properties.
  bool ParseOverride(const json& j, const NodeSpec& instance, OverrideSpec& o) {
    constexpr std::string_view SHAPE =
        "an override object {\"node\", \"component\", \"index\", \"set\"}";
    if (!j.is_object()) return _ctx.Fail(SHAPE, j);
    for (auto it = j.begin(); it != j.end(); ++it)
      if (it.key() != "node" && it.key() != "component" && it.key() != "index" &&
          it.key() != "set" && !IsComment(it.key())) {
        PathScope at(_ctx, it.key());
        return _ctx.FailFound(SHAPE, "\"" + it.key() + "\"");
      }
    const Template::Data& inner = instance.instanceOf->GetData();
    const NodeSpec* target = &inner.roots[0];
    if (const json* node = Member(j, "node")) {
      PathScope at(_ctx, "node");
      const json& n = *node;
      if (!n.is_string())
        return _ctx.Fail("a node path below the instance root, or \"#id\" of that template", n);
      o.node = n.get<std::string>();
      if (!o.node.empty() && o.node[0] == '#') {
        // An "#id" is looked up only among the ids of the instanced file itself. A node that comes
        // from a template nested deeper is reached by its path, since `FindSpecByPath` follows
        // inherited children.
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
    if (const json* component = Member(j, "component")) {
      PathScope at(_ctx, "component");
      const json& c = *component;
      if (!c.is_string()) return _ctx.Fail("the name of a component type", c);
      o.type = _lib.Types().FindComponent(c.get_ref<const std::string&>());
      if (!o.type)
        return _ctx.Fail(
            fmt::format("a registered component type ({})", _lib.Types().ComponentNames()), c);
    }
    if (const json* index = Member(j, "index")) {
      PathScope at(_ctx, "index");
      if (!o.type)
        return _ctx.FailFound("\"index\" only together with \"component\"", "an index without one");
      const json& ix = *index;
      // Compared as 64 bits before it is narrowed to int; otherwise 4294967296 could wrap to 0 and
      // pass.
      if (!ix.is_number_integer() || ix.get<int64_t>() < 0 || ix.get<int64_t>() > 1000)
        return _ctx.Fail("a component index, an integer >= 0", ix);
      o.index = ix.get<int>();
    }
    if (o.type) {
      const int count = CountComponents(*target, o.type);
      // Indexes start at 0, so a node with two such components takes 0 and 1, and an index of 2
      // fails as 2 <= 2. Inherited components are counted.
      if (count <= o.index)
        return _ctx.FailFound(
            fmt::format("a node with a {} component (number {})", o.type->name, o.index),
            fmt::format("\"{}\" with {} of them", EffectiveName(*target), count));
    }
    o.set = Member(j, "set");
    if (!o.set) return _ctx.FailFound(SHAPE, "no \"set\" object");
    PathScope at(_ctx, "set");
    o.path = _ctx.PathString();
    if (!o.set->is_object()) return _ctx.Fail("an object of the values to set", *o.set);
    // Node properties hold no references, so they can be read at once.
    if (!o.type) return ReadProps(*o.set, o.props, true);
    return true;  // component fields: validated once every id of the file is known
  }

  // The template an instance names. A level instances a few templates hundreds of times each
  // (its cells), so they are asked of the library once per authored path.
  Expected<std::shared_ptr<const Template>> NestedTemplate(const std::string& path) {
    // Keyed by the path as written: two spellings of one file ask the library twice, and its own
    // cache, keyed by the normalised path, gives both the same template. Failures are not kept, as
    // the first one ends the parse.
    if (auto it = _nested.find(path); it != _nested.end()) return it->second;
    auto nested = _lib.LoadTemplate(path);
    if (nested) _nested.emplace(path, *nested);
    return nested;
  }

  // Only checks; the caller inserts the id afterwards. Both maps are searched because nodes and
  // components share one set of ids, and a component reference may name either.
  bool AddId(const std::string& id, const std::string& path) {
    if (_d.nodeIds.count(id) || _d.componentIds.count(id)) {
      // The node walk is over by now, so the place of the second use has to be set from the path
      // stored in its spec.
      _ctx.SetBasePath(path);
      PathScope at(_ctx, "id");
      bool r =
          _ctx.FailFound("an id used once in the file", fmt::format("\"{}\" a second time", id));
      _ctx.SetBasePath("");
      return r;
    }
    return true;
  }

  // Numbers nodes and components in file order, a node before its children: root A with children C
  // and D, then root B, get 0, 1, 2 and 3. The maps keep the addresses of the specs. Run it once
  // per file, since a second pass would find each id already taken and go on counting.
  bool CollectIds(NodeSpec& s) {
    s.index = _d.nodeCount++;
    if (!s.id.empty()) {
      if (!AddId(s.id, s.path)) return false;
      _d.nodeIds.emplace(s.id, &s);
    }
    for (auto& c : s.components) {
      c.index = _d.componentCount++;
      if (!c.id.empty()) {
        if (!AddId(c.id, c.path)) return false;
        _d.componentIds.emplace(c.id, &c);
      }
    }
    for (auto& c : s.children)
      if (!CollectIds(c)) return false;
    return true;
  }

  // The field checks in file order, depth first: a node's components, its overrides, then its
  // children.
  void ListChecks(const NodeSpec& s) {
    for (const auto& c : s.components) _checks.push_back({c.type, c.body, &c.path, true});
    for (const auto& o : s.overrides)
      if (o.type) _checks.push_back({o.type, o.set, &o.path, false});
    for (const auto& c : s.children) ListChecks(c);
  }

  struct Check {
    const ComponentType* type;
    const json* body;
    const std::string* path;  // in the parsed data, which outlives the checks
    bool component;
  };
  ContentLibrary& _lib;
  Template::Data& _d;
  ValidateContext _ctx;
  size_t _parts = 0;  // nodes and components read so far
  std::vector<Check> _checks;
  size_t _nextCheck = 0;
  struct PendingNode {
    const json* j;
    NodeSpec* parsed;  // its place in the parsed data, sized before any of it is pushed
    std::string path;
  };
  std::vector<PendingNode> _pendingNodes;  // a stack: the next one on top
  std::unordered_map<std::string, std::shared_ptr<const Template>> _nested;  // by authored path
};

// Works out line and column from the byte offset, counting bytes, so a multi-byte character moves
// the column by more than one.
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

namespace content_detail {

Expected<std::shared_ptr<const json>> ParseJsonText(std::string_view text,
                                                    const std::string& file) {
  // Done on the raw text, before the parser builds a tree of that depth.
  if (auto deep = CheckJsonDepth(text)) return Unexpected{fmt::format("{}: {}", file, *deep)};
  try {
    // `parse_error` derives from `json::exception`, so its handler has to stand first. Exceptions
    // of other kinds pass through to the caller.
    return std::make_shared<const json>(json::parse(text.begin(), text.end()));
  } catch (const json::parse_error& e) {
    return Unexpected{ParseErrorMessage(text, file, e)};
  } catch (const json::exception& e) {
    // A number too large for a double (out_of_range) is not a syntax error yet just as fatal.
    return Unexpected{fmt::format("{}: expected valid JSON, found {}", file, e.what())};
  }
}

Expected<std::shared_ptr<const Template>> ParseTemplateText(ContentLibrary& lib,
                                                            std::string_view text,
                                                            std::string file) {
  auto doc = ParseJsonText(text, file);
  if (!doc) return Unexpected{doc.Error()};
  return ParseTemplateDoc(lib, std::move(*doc), std::move(file));
}

Expected<std::shared_ptr<const Template>> ParseTemplateDoc(ContentLibrary& lib,
                                                           std::shared_ptr<const json> doc,
                                                           std::string file) {
  auto data = std::make_unique<Template::Data>();
  // File and document must be in place before the `Parser` is made: its context takes the name at
  // once, and the first phase reads the document.
  data->file = std::move(file);
  data->doc = std::move(doc);
  Parser parser(lib, *data);
  if (!parser.Run()) return Unexpected{parser.Error()};
  // Only the owning pointer moves; the data stays at its address, so the pointers in the id maps
  // remain valid inside the finished template.
  return std::shared_ptr<const Template>(std::make_shared<Template>(std::move(data)));
}

}  // namespace content_detail

struct StagedParse::Impl {
  Impl(ContentLibrary& lib, json doc, std::string file) : data(std::make_unique<Template::Data>()) {
    data->file = std::move(file);
    data->doc = std::make_shared<const json>(std::move(doc));
    parser = std::make_unique<Parser>(lib, *data);
  }
  // Declared before `parser` so that it is destroyed after it.
  std::unique_ptr<Template::Data> data;
  std::unique_ptr<Parser> parser;  // points into `data`
  bool structured = false;
  bool idsCollected = false;
  std::optional<Expected<std::shared_ptr<const Template>>> result;

  // `error` is taken by value because callers pass the parser's own string, which the reset
  // destroys.
  void Fail(std::string error) {
    result = Unexpected{std::move(error)};
    parser.reset();
  }
};

StagedParse::StagedParse(ContentLibrary& lib, json doc, std::string file)
    : _impl(std::make_unique<Impl>(lib, std::move(doc), std::move(file))) {}

StagedParse::~StagedParse() = default;

// Does one slice of one phase per call and returns true once there is a result, be it a template
// or an error; further calls then do nothing. Five nodes and three checks with `parts` 2 take 1 +
// 3 + 1 + 2 = 7 calls. A slice is bounded in parts, not in time: a nested template or an asset is
// loaded whole within it.
bool StagedParse::Step(size_t parts) {
  Impl& m = *_impl;
  if (m.result) return true;
  // With 0 the node and check phases would never advance, and a caller looping until true would
  // hang.
  parts = std::max<size_t>(parts, 1);
  try {
    bool ok = true;
    if (!m.structured) {
      m.structured = true;
      ok = m.parser->ReadStructure();
    } else if (!m.parser->NodesParsed()) {
      ok = m.parser->ParseNodes(parts);
    } else if (!m.idsCollected) {
      m.idsCollected = true;
      ok = m.parser->CollectAllIds();
    } else {
      ok = m.parser->Validate(parts);
      if (ok && m.parser->Validated()) {
        // The parser refers into `data`, so it goes before the data is handed over. `ok` is true
        // on this path, so the error line below does not touch the parser that is gone.
        m.parser.reset();
        m.result = std::shared_ptr<const Template>(std::make_shared<Template>(std::move(m.data)));
      }
    }
    if (!ok) m.Fail(m.parser->Error());
  } catch (const std::exception& e) {
    // `data` may already have been moved into the template when something throws, hence the test.
    m.Fail(fmt::format("{}: could not be loaded: {}", m.data ? m.data->file : "", e.what()));
  }
  return m.result.has_value();
}

// Returns a copy, so it can be asked repeatedly and each caller shares the same template. Before
// `Step` has returned true it gives an error, not a partial template.
Expected<std::shared_ptr<const Template>> StagedParse::Result() const {
  if (!_impl->result) return Unexpected{"the template is not parsed yet"};
  return *_impl->result;
}

}  // namespace engine
