/*
 * Checks raycasts and overlap queries against layer masks, the trigger switch and distance limits,
 * and checks the rules for naming layers and pairing them in the collision matrix. The fixture
 * registers one named layer after its base has reset the static layer table, and the tests put
 * trigger bars on it with scoreLine. No test here runs a frame: queries read the shapes as they
 * were last handed to physics, and a transform moved since then counts only after syncTransforms.
 * Refused calls are observed through a log capture that has to exist before the call.
 */
#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "physics_test_support.h"

using namespace engine;
using physics_test::PhysicsTest;

namespace {

struct QueryTest : PhysicsTest {
    int scoreLayer = -1;
    // The base constructor has already reset the layers by the time this body runs; defining the
    // name any earlier would lose it.
    QueryTest() {
        Physics2D::defineLayer(8, "Score_Triggers");
        scoreLayer = Physics2D::layerFromName("Score_Triggers");
    }
    GameObject& scoreLine(float y, std::string name) {
        // A bar 0.1 high, so its faces lie 0.05 below and above y. The expected hit points follow
        // from that.
        auto& o = box({0, y}, {2, 0.1f}, std::move(name), true);
        o.setLayer(scoreLayer);
        return o;
    }
};

TEST_F(QueryTest, TheLayerRayHitsTriggersOnItsLayerOnlyAndReportsTheNearest) {
    auto& upper = scoreLine(2, "upper");
    auto& lower = scoreLine(1, "lower");
    box({0, 1.5f}, {2, 0.1f}, "solid");  // in between, on Default
    // Like the ball's check: from the current position back up to the previous one.
    const RaycastHit2D hit = physics.raycast({0, 0}, {0, 1}, 3, "Score_Triggers");
    ASSERT_TRUE(hit);
    EXPECT_EQ(&hit.collider->gameObject(), &lower);
    // The ray comes from below and stops at the lower bar's underside: 1 - 0.05 = 0.95.
    EXPECT_NEAR(hit.point.y, 0.95f, 1e-3f);
    EXPECT_NEAR(hit.distance, 0.95f, 1e-3f);
    // The fraction is relative to the ray's full length of 3, not to the distance travelled.
    EXPECT_NEAR(hit.fraction, 0.95f / 3, 1e-4f);
    EXPECT_NEAR(hit.normal.y, -1.0f, 1e-4f);
    EXPECT_EQ(hit.rigidbody(), nullptr);

    // The direction is not of unit length. Going down from 3, the ray reaches the upper bar's top
    // at 2.05 before the lower one's at 1.05.
    const RaycastHit2D down = physics.raycast({0, 3}, {0, -2}, 3, "Score_Triggers");
    ASSERT_TRUE(down);
    EXPECT_EQ(&down.collider->gameObject(), &upper)
        << "nearest along the ray, whichever way it points";

    struct Case {
        const char* what;
        RaycastHit2D hit;
        const char* expected;  // object name, or "" for no hit
    };
    // The rays are cast while the table is built. The solid box starts at 1.45, so it is the
    // nearest hit once triggers are left out. A reach of 0.9 ends just short of the face at 0.95,
    // and the zero direction finds nothing although it starts inside the lower bar.
    const Case cases[] = {
        {"all layers", physics.raycast({0, 0}, {0, 1}, 3), "lower"},
        {"triggers skipped", physics.raycast({0, 0}, {0, 1}, 3, LayerMask::all(), false), "solid"},
        {"layer triggers skipped", physics.raycast({0, 0}, {0, 1}, 3, "Score_Triggers", false), ""},
        {"Default layer only",
         physics.raycast({0, 0}, {0, 1}, 3, LayerMask::fromNames({"Default"})), "solid"},
        {"too short", physics.raycast({0, 0}, {0, 1}, 0.9f, "Score_Triggers"), ""},
        {"zero length", physics.raycast({0, 1}, {0, 0}, 1, "Score_Triggers"), ""},
        {"zero distance", physics.raycast({0, 0}, {0, 1}, 0, "Score_Triggers"), ""},
        {"pointing away", physics.raycast({0, 0}, {0, -1}, 3, "Score_Triggers"), ""},
    };
    for (const Case& c : cases) {
        // A miss has no collider to ask for a name, so the hit is tested first and a miss becomes
        // the empty string.
        const std::string got = c.hit ? c.hit.collider->gameObject().name() : "";
        EXPECT_EQ(got, c.expected) << c.what;
    }
}

TEST_F(QueryTest, AnUnknownLayerIsAnErrorAndHitsNothing) {
    scoreLine(1, "line");
    engine::log::Capture capture;
    // The name lacks the final "s" of the defined layer. A near match must fail and be logged, not
    // fall back to all layers.
    EXPECT_FALSE(physics.raycast({0, 0}, {0, 1}, 3, "Score_Trigger"));
    EXPECT_TRUE(capture.contains("Score_Trigger")) << capture.text();
    EXPECT_EQ(LayerMask::fromNames({"Nope"}).bits, 0);
}

TEST_F(QueryTest, LayerNamesAreCheckedWhenDefined) {
    engine::log::Capture capture;
    EXPECT_FALSE(Physics2D::defineLayer(16, "Beyond"));
    EXPECT_FALSE(Physics2D::defineLayer(3, ""));
    EXPECT_FALSE(Physics2D::defineLayer(3, "Score_Triggers")) << "already layer 8";
    // One log entry for each of the three refusals above.
    EXPECT_EQ(capture.count("Physics2D"), 3);
    EXPECT_TRUE(Physics2D::defineLayer(8, "Score_Triggers")) << "renaming to itself is fine";
    EXPECT_EQ(Physics2D::layerName(8), "Score_Triggers");
    EXPECT_EQ(Physics2D::layerFromName("Default"), 0);
    // Set as (0, 8) and read back as (8, 0): the matrix is symmetric. Bit 8 also goes from layer
    // 0's mask, while layer 8 still meets itself.
    Physics2D::ignoreLayerCollision(0, 8);
    EXPECT_FALSE(Physics2D::layersCollide(8, 0));
    EXPECT_EQ(Physics2D::collisionMask(0) & (1u << 8), 0u);
    EXPECT_TRUE(Physics2D::layersCollide(8, 8));
}

TEST_F(QueryTest, RaysSeeTheLastStepUntilTransformsAreSynced) {
    auto& line = scoreLine(1, "line");
    // Moves only the transform; the shape that rays test stays at x = 0 until the sync.
    line.transform().setPosition({10, 1, 0});
    EXPECT_TRUE(physics.raycast({0, 0}, {0, 1}, 3, "Score_Triggers"))
        << "still where the last step put it";
    physics.syncTransforms();
    EXPECT_FALSE(physics.raycast({0, 0}, {0, 1}, 3, "Score_Triggers"));
    EXPECT_TRUE(physics.raycast({10, 0}, {0, 1}, 3, "Score_Triggers"));
}

TEST_F(QueryTest, OverlapQueriesFindCollidersAtAPointAndInACircle) {
    auto& a = box({0, 0}, {1, 1}, "a");
    auto& t = box({3, 0}, {1, 1}, "t", true);
    t.setLayer(scoreLayer);
    EXPECT_EQ(physics.overlapPoint({0.2f, 0.2f}), a.getComponent<Collider2D>());
    EXPECT_EQ(physics.overlapPoint({1.5f, 0}), nullptr);
    EXPECT_EQ(physics.overlapPoint({3, 0}), t.getComponent<Collider2D>());
    EXPECT_EQ(physics.overlapPoint({3, 0}, LayerMask::all(), false), nullptr);
    EXPECT_EQ(physics.overlapPoint({3, 0}, LayerMask::fromNames({"Default"})), nullptr);

    std::vector<Collider2D*> found;
    // Box a ends at x = 0.5 and t begins at 2.5. Around 1.5, a radius of 1.1 covers 0.4 to 2.6 and
    // reaches both, while 0.9 covers 0.6 to 2.4 and reaches neither.
    EXPECT_EQ(physics.overlapCircleAll({1.5f, 0}, 1.1f, found), 2);
    EXPECT_EQ(physics.overlapCircleAll({1.5f, 0}, 0.9f, found), 0);
    // Both boxes are within reach here, so it is the mask that decides for t.
    EXPECT_EQ(physics.overlapCircle({1.5f, 0}, 1.1f, LayerMask::layer(scoreLayer)),
              t.getComponent<Collider2D>());
}

}  // namespace
