// The content library: paths inside the content root, the template and asset caches, and the
// calls that load and instantiate. Parsing is in parser.cpp, building in builder.cpp.
#include <fmt/format.h>

#include <algorithm>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <unordered_map>

#include "engine/content/content.h"
#include "engine/content/loader_detail.h"
#include "engine/content/template_data.h"
#include "engine/core/engine.h"

namespace engine {

namespace fs = std::filesystem;

struct ContentLibrary::Impl {
  std::unordered_map<std::string, std::shared_ptr<const Template>> templates;
  // Hashed: an ordered key compared type names with strcmp on every step of a lookup, and a
  // level's parse and build look up a few thousand asset fields. A path already in its normal
  // form is looked up as it is, without a copy.
  struct AssetKey {
    std::type_index type;
    std::string path;
  };
  struct AssetKeyView {
    std::type_index type;
    std::string_view path;
  };
  struct AssetKeyHash {
    using is_transparent = void;
    static size_t Of(std::type_index type, std::string_view path) {
      return type.hash_code() ^ (std::hash<std::string_view>{}(path)*31);
    }
    size_t operator()(const AssetKey& k) const { return Of(k.type, k.path); }
    size_t operator()(const AssetKeyView& k) const { return Of(k.type, k.path); }
  };
  struct AssetKeyEqual {
    using is_transparent = void;
    template <typename A, typename B>
    bool operator()(const A& a, const B& b) const {
      return a.type == b.type && std::string_view(a.path) == std::string_view(b.path);
    }
  };
  std::unordered_map<AssetKey, std::shared_ptr<void>, AssetKeyHash, AssetKeyEqual> assets;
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
};

namespace {

// Parsed content files, shared by every library of the process: tests, tools and benchmarks make
// many libraries over one content root, and parsing the JSON is a good part of loading a
// template. A document is immutable once parsed, and is handed out again only for a file whose
// text is still exactly the text it was parsed from (reading a file costs little next to parsing
// it), so a file changed in between is parsed anew. Validation is each library's own: it
// depends on the types registered there.
class SharedDocuments {
 public:
  static Expected<std::shared_ptr<const nlohmann::json>> Parse(const std::string& fullPath,
                                                               std::string text,
                                                               const std::string& key) {
    SharedDocuments& shared = Instance();
    {
      std::lock_guard lock(shared._mutex);
      if (auto it = shared._parsed.find(fullPath);
          it != shared._parsed.end() && it->second.text == text)
        return it->second.doc;
    }
    auto doc = content_detail::ParseJsonText(text, key);
    if (!doc) return doc;  // a file that fails is parsed again next time, to say why again
    std::lock_guard lock(shared._mutex);
    // Bounded for a process that reads many generated files; the next loads parse anew.
    if (shared._parsed.size() >= MAX_DOCUMENTS) shared._parsed.clear();
    shared._parsed[fullPath] = Entry{std::move(text), *doc};
    return doc;
  }

 private:
  static constexpr size_t MAX_DOCUMENTS = 512;
  struct Entry {
    std::string text;
    std::shared_ptr<const nlohmann::json> doc;
  };
  static SharedDocuments& Instance() {
    static SharedDocuments shared;
    return shared;
  }
  std::mutex _mutex;
  std::unordered_map<std::string, Entry> _parsed;  // by the file's full path under its root
};

}  // namespace

Template::Template(std::unique_ptr<Data> data) : _data(std::move(data)) {}
Template::~Template() = default;
const std::string& Template::File() const { return _data->file; }
size_t Template::RootCount() const { return _data->roots.size(); }
const std::string& Template::RootName(size_t index) const {
  static const std::string none;
  const auto& p = _data->roots.at(index).props;
  return p.name ? *p.name : none;
}

// ---- ContentLibrary ----

ContentLibrary::ContentLibrary(fs::path root)
    : _root(std::move(root)), _impl(std::make_unique<Impl>()) {}
ContentLibrary::~ContentLibrary() = default;

void ContentLibrary::ClearCache() {
  _impl->templates.clear();
  _impl->assets.clear();
}

namespace {

// A relative path of plain names between single slashes is its own normal form; this is nearly
// every authored path, and building a fs::path for it is most of an asset field's cost.
bool IsPlainRelativePath(std::string_view path) {
  if (path.empty() || path.front() == '/' || path.back() == '/') return false;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(start, end - start);
    if (part.empty() || part == "." || part == ".." || part.find('\\') != std::string_view::npos)
      return false;
    start = end + 1;
  }
  return true;
}

}  // namespace

std::string ContentLibrary::NormalisePath(std::string_view path) {
  if (IsPlainRelativePath(path)) return std::string(path);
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
  std::stringstream read;
  read << in.rdbuf();
  stack.push_back(key);
  Expected<std::shared_ptr<const Template>> r = Unexpected{""};
  try {
    auto doc = SharedDocuments::Parse(file->string(), read.str(), key);
    r = doc ? content_detail::ParseTemplateDoc(*this, std::move(*doc), key)
            : Expected<std::shared_ptr<const Template>>(Unexpected{doc.Error()});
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
    return content_detail::ParseTemplateText(*this, text, std::string(pseudoFile));
  } catch (const std::exception& e) {
    return Unexpected{fmt::format("{}: could not be loaded: {}", pseudoFile, e.what())};
  }
}

Expected<std::shared_ptr<const Template>> ContentLibrary::ParseTemplateDocument(
    nlohmann::json doc, std::string_view pseudoFile) {
  try {
    return content_detail::ParseTemplateDoc(
        *this, std::make_shared<const nlohmann::json>(std::move(doc)), std::string(pseudoFile));
  } catch (const std::exception& e) {
    return Unexpected{fmt::format("{}: could not be loaded: {}", pseudoFile, e.what())};
  }
}

std::unique_ptr<StagedParse> ContentLibrary::BeginParseTemplateDocument(
    nlohmann::json doc, std::string_view pseudoFile) {
  return std::make_unique<StagedParse>(*this, std::move(doc), std::string(pseudoFile));
}

Expected<std::shared_ptr<void>> ContentLibrary::LoadAsset(std::type_index type,
                                                          std::string_view path) {
  if (IsPlainRelativePath(path))
    if (auto it = _impl->assets.find(Impl::AssetKeyView{type, path}); it != _impl->assets.end())
      return it->second;
  Impl::AssetKey key{type, NormalisePath(path)};
  if (auto it = _impl->assets.find(key); it != _impl->assets.end()) return it->second;
  auto r = LoadUncachedAsset(type, path);
  if (r) _impl->assets.insert_or_assign(std::move(key), *r);
  return r;
}

Expected<std::shared_ptr<void>> ContentLibrary::LoadUncachedAsset(std::type_index type,
                                                                  std::string_view path) {
  const AssetKind* kind = _types.FindAssetKind(type);
  if (!kind) return Unexpected{"no loader is registered for this asset kind"};
  auto file = ResolvePath(path);
  if (!file) return Unexpected{file.Error()};
  try {
    return kind->load(AssetRequest{NormalisePath(path), *file, *this});
  } catch (const std::exception& e) {
    return Unexpected{e.what()};
  }
}

Expected<std::vector<Node*>> ContentLibrary::InstantiateAll(const Template& tpl, Scene& scene,
                                                            Node* parent) {
  assert(!parent || &parent->GetScene() == &scene);
  return content_detail::BuildTemplate(*this, scene, tpl, parent);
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

std::unique_ptr<StagedInstantiation> ContentLibrary::BeginInstantiate(
    std::shared_ptr<const Template> tpl, Scene& scene, Node* parent) {
  return std::make_unique<StagedInstantiation>(*this, std::move(tpl), scene, parent);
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