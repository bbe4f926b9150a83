/*
 * Implements the untemplated base of behaviours: finding the app, adding and clearing children,
 * and logging. The debug switch that gates the log is shared by the whole program and cached after
 * its first read.
 */
#include "framework/core/object.h"

#include <optional>

#include "engine/core/log.h"
#include "engine/core/type_name.h"
#include "engine/core/world.h"
#include "framework/core/app.h"

namespace Brindle::Core {
namespace {
bool gIsdev = false;
bool gIsdevSet = false;
std::optional<bool> gOverride;
}  // namespace

std::string shortClassName(const std::type_info& t) {
    return engine::shortTypeName(t);
}

App* Object<void>::app() const {
    return App::AppInstance();
}

App* Object<void>::getApp() const {
    return getParent<App>();
}

bool Object<void>::isDebug() {
    if (!gIsdevSet) {
        if (gOverride) {
            gIsdev = *gOverride;
        } else {
            // With no current world the answer is false, and that is cached too until
            // setDebugOverride is called.
            engine::World* w = engine::World::current();
            gIsdev = w && (w->platform.development || w->platform.editor);
        }
        gIsdevSet = true;
    }
    return gIsdev;
}

void Object<void>::setDebugOverride(bool isDev) {
    gOverride = isDev;
    // Drops the cached answer, so the next isDebug call picks up the override.
    gIsdevSet = false;
}

engine::GameObject& Object<void>::addChild(engine::GameObject& object) {
    return object.clone(&gameObject(), false, true);
}

engine::GameObject& Object<void>::addChild(const engine::Prefab& prefab) {
    return engine::instantiate(world(), prefab, &gameObject(), true, false);
}

void Object<void>::clearChilds(bool immediate) {
    engine::GameObject& self = gameObject();
    // Immediate destruction shrinks the child list, so the last child is taken until none is left;
    // the deferred branch can walk by index.
    if (immediate) {
        while (self.childCount() > 0) self.child(self.childCount() - 1)->destroyImmediate();
    } else {
        for (size_t i = 0; i < self.childCount(); ++i) self.child(i)->destroy();
    }
}

void Object<void>::log(std::string_view message) const {
    if (!isDebug()) return;
    std::string line = getLogTag();
    line += ": ";
    line += message;
    engine::log::debug(line);
}

}  // namespace Brindle::Core
