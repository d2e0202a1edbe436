#pragma once
// The parsed form of a content file (internal to the content module). Field values stay as the
// validated JSON they were authored as and are decoded again when a node is built, because only
// then do references have targets.
#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/content/content.h"

namespace engine {

struct NodeProps {
  std::optional<std::string> name;
  std::optional<std::string> tag;
  std::optional<bool> active;
  std::optional<int> layer;
  std::optional<glm::vec3> position;
  std::optional<glm::quat> rotation;
  std::optional<glm::vec3> scale;
};

struct ComponentSpec {
  const ComponentType* type = nullptr;
  std::string id;
  bool enabled = true;
  const nlohmann::json* body =
      nullptr;  // the component object; fields beside "type"/"id"/"enabled"
  std::string path;
  size_t index = 0;  // among the file's components, in the order they are listed
};

// A change to a node inside an instanced template: node properties, or fields of one component.
struct OverrideSpec {
  std::string node;  // "" the instance root, "a/b" a path below it, "#id" an id of that template
  const ComponentType* type = nullptr;  // null: `props` apply to the node
  int index = 0;                        // which component of that type on the node
  NodeProps props;
  const nlohmann::json* set = nullptr;
  std::string path;  // of the "set" object
};

struct NodeSpec {
  std::string id;
  NodeProps props;
  std::shared_ptr<const Template> instanceOf;
  std::vector<OverrideSpec> overrides;
  std::vector<ComponentSpec> components;  // added to the node (to the instance root for instances)
  std::vector<NodeSpec> children;
  std::string path;
  size_t index = 0;  // among the file's nodes, depth first
};

struct Template::Data {
  std::string file;
  // Immutable, and shared with every other template parsed from the same text in this process
  // (see SharedDocuments in loader.cpp): specs point into it.
  std::shared_ptr<const nlohmann::json> doc;
  std::vector<NodeSpec> roots;
  size_t nodeCount = 0, componentCount = 0;
  std::unordered_map<std::string, const NodeSpec*> nodeIds;
  std::unordered_map<std::string, const ComponentSpec*> componentIds;
};

}  // namespace engine
