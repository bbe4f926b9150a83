#include "framework/core/app_settings.h"

#include <cctype>

namespace Brindle::Core {

const char* varTypeName(VarType t) {
    switch (t) {
        case VarType::Bool: return "Bool";
        case VarType::Int: return "Int";
        case VarType::Float: return "Float";
        case VarType::String: return "String";
    }
    return "String";
}

std::string urlEscape(const std::string& s) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

std::string AppSettings::GoogleStoreLink() const {
    return googleStoreAddress + "/store/apps/details?id=" + urlEscape(_googleBundleId);
}

std::string AppSettings::AppleStoreLink() const { return appleStoreAddress + "/app/id" + urlEscape(_appleAppId); }

}  // namespace Brindle::Core
