/*
 * Makes nodes from templates or live nodes through one shared content library, set once before
 * use. Both ways return null on failure, so callers must test the result.
 */
#include "game/chores/node_factory.h"

#include "engine/log/log.h"

namespace Halvex {

namespace {
// Returns a reference to the pointer, so the setter and both makers share one variable.
engine::ContentLibrary*& Library() {
  static engine::ContentLibrary* library = nullptr;
  return library;
}
}  // namespace

void NodeFactory::UseContentLibrary(engine::ContentLibrary* library) { Library() = library; }

engine::Node* NodeFactory::Instantiate(const engine::AssetRef<engine::Template>& tpl,
                                       engine::Node& parent) {
  engine::ContentLibrary* library = Library();
  const engine::Template* t = tpl.Get();
  // A missing library or an unset template is passed over without a log line; only a failed build
  // is reported.
  if (!library || !t) return nullptr;
  auto made = library->Instantiate(*t, parent.GetScene(), &parent);
  if (!made) {
    engine::LogError("special levels: cannot make '{}': {}", t->File(), made.Error());
    return nullptr;
  }
  return &*made;
}

engine::Node* NodeFactory::Copy(const engine::Node& source, engine::Node& parent) {
  engine::ContentLibrary* library = Library();
  if (!library) return nullptr;
  auto made = library->CloneNode(source, &parent);
  if (!made) {
    engine::LogError("special levels: cannot copy '{}': {}", source.Name(), made.Error());
    return nullptr;
  }
  return &*made;
}

}  // namespace Halvex
