#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "framework/virtuals/virtual.h"

namespace Brindle::Virtuals {

/// A catalogue item that cannot be loaded; the message names the file and the field.
class CatalogueError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

/// Reads the fields of one catalogue file. A missing required field, or a field of the wrong
/// type, throws CatalogueError naming the file and the field.
class ItemReader {
  public:
    ItemReader(std::string file, const void* json, std::string path = {});

    const std::string& file() const { return _file; }
    bool has(const std::string& field) const;

    std::string string(const std::string& field,
                       std::optional<std::string> def = std::nullopt) const;
    int integer(const std::string& field, std::optional<int> def = std::nullopt) const;
    float number(const std::string& field, std::optional<float> def = std::nullopt) const;
    bool boolean(const std::string& field, std::optional<bool> def = std::nullopt) const;
    /// "#RRGGBB", "#RRGGBBAA" or [r, g, b(, a)] with components 0..1.
    engine::Color color(const std::string& field,
                        std::optional<engine::Color> def = std::nullopt) const;
    std::vector<std::string> strings(const std::string& field, bool required = false) const;
    /// A nested object; required unless `optional` (then has() tells whether it exists).
    ItemReader object(const std::string& field) const;
    std::vector<ItemReader> objects(const std::string& field) const;
    /// Field names of this object, in file order.
    std::vector<std::string> keys() const;

    [[noreturn]] void fail(const std::string& field, const std::string& problem) const;

  private:
    const void* at(const std::string& field) const;
    std::string _file;
    const void* _json;
    std::string _path;
};

/// Builds the item of one "type" from its file.
using ItemFactory = std::function<std::unique_ptr<Virtual>(const ItemReader&)>;

/// Makes a "type" known to the loader (each layer registers its own: balls, missions, challenges).
void registerVirtualType(const std::string& type, ItemFactory factory);
bool virtualTypeRegistered(const std::string& type);

/// Where the catalogue folders live: <assets>/Virtuals/<folder>/*.json.
void setAssetsFolder(std::string folder);
const std::string& assetsFolder();

/// Loads one catalogue folder in file-name order, appending to `out`; throws CatalogueError.
void loadCatalogueFolder(const std::string& folder, std::vector<std::unique_ptr<Virtual>>& out);
/// Loads one file (tests and tools).
std::unique_ptr<Virtual> loadCatalogueFile(const std::string& path);
/// Refuses duplicate ids, then lets every item resolve the ids it names.
void resolveCatalogue(std::vector<std::unique_ptr<Virtual>>& items);

/// A start checks the whole catalogue before its first scene; it keeps what it read here, and
/// the application takes it (once) instead of reading every file again. `items` are those of
/// `folders` under the current assets folder, resolved.
void keepCheckedCatalogue(std::vector<std::string> folders,
                          std::vector<std::unique_ptr<Virtual>> items);
/// The kept catalogue into `out` when it was made from `folders` under the current assets
/// folder; false (and `out` untouched) otherwise.
bool takeCheckedCatalogue(const std::vector<std::string>& folders,
                          std::vector<std::unique_ptr<Virtual>>& out);

/// What items resolve references through.
class ResolveContext {
  public:
    ResolveContext(const std::vector<std::unique_ptr<Virtual>>& items) : _items(items) {}
    Virtual* find(const std::string& id) const;
    /// The item with `id`, which must be a T; otherwise a CatalogueError naming `owner`'s file and
    /// `field`.
    template <class T>
    T* require(const Virtual& owner, const std::string& field, const std::string& id) const {
        Virtual* v = find(id);
        if (!v) fail(owner, field, "names '" + id + "', which is no item of the catalogue");
        auto* t = dynamic_cast<T*>(v);
        if (!t) fail(owner, field, "names '" + id + "', which is an item of another type");
        return t;
    }
    [[noreturn]] void fail(const Virtual& owner, const std::string& field,
                           const std::string& problem) const;

  private:
    const std::vector<std::unique_ptr<Virtual>>& _items;
};

}  // namespace Brindle::Virtuals
