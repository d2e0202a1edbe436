#pragma once
// Private to the content module: what parsing, validation, building and the library share.
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "engine/content/content.h"
#include "engine/content/template_data.h"

namespace engine::content_detail {

// 0: null reference, 1: an id, -1: not a reference (error recorded).
int ParseRefId(const nlohmann::json& j, std::string& id, ReadContext& ctx);
// An asset field: an empty path or null clears it; otherwise the asset loads or `ctx` records why.
bool LoadAssetFor(ContentLibrary& lib, ReadContext& ctx, std::type_index type,
                  const nlohmann::json& j, std::string& path, std::shared_ptr<void>& out);
const std::string& EffectiveName(const NodeSpec& s);  // authored, inherited, or "Node"
void ChildrenOf(const NodeSpec& s, std::vector<const NodeSpec*>& out);  // inherited ones first
const NodeSpec* FindSpecByPath(const NodeSpec& root, std::string_view path);  // "a/b", or null

// One file's text as JSON, refused past the nesting limit; `file` names it in messages.
Expected<std::shared_ptr<const nlohmann::json>> ParseJsonText(std::string_view text,
                                                              const std::string& file);
// Parses and validates one file's text; nothing is kept when it fails.
Expected<std::shared_ptr<const Template>> ParseTemplateText(ContentLibrary& lib,
                                                            std::string_view text,
                                                            std::string file);
// The same for a document already parsed.
Expected<std::shared_ptr<const Template>> ParseTemplateDoc(
    ContentLibrary& lib, std::shared_ptr<const nlohmann::json> doc, std::string file);
// Builds a template's roots under `parent`; on failure nothing it built is left in the scene.
Expected<std::vector<Node*>> BuildTemplate(ContentLibrary& lib, Scene& scene, const Template& tpl,
                                           Node* parent);

}  // namespace engine::content_detail
