/*
 * Checks that an object made without a parent starts out active.
 */
#include <gtest/gtest.h>
#include "engine/core/world.h"
using namespace engine;
TEST(CoreSmoke, CreatesObject) {
    World w;
    auto& o = GameObject::create(w, "a");
    EXPECT_TRUE(o.activeInHierarchy());
}
