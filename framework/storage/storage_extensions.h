/*
 * Stateless helpers that treat a Storage as a set of counters or unlock flags; the storage passed
 * in holds all the data.
 */
#pragma once

#include <cstdint>
#include <string>

#include "framework/storage/storage.h"

namespace Brindle::Virtuals {
// A forward declaration is enough for the reference parameters and keeps virtual.h out of every
// includer.
class Virtual;
}

namespace Brindle::Core {

/// Counting and unlocking on storages. Reads use 0 / false and never create keys.
struct StorageExtensions {
    static int getInt(const Storage<float>& s, const std::string& key);
    static int64_t getLong(const Storage<float>& s, const std::string& key);
    // Float counters take whole amounts; beyond 16,777,216 a float can no longer hold every whole
    // number.
    static void increase(Storage<float>& s, const std::string& key, int amount);
    static void decrease(Storage<float>& s, const std::string& key, int amount);
    static void increase(Storage<int>& s, const std::string& key, int amount);
    static void decrease(Storage<int>& s, const std::string& key, int amount);
    /// Stored value >= target.
    static bool moreThan(const Storage<float>& s, const std::string& key, int target);
    /// Stored value <= target.
    static bool lessThan(const Storage<float>& s, const std::string& key, int target);
    static bool has(const Storage<bool>& s, const std::string& key) { return s.get(key, false); }
    static bool has(const Storage<bool>& s, const Virtuals::Virtual& v);
    // Sets the flag and raises onUpdate even if it was already true.
    static void unlock(Storage<bool>& s, const std::string& key) { s.set(key, true); }
    static void unlock(Storage<bool>& s, const Virtuals::Virtual& v);
};

}  // namespace Brindle::Core
