#pragma once
// Helpers shared by the content sources (not part of the public API).
#include <glm/gtc/quaternion.hpp>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "engine/content/registry.h"

namespace engine::content_detail {

std::string Describe(const nlohmann::json& j);  // `[1,2] (an array)` for messages
double CleanFloat(float f);
nlohmann::json WriteEuler(const glm::quat& q);
// Component objects keep "type", "id", "enabled" and "//" comments beside their fields.
bool IsReservedKey(std::string_view key);
bool ReadFieldsOf(const FieldList& list, std::string_view typeName, void* object,
                  const nlohmann::json& j, ReadContext& ctx, bool skipReserved);

}  // namespace engine::content_detail
