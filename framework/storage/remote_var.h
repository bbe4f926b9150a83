#pragma once

#include <string>

namespace Brindle::Core {

/// How a configuration variable's text is parsed and stored.
enum class VarType { Bool = 0, Int = 1, Float = 2, String = 3 };

const char* varTypeName(VarType t);

/// One declared, remotely overridable configuration variable (from the build settings).
struct RemoteVar {
    std::string Name;
    std::string DefaultValue;
    VarType Type = VarType::String;
};

}  // namespace Brindle::Core
