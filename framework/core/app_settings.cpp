/*
 * Loads the build settings from a JSON file and builds the store page links from them.
 * readAppSettings creates a SettingsDocument, whose constructor reads and parses the file, then
 * fills an AppSettings field by field through the document's root reader. The document stays
 * attached to the result, so other layers can read their own sections without parsing again. A
 * file that cannot be read or parsed surfaces as Virtuals::CatalogueError.
 */
#include "framework/core/app_settings.h"

#include <cctype>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/io/atomic_file.h"
#include "engine/io/json_limits.h"
#include "framework/virtuals/catalogue.h"

namespace Brindle::Core {

const char* varTypeName(VarType t) {
    switch (t) {
        case VarType::Bool:
            return "Bool";
        case VarType::Int:
            return "Int";
        case VarType::Float:
            return "Float";
        case VarType::String:
            return "String";
    }
    // Reached only when t holds a value outside the cases above, for instance one cast from an
    // integer.
    return "String";
}

std::string urlEscape(const std::string& s) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // The bytes are taken as unsigned because a negative char is undefined input for isalnum and
    // would index hex out of range. The UTF-8 bytes C3 A9 come out as "%C3%A9".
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
    // The address is joined as it stands, so it must carry no trailing slash; only the id is
    // escaped.
    return googleStoreAddress + "/store/apps/details?id=" + urlEscape(_googleBundleId);
}

std::string AppSettings::AppleStoreLink() const {
    return appleStoreAddress + "/app/id" + urlEscape(_appleAppId);
}

}  // namespace Brindle::Core

namespace Brindle::Core {

void readAppSettingsFields(const Virtuals::ItemReader& r, AppSettings& s);

struct SettingsDocument::Json {
    nlohmann::json value;
};

SettingsDocument::SettingsDocument(const std::string& path)
    : _path(path), _json(std::make_unique<Json>()) {
    std::string text, error;
    switch (engine::readWholeFile(path, text, &error, engine::kMaxJsonBytes)) {
        case engine::ReadStatus::Ok:
            break;
        case engine::ReadStatus::Missing:
            throw Virtuals::CatalogueError(path + ": cannot be read: no such file");
        case engine::ReadStatus::Failed:
            throw Virtuals::CatalogueError(error);
    }
    if (!engine::parseJsonLimited(text, _json->value, error))
        throw Virtuals::CatalogueError(path + ": " + error);
    // Valid JSON such as [1, 2] gets this far but is refused, because settings are looked up by
    // field name.
    if (!_json->value.is_object())
        throw Virtuals::CatalogueError(path + ": must hold one JSON object");
}

// Defined here, where Json is complete, because the unique_ptr has to delete it.
SettingsDocument::~SettingsDocument() = default;

Virtuals::ItemReader SettingsDocument::root() const {
    return Virtuals::ItemReader(_path, &_json->value);
}

AppSettings readAppSettings(const std::string& path) {
    AppSettings s;
    s.document = std::make_shared<SettingsDocument>(path);
    Virtuals::ItemReader r = s.document->root();
    try {
        readAppSettingsFields(r, s);
    } catch (const nlohmann::json::exception& e) {
        // Rewrapped so that callers handle one error type and see which file was at fault.
        throw Virtuals::CatalogueError(path + ": " + engine::jsonErrorText(e));
    }
    return s;
}

void readAppSettingsFields(const Virtuals::ItemReader& r, AppSettings& s) {
    s._googleBundleId = r.string("googleBundleId", std::string());
    s._appleAppId = r.string("appleAppId", std::string());
    s.NoPreload = r.boolean("noPreload", false);
    s.IsDebug = r.boolean("isDebug", false);
    s.DebugRewardStars = r.integer("debugRewardStars", 0);
    s.DebugUnlockAllBalls = r.boolean("debugUnlockAllBalls", false);
    s.Virtuals = r.strings("virtuals", true);
    for (const Virtuals::ItemReader& v : r.objects("remoteConfigVars")) {
        RemoteVar var;
        var.Name = v.string("name");
        var.DefaultValue = v.string("default", std::string());
        // The match is exact and case-sensitive: "int" ends in v.fail.
        const std::string type = v.string("type");
        if (type == "Bool")
            var.Type = VarType::Bool;
        else if (type == "Int")
            var.Type = VarType::Int;
        else if (type == "Float")
            var.Type = VarType::Float;
        else if (type == "String")
            var.Type = VarType::String;
        else
            v.fail("type", "must be Bool, Int, Float or String, not \"" + type + "\"");
        s.RemoteConfigVars.push_back(std::move(var));
    }
    if (r.has("storeAddresses")) {
        Virtuals::ItemReader st = r.object("storeAddresses");
        // The current address is passed as the fallback, so naming one store leaves the other's
        // built-in address in place.
        s.googleStoreAddress = st.string("google", s.googleStoreAddress);
        s.appleStoreAddress = st.string("apple", s.appleStoreAddress);
    }
}

}  // namespace Brindle::Core
