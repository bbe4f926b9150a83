#include <gtest/gtest.h>

#include "engine/backend/soft/soft_texture_cache.h"
#include "engine/render/texture.h"

using namespace engine;

namespace {

uint32_t texel(int r, int g, int b, int a) {
    return static_cast<uint32_t>(r) | static_cast<uint32_t>(g) << 8 |
           static_cast<uint32_t>(b) << 16 | static_cast<uint32_t>(a) << 24;
}

TEST(SoftTextureCache, KeepsPremultipliedCopiesAndBoxFilteredHalves) {
    // Columns: opaque red, half-transparent white, transparent with a colour (it must not bleed),
    // opaque blue, and a fifth odd one.
    Image img(5, 2);
    const Color cols[5] = {
        {1, 0, 0, 1}, {1, 1, 1, 128 / 255.0f}, {0, 1, 0, 0}, {0, 0, 1, 1}, {1, 1, 1, 1}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 5; ++x) img.setPixel(x, y, cols[x]);
    auto tex = Texture::create(img, "columns");
    SoftTextureCache cache;
    SoftTextureCache::Entry* e = cache.find(*tex);
    ASSERT_NE(e, nullptr);

    const SoftTextureLevel& full = cache.level(*e, 0, 0);
    ASSERT_EQ(full.width, 5);
    EXPECT_EQ(full.texels[0], texel(255, 0, 0, 255));
    EXPECT_EQ(full.texels[1], texel(128, 128, 128, 128));
    EXPECT_EQ(full.texels[2], 0u);
    EXPECT_FALSE(full.opaque);

    struct Case {
        int xLevel, yLevel;
        int width, height;
        uint32_t first, second;  // the first two texels of the top row
    };
    const Case cases[] = {
        {1, 0, 2, 2, texel(192, 64, 64, 192),
         texel(0, 0, 128, 128)},  // pairs across; the fifth is left out
        {0, 1, 5, 1, texel(255, 0, 0, 255),
         texel(128, 128, 128, 128)},  // rows alike: unchanged values
        {1, 1, 2, 1, texel(192, 64, 64, 192), texel(0, 0, 128, 128)},
        {2, 0, 1, 2, texel(96, 32, 96, 160), 0},
        {7, 9, 1, 1, texel(96, 32, 96, 160), 0},  // clamped to the smallest there is
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.xLevel) + "," + std::to_string(c.yLevel));
        const SoftTextureLevel& l = cache.level(*e, c.xLevel, c.yLevel);
        ASSERT_EQ(l.width, c.width);
        ASSERT_EQ(l.height, c.height);
        ASSERT_EQ(l.texels.size(), static_cast<size_t>(c.width * c.height));
        EXPECT_EQ(l.texels[0], c.first);
        if (c.width > 1) {
            EXPECT_EQ(l.texels[1], c.second);
        }
    }
    EXPECT_EQ(&cache.level(*e, 1, 0), &cache.level(*e, 1, 0)) << "made once";
    EXPECT_EQ(cache.copies(), 1u);

    // A new version replaces the copy and its halves.
    Image opaque(4, 4, {0, 1, 0, 1});
    tex->update(opaque);
    e = cache.find(*tex);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(cache.copies(), 2u);
    const SoftTextureLevel& small = cache.level(*e, 1, 1);
    EXPECT_EQ(small.width, 2);
    EXPECT_TRUE(small.opaque);
    EXPECT_EQ(small.texels[3], texel(0, 255, 0, 255));
    EXPECT_EQ(cache.find(*tex), e);
    EXPECT_EQ(cache.copies(), 2u) << "an unchanged version is not copied again";

    EXPECT_EQ(cache.size(), 1u);
    tex.reset();
    cache.dropReleased();
    EXPECT_EQ(cache.size(), 0u);
    EXPECT_EQ(cache.find(*Texture::create(Image(), "empty")), nullptr);
}

// A cache whose backend never draws (runs without drawing) must not keep the id of every texture
// the game drops: only textures it holds copies of wait for the next frame.
TEST(SoftTextureCache, QueuesOnlyTheReleasesOfTexturesItHolds) {
    SoftTextureCache cache;
    for (int i = 0; i < 1000; ++i) Texture::create(Image(2, 2), "dropped unseen");
    EXPECT_EQ(cache.pendingReleases(), 0u);

    auto drawn = Texture::create(Image(2, 2), "drawn");
    ASSERT_NE(cache.find(*drawn), nullptr);
    for (int i = 0; i < 100; ++i) Texture::create(Image(2, 2), "dropped unseen");
    drawn.reset();
    EXPECT_EQ(cache.pendingReleases(), 1u);
    EXPECT_EQ(cache.size(), 1u);
    cache.dropReleased();
    EXPECT_EQ(cache.pendingReleases(), 0u);
    EXPECT_EQ(cache.size(), 0u);
}

}  // namespace
