#pragma once

#include <memory>
#include <vector>

#include "framework/virtuals/catalogue.h"
#include "framework/virtuals/virtuals_pool.h"
#include "game/content/library.h"
#include "game/progression/ball.h"

namespace content_test {

/// The real ball catalogue of the assets folder, loaded once per test program.
inline const Brindle::Virtuals::VirtualsPool& catalogue() {
    static const std::unique_ptr<Brindle::Virtuals::VirtualsPool> pool = [] {
        Hoopy::Virtuals::registerBallType();
        Brindle::Virtuals::setAssetsFolder(HOOPLAND_ASSETS_DIR);
        std::vector<std::unique_ptr<Brindle::Virtuals::Virtual>> items;
        Brindle::Virtuals::loadCatalogueFolder("Balls", items);
        Brindle::Virtuals::resolveCatalogue(items);
        return std::make_unique<Brindle::Virtuals::VirtualsPool>(std::move(items));
    }();
    return *pool;
}

/// The process-wide library with everything built from the real catalogue.
inline Hoopy::Content::Library& library() {
    auto& lib = Hoopy::Content::Library::instance();
    if (!lib.built()) lib.buildAll(catalogue());
    return lib;
}

}  // namespace content_test
