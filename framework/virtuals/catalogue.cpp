/*
 * Loads game items from JSON files, checks them and links them to one another. Item types must be
 * registered and the assets folder set before a folder is loaded. Each file's "type" picks a
 * factory, which builds the item through a reader that reports problems by file and field; the
 * shared fields are filled in afterwards. Once all items are in one list, the resolve step rejects
 * repeated ids and lets each item look up others. A checked list can also be parked and handed
 * over once to a later caller asking for the same folders. Failures are thrown as CatalogueError.
 */
#include "framework/virtuals/catalogue.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <unordered_set>

#include "engine/io/atomic_file.h"
#include "engine/io/json_limits.h"

namespace Brindle::Virtuals {
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Built on first use, so a registration made during static initialisation finds the map ready
// whichever source file runs first.
std::map<std::string, ItemFactory>& registry() {
    static std::map<std::string, ItemFactory> r;
    return r;
}

std::string& assetsDir() {
    static std::string dir;
    return dir;
}

// Readers carry their JSON value as an untyped pointer, which must therefore point to a json
// object of this exact type.
const json& J(const void* p) {
    return *static_cast<const json*>(p);
}

const char* typeName(const json& v) {
    switch (v.type()) {
        case json::value_t::null:
            return "null";
        case json::value_t::boolean:
            return "a boolean";
        case json::value_t::string:
            return "a string";
        case json::value_t::array:
            return "a list";
        case json::value_t::object:
            return "an object";
        case json::value_t::number_float:
            return "a decimal number";
        // Covers signed and unsigned integers, which need no separate wording in a message.
        default:
            return "a number";
    }
}

}  // namespace

// The reader borrows the value and does not own it, so the parsed document must outlive it. `path`
// is the prefix of nested fields and already ends in a dot.
ItemReader::ItemReader(std::string file, const void* jsonValue, std::string path)
    : _file(std::move(file)), _json(jsonValue), _path(std::move(path)) {}

// Always throws. The typed readers rely on this: after reporting a missing field they go straight
// on to use its pointer.
void ItemReader::fail(const std::string& field, const std::string& problem) const {
    throw CatalogueError(_file + ": field \"" + _path + field + "\" " + problem);
}

bool ItemReader::has(const std::string& field) const {
    const json& j = J(_json);
    return j.is_object() && j.contains(field) && !j.at(field).is_null();
}

// A field set to null counts as absent, the same as in has(), so defaults apply to it as well.
const void* ItemReader::at(const std::string& field) const {
    const json& j = J(_json);
    if (!j.is_object() || !j.contains(field) || j.at(field).is_null()) return nullptr;
    return &j.at(field);
}

// The default stands in only for an absent field; a value of the wrong type is an error even when
// a default is given. The other typed readers follow the same rule.
std::string ItemReader::string(const std::string& field, std::optional<std::string> def) const {
    const void* p = at(field);
    if (!p) {
        if (def) return *def;
        fail(field, "is missing (a string is needed)");
    }
    if (!J(p).is_string()) fail(field, std::string("must be a string, not ") + typeName(J(p)));
    return J(p).get<std::string>();
}

int ItemReader::integer(const std::string& field, std::optional<int> def) const {
    const void* p = at(field);
    if (!p) {
        if (def) return *def;
        fail(field, "is missing (a whole number is needed)");
    }
    const json& v = J(p);
    // The test is on how the number was written: 5 passes, while 5.0 is parsed as a decimal and
    // refused.
    if (!v.is_number_integer())
        fail(field, std::string("must be a whole number, not ") + typeName(v));
    // Read at 64 bits so the range can be checked before narrowing: 3000000000 is reported instead
    // of being cut to a wrong int.
    const long long n = v.get<long long>();
    if (n < INT32_MIN || n > INT32_MAX) fail(field, "is out of the 32-bit range");
    return static_cast<int>(n);
}

float ItemReader::number(const std::string& field, std::optional<float> def) const {
    const void* p = at(field);
    if (!p) {
        if (def) return *def;
        fail(field, "is missing (a number is needed)");
    }
    const json& v = J(p);
    if (!v.is_number()) fail(field, std::string("must be a number, not ") + typeName(v));
    // A double beyond the float range would make the conversion undefined.
    const double d = v.get<double>();
    // Phrased as a negated comparison because NaN fails every comparison and so is refused too.
    if (!(std::abs(d) <= double(std::numeric_limits<float>::max())))
        fail(field, "is out of the range of a 32-bit float");
    return static_cast<float>(d);
}

bool ItemReader::boolean(const std::string& field, std::optional<bool> def) const {
    const void* p = at(field);
    if (!p) {
        if (def) return *def;
        fail(field, "is missing (true or false is needed)");
    }
    if (!J(p).is_boolean())
        fail(field, std::string("must be true or false, not ") + typeName(J(p)));
    return J(p).get<bool>();
}

engine::Color ItemReader::color(const std::string& field, std::optional<engine::Color> def) const {
    const void* p = at(field);
    if (!p) {
        if (def) return *def;
        fail(field, "is missing (a colour is needed)");
    }
    const json& v = J(p);
    if (v.is_string()) {
        std::string s = v.get<std::string>();
        // Reads the two digits at i and i + 1, so it may run only after the length check below.
        // "80" gives 8 * 16 + 0 = 128.
        auto hex = [&](size_t i) -> int {
            auto digit = [&](char c) -> int {
                if (c >= '0' && c <= '9') return c - '0';
                if (c >= 'a' && c <= 'f') return c - 'a' + 10;
                if (c >= 'A' && c <= 'F') return c - 'A' + 10;
                fail(field, "has a bad hexadecimal digit in \"" + s + "\"");
            };
            return digit(s[i]) * 16 + digit(s[i + 1]);
        };
        if (s.size() != 7 && s.size() != 9)
            fail(field, "must look like #RRGGBB or #RRGGBBAA, not \"" + s + "\"");
        if (s[0] != '#') fail(field, "must start with # (\"" + s + "\")");
        // Without a fourth pair the colour is opaque: "#FF8000" becomes 255, 128, 0 with alpha
        // 255.
        const int a = s.size() == 9 ? hex(7) : 255;
        return engine::Color::rgb8(static_cast<uint8_t>(hex(1)), static_cast<uint8_t>(hex(3)),
                                   static_cast<uint8_t>(hex(5)), static_cast<uint8_t>(a));
    }
    if (v.is_array() && (v.size() == 3 || v.size() == 4)) {
        // The fourth entry keeps its 1 when the list has three numbers, which makes the colour
        // opaque.
        float c[4] = {1, 1, 1, 1};
        for (size_t i = 0; i < v.size(); ++i) {
            if (!v[i].is_number()) fail(field, "must hold numbers");
            const double d = v[i].get<double>();
            if (!(d >= 0 && d <= 1)) fail(field, "components must lie between 0 and 1");
            c[i] = static_cast<float>(d);
        }
        return {c[0], c[1], c[2], c[3]};
    }
    fail(field, std::string("must be a colour (\"#RRGGBB\" or [r, g, b, a]), not ") + typeName(v));
}

// An absent optional list reads as empty, so the caller cannot tell it from a list written as [].
std::vector<std::string> ItemReader::strings(const std::string& field, bool required) const {
    const void* p = at(field);
    if (!p) {
        if (required) fail(field, "is missing (a list of strings is needed)");
        return {};
    }
    const json& v = J(p);
    if (!v.is_array()) fail(field, std::string("must be a list of strings, not ") + typeName(v));
    std::vector<std::string> out;
    for (auto& e : v) {
        if (!e.is_string()) fail(field, "must hold only strings");
        out.push_back(e.get<std::string>());
    }
    return out;
}

ItemReader ItemReader::object(const std::string& field) const {
    const void* p = at(field);
    if (!p) fail(field, "is missing (an object is needed)");
    if (!J(p).is_object()) fail(field, std::string("must be an object, not ") + typeName(J(p)));
    // The longer prefix makes errors name the full route: a bad "amount" inside "price" is
    // reported as "price.amount".
    return ItemReader(_file, p, _path + field + ".");
}

// Unlike object(), an absent field is no error here and gives an empty list.
std::vector<ItemReader> ItemReader::objects(const std::string& field) const {
    const void* p = at(field);
    std::vector<ItemReader> out;
    if (!p) return out;
    const json& v = J(p);
    if (!v.is_array()) fail(field, std::string("must be a list of objects, not ") + typeName(v));
    for (size_t i = 0; i < v.size(); ++i) {
        if (!v[i].is_object()) fail(field, "must hold only objects");
        // Points at the element inside the parsed document, not at a copy. The index goes into the
        // prefix, as in "rewards[0].".
        out.emplace_back(_file, &v[i], _path + field + "[" + std::to_string(i) + "].");
    }
    return out;
}

// Names come in the sorted order of nlohmann's default object type, not in the order of the file.
// A value that is not an object has none.
std::vector<std::string> ItemReader::keys() const {
    std::vector<std::string> out;
    const json& j = J(_json);
    if (j.is_object())
        for (auto it = j.begin(); it != j.end(); ++it) out.push_back(it.key());
    return out;
}

void registerVirtualType(const std::string& type, ItemFactory factory) {
    // Registering a type name again replaces its earlier factory.
    registry()[type] = std::move(factory);
}
bool virtualTypeRegistered(const std::string& type) {
    return registry().count(type) != 0;
}

void setAssetsFolder(std::string folder) {
    assetsDir() = std::move(folder);
}
const std::string& assetsFolder() {
    return assetsDir();
}

std::unique_ptr<Virtual> loadCatalogueFile(const std::string& path) {
    std::string text, error;
    // The size limit is applied while reading, before any parsing is attempted.
    switch (engine::readWholeFile(path, text, &error, engine::kMaxJsonBytes)) {
        case engine::ReadStatus::Ok:
            break;
        case engine::ReadStatus::Missing:
            throw CatalogueError(path + ": cannot be read: no such file");
        case engine::ReadStatus::Failed:
            throw CatalogueError(error);
    }
    json j;
    if (!engine::parseJsonLimited(text, j, error)) throw CatalogueError(path + ": " + error);
    if (!j.is_object()) throw CatalogueError(path + ": must hold one JSON object");
    // The reader points into the local document, so a factory must copy what it needs and not keep
    // the reader after it returns.
    ItemReader r(path, &j);
    try {
        const std::string type = r.string("type");
        auto it = registry().find(type);
        if (it == registry().end()) r.fail("type", "names an unknown type \"" + type + "\"");
        std::unique_ptr<Virtual> v = it->second(r);
        if (!v) r.fail("type", "could not be built");
        // Set after the factory has run, so a factory cannot rely on these shared fields, and
        // values it gives them itself are overwritten.
        v->sourceFile = path;
        v->_id = r.string("id");
        if (v->_id.empty()) r.fail("id", "must not be empty");
        // Wrapped in std::string because a bare literal would need two user-defined conversions to
        // become the optional default.
        v->_display = r.string("display", std::string("Name"));
        v->_description = r.string("description", std::string("Description"));
        v->_order = r.integer("order", 0);
        return v;
    } catch (const json::exception& e) {
        // A reader of an item type that asked nlohmann directly: still name the file.
        throw CatalogueError(path + ": " + engine::jsonErrorText(e));
    }
}

void loadCatalogueFolder(const std::string& folder, std::vector<std::unique_ptr<Virtual>>& out) {
    const fs::path dir = fs::path(assetsDir()) / "Virtuals" / folder;
    std::error_code ec;
    // The error-code form does not throw, so an unreadable path ends in the same named error as a
    // missing one.
    if (!fs::is_directory(dir, ec))
        throw CatalogueError(dir.string() + ": catalogue folder not found");
    // Every item under the folder counts, sub-folders included, in the order of their paths.
    std::vector<fs::path> files;
    auto walk = fs::recursive_directory_iterator(dir, fs::directory_options::none, ec);
    if (ec) throw CatalogueError(dir.string() + ": cannot be listed: " + ec.message());
    for (auto it = walk; it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (ec) throw CatalogueError(dir.string() + ": cannot be listed: " + ec.message());
        const fs::directory_entry& e = *it;
        // The match is exact and case-sensitive: "a.JSON" is passed over.
        if (e.path().extension() != ".json") continue;
        std::error_code kindError;
        // A directory whose own name ends in .json is not an item, but the walk still goes into
        // it.
        if (e.is_directory(kindError)) continue;
        // A link to a device or a pipe would block or read garbage: refuse it by name.
        if (!e.is_regular_file(kindError))
            throw CatalogueError(e.path().string() + ": not a regular file");
        files.push_back(e.path());
    }
    // Directory listings have no guaranteed order, so sorting makes the load order repeatable.
    // Paths compare as plain text: "item10.json" comes before "item2.json".
    std::sort(files.begin(), files.end(), [&](const fs::path& a, const fs::path& b) {
        return a.lexically_relative(dir).string() < b.lexically_relative(dir).string();
    });
    // Items are appended, so several folders can be gathered into one list before resolveCatalogue
    // checks it as a whole.
    for (auto& f : files) out.push_back(loadCatalogueFile(f.string()));
}

void resolveCatalogue(std::vector<std::unique_ptr<Virtual>>& items) {
    std::map<std::string, const Virtual*> seen;
    for (auto& v : items) {
        // emplace leaves an existing entry alone, so on a repeat `it` still points at the first
        // holder, whose file the message names.
        auto [it, fresh] = seen.emplace(v->id(), v.get());
        if (!fresh)
            throw CatalogueError(v->sourceFile + ": field \"id\" repeats \"" + v->id() +
                                 "\", already used by " + it->second->sourceFile);
    }
    // Linking starts only once every id is known to be unique, so an item may refer to one later
    // in the list and a lookup has a single answer.
    ResolveContext ctx(items);
    for (auto& v : items) v->resolve(ctx);
}

namespace {
struct CheckedCatalogue {
    std::string assets;
    std::vector<std::string> folders;
    std::vector<std::unique_ptr<Virtual>> items;
    // Tells a kept catalogue that happens to be empty from having kept none.
    bool kept = false;
};
CheckedCatalogue& checkedCatalogue() {
    static CheckedCatalogue c;
    return c;
}
}  // namespace

void keepCheckedCatalogue(std::vector<std::string> folders,
                          std::vector<std::unique_ptr<Virtual>> items) {
    CheckedCatalogue& c = checkedCatalogue();
    // The assets folder is recorded with the items because the same folder names under another
    // root mean different files.
    c.assets = assetsDir();
    c.folders = std::move(folders);
    c.items = std::move(items);
    c.kept = true;
}

bool takeCheckedCatalogue(const std::vector<std::string>& folders,
                          std::vector<std::unique_ptr<Virtual>>& out) {
    CheckedCatalogue& c = checkedCatalogue();
    // The folder names must match in order as well as content. On a mismatch `out` is untouched
    // and the kept items stay for a later call.
    if (!c.kept || c.assets != assetsDir() || c.folders != folders) return false;
    out = std::move(c.items);
    // Clears the kept flag along with the moved-from list, so a second call returns false instead
    // of handing out an empty catalogue.
    c = CheckedCatalogue{};
    return true;
}

// Scans the list from the start and gives null for an unknown id; the caller decides whether that
// is an error.
Virtual* ResolveContext::find(const std::string& id) const {
    for (auto& v : _items)
        if (v->id() == id) return v.get();
    return nullptr;
}

void ResolveContext::fail(const Virtual& owner, const std::string& field,
                          const std::string& problem) const {
    // Names the file of the item that holds the reference, since that is where a bad reference was
    // written.
    throw CatalogueError(owner.sourceFile + ": field \"" + field + "\" " + problem);
}

}  // namespace Brindle::Virtuals
