/*
 * Convenience operations on single entries of typed storage sections, with a missing key read as
 * zero or false. A change goes through the two-argument set, so listeners on the section's
 * onUpdate hear of it, while the reads and comparisons store nothing.
 */
#include "framework/storage/storage_extensions.h"

#include "framework/virtuals/virtual.h"

namespace Brindle::Core {

int StorageExtensions::getInt(const Storage<float>& s, const std::string& key) {
    // The cast drops the fraction towards zero: 2.9 gives 2 and -2.9 gives -2.
    return static_cast<int>(s.get(key, 0.0f));
}
int64_t StorageExtensions::getLong(const Storage<float>& s, const std::string& key) {
    return static_cast<int64_t>(s.get(key, 0.0f));
}
void StorageExtensions::increase(Storage<float>& s, const std::string& key, int amount) {
    s.set(key, s.get(key, 0.0f) + static_cast<float>(amount));
}
void StorageExtensions::decrease(Storage<float>& s, const std::string& key, int amount) {
    s.set(key, s.get(key, 0.0f) - static_cast<float>(amount));
}
void StorageExtensions::increase(Storage<int>& s, const std::string& key, int amount) {
    s.set(key, s.get(key, 0) + amount);
}
void StorageExtensions::decrease(Storage<int>& s, const std::string& key, int amount) {
    s.set(key, s.get(key, 0) - amount);
}
// Equality passes both here and in lessThan: a stored 5 meets a target of 5 in either test.
bool StorageExtensions::moreThan(const Storage<float>& s, const std::string& key, int target) {
    return s.get(key, 0.0f) >= static_cast<float>(target);
}
bool StorageExtensions::lessThan(const Storage<float>& s, const std::string& key, int target) {
    return s.get(key, 0.0f) <= static_cast<float>(target);
}
bool StorageExtensions::has(const Storage<bool>& s, const Virtuals::Virtual& v) {
    return s.get(v.id(), false);
}
void StorageExtensions::unlock(Storage<bool>& s, const Virtuals::Virtual& v) {
    s.set(v.id(), true);
}

}  // namespace Brindle::Core
