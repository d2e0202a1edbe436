#pragma once
// The short name of a C++ type, as a designer knows it: "AudioSourceController" for
// MonoObjects::AudioSourceController (namespaces and template arguments dropped).
#include <string>
#include <typeinfo>

namespace Core {

std::string ShortTypeName(const std::type_info& type);

}  // namespace Core
