/*
 * Gives each texture a process-wide id and a version that goes up with each change of pixels, and
 * passes the id to the registered listeners when a texture is destroyed. All textures share one
 * listener list, whose mutex is held while listeners are added, removed or called.
 */
#include "engine/render/texture.h"

#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

namespace engine {
namespace {

std::atomic<uint64_t> gNextId{1};

struct Listeners {
    std::mutex mutex;
    std::vector<std::pair<int, Texture::ReleaseListener>> list;
    int next = 1;
};

Listeners& listeners() {
    // Never destroyed: textures held by statics may die after every other static.
    static Listeners* l = new Listeners;
    return *l;
}

}  // namespace

Texture::Texture(Image image, std::string name)
    : _image(std::move(image)), _name(std::move(name)), _id(gNextId.fetch_add(1)) {}

Texture::~Texture() {
    Listeners& l = listeners();
    std::lock_guard lock(l.mutex);
    for (auto& [handle, fn] : l.list) fn(_id);
}

void Texture::update(Image image) {
    _image = std::move(image);
    ++_version;
}

Image Texture::exchange(Image image) {
    std::swap(_image, image);
    ++_version;
    return image;
}

int Texture::addReleaseListener(ReleaseListener fn) {
    Listeners& l = listeners();
    std::lock_guard lock(l.mutex);
    // The entry takes the current `next` and the increment follows, so handles run 1, 2, 3 and
    // removal frees none for reuse.
    l.list.emplace_back(l.next, std::move(fn));
    return l.next++;
}

void Texture::removeReleaseListener(int handle) {
    Listeners& l = listeners();
    std::lock_guard lock(l.mutex);
    std::erase_if(l.list, [handle](auto& p) { return p.first == handle; });
}

}  // namespace engine
