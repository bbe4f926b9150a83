#pragma once

#include <string>
#include <typeinfo>

namespace engine {

/// "Hoopy::HoopyApp" for a type_info of Hoopy::HoopyApp.
std::string fullTypeName(const std::type_info& t);
/// "HoopyApp": the class name without namespaces (template arguments kept).
std::string shortTypeName(const std::type_info& t);
/// Strips namespaces from a demangled name.
std::string shortName(const std::string& full);

}  // namespace engine
