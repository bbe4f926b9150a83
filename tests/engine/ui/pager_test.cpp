/*
 * Tests a pager that slides a row of pages sideways and comes to rest on one of them. The fixture
 * builds the pager on the shared canvas, puts a button on each page and logs page changes and
 * clicks; a test then drives a finger or goToPage and compares the logs and positions. Each
 * pointer call runs one frame of 1/60 s, so the number of steps in a swipe sets its speed. Results
 * that depend on a finished glide are read after settle().
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/ui/scroll_snap_pager.h"
#include "engine/ui/ui_fixture.h"

using namespace engine;
using namespace engine::ui;
using ui_test::UiFixture;

namespace {

/// A full-width pager of five pages, 1080 units apart, each with a button in its middle.
struct Pages : UiFixture {
    // root() needs the canvas made by the base constructor, which has finished by the time this
    // initializer runs.
    ScrollSnapPager& pager = createPager(root(), "balls");
    std::vector<Button*> tiles;
    std::vector<int> changes;
    std::vector<int> clicks;

    explicit Pages(int count = 5) {
        place(*pager.rectTransform(), {.5f, .5f}, {0, 0}, {1080, 600});  // y 660 to 1260
        for (int i = 0; i < count; ++i) addPage();
        pager.onPageChanged.add([this](int p) { changes.push_back(p); });
        frame();
    }

    Button& addPage() {
        RectTransform& page = createChild(*pager.content.get(), "page");
        // The anchors pin the page to the left edge at full height; its place in the row comes
        // from the pager.
        page.setAnchors({0, 0}, {0, 1});
        Button& b = createButton(page, "tile");
        place(*b.rectTransform(), {.5f, .5f}, {0, 0}, {300, 300});
        // Taken before the push, so it equals the button's position in tiles; the lambda keeps its
        // own copy.
        const int index = static_cast<int>(tiles.size());
        b.onClick.add([this, index] { clicks.push_back(index); });
        tiles.push_back(&b);
        return b;
    }

    /// Drags across the screen by `dx` pixels in `steps` frames, then releases.
    void swipe(float dx, int steps, float fromX = 540) {
        // The travel per frame is dx / steps: -200 in 3 steps is about 67 pixels a frame or 4000 a
        // second, while -400 in 120 steps is 200 a second. The release repeats the position of the
        // last move.
        down({fromX, 960});
        for (int i = 1; i <= steps; ++i) move({fromX + dx * i / steps, 960});
        up({fromX + dx, 960});
    }

    // 90 frames are 1.5 seconds, the time a glide in these tests has to finish in.
    void settle() { frames(90); }
};

TEST(PagerTest, PagesAreLaidOutInARowAndTheFirstOneIsShown) {
    Pages f;
    EXPECT_EQ(f.pager.pageCount(), 5);
    EXPECT_EQ(f.pager.currentPage(), 0);
    // A tile is 300 wide in the middle of a 1080 page, so it starts at 540 - 150 = 390, and
    // vertically at 960 - 150 = 810.
    for (int i = 0; i < 5; ++i) {
        const Rect r = f.tiles[i]->rectTransform()->canvasRect();
        EXPECT_NEAR(r.x, 390 + 1080.0f * i, 1e-2f) << i;
        EXPECT_NEAR(r.y, 810, 1e-2f) << i;
    }
    // Pages beyond the viewport are clipped away by its mask.
    f.frame();
    // Six vertices make one quad of two triangles; unclipped calls add nothing to the sum.
    int tileQuads = 0;
    for (auto& c : f.backend.calls)
        tileQuads += c.clipped ? static_cast<int>(c.vertices.size()) / 6 : 0;
    EXPECT_EQ(tileQuads, 5) << "all five are drawn, clipped to the viewport";
    EXPECT_TRUE(f.backend.calls.back().clipped);
    EXPECT_NEAR(f.backend.calls.back().clip.y, 1920 - 1260, 1e-3f);
}

TEST(PagerTest, ReleaseSnapsToTheNearestPageOrTheNextOneWhenFlung) {
    struct Case {
        const char* name;
        int startPage;
        float dx;
        int steps;
        int page;
    };
    // Slow drags go by distance: 400 of 1080 is 0.37 of a page and falls back, 600 is 0.56 and
    // moves on. The quick ones cover 200, or 0.19 of a page, and still turn it because of their
    // speed. At both ends the result stays within 0 to 4.
    const Case cases[] = {
        {"slow short drag snaps back", 0, -400, 120, 0},
        {"slow drag past half a page", 0, -600, 120, 1},
        {"slow drag back past half a page", 2, 600, 120, 1},
        {"quick short fling forwards", 0, -200, 3, 1},
        {"quick short fling backwards", 3, 200, 3, 2},
        {"fling beyond the last page stays", 4, -300, 3, 4},
        {"fling before the first page stays", 0, 300, 3, 0},
        {"slow drag far beyond the first page", 0, 900, 120, 0},
    };
    for (const Case& c : cases) {
        Pages f;
        f.pager.goToPage(c.startPage, false);
        // The jump to a start page other than 0 is itself logged as a change, so the log is
        // emptied to hold the swipe's result alone.
        f.changes.clear();
        f.swipe(c.dx, c.steps);
        // The release leaves the row between pages or past an end, so a glide is due even where
        // the page stays the same.
        EXPECT_TRUE(f.pager.moving()) << c.name;
        f.settle();
        EXPECT_FALSE(f.pager.moving()) << c.name;
        EXPECT_EQ(f.pager.currentPage(), c.page) << c.name;
        EXPECT_NEAR(f.pager.pagePosition(), c.page, 1e-4f) << c.name;
        if (c.page == c.startPage) {
            EXPECT_TRUE(f.changes.empty()) << c.name;
        } else {
            EXPECT_EQ(f.changes, std::vector<int>{c.page})
                << c.name << ": raised once, when it settled";
        }
        EXPECT_TRUE(f.clicks.empty()) << c.name << ": a drag is no click";
    }
}

TEST(PagerTest, AHeldFingerThatStopsBeforeLiftingDoesNotFling) {
    Pages f;
    f.down({540, 960});
    f.move({440, 960});
    f.move({340, 960});
    // The two moves are as fast as a fling, but a third of a second of rest lets that speed lapse.
    // What counts then is the distance, 200 of 1080, which is nearer to page 0.
    f.frames(20);  // holds still
    f.up({340, 960});
    f.settle();
    EXPECT_EQ(f.pager.currentPage(), 0);
    EXPECT_TRUE(f.changes.empty());
}

TEST(PagerTest, PageChangedIsRaisedWhenTheGlideEndsNotBefore) {
    Pages f;
    f.swipe(-700, 30);
    EXPECT_TRUE(f.changes.empty());
    // currentPage() keeps the page last settled on, while targetPage() already names the one the
    // glide is heading for.
    EXPECT_EQ(f.pager.currentPage(), 0);
    EXPECT_EQ(f.pager.targetPage(), 1);
    f.frames(2);
    EXPECT_TRUE(f.changes.empty());
    f.settle();
    EXPECT_EQ(f.changes, std::vector<int>{1});
}

TEST(PagerTest, GoToPageGlidesOrJumpsAndReportsOnlyRealChanges) {
    Pages f;
    f.pager.goToPage(3);
    EXPECT_EQ(f.pager.currentPage(), 0);
    f.frames(5);
    EXPECT_GT(f.pager.pagePosition(), 0.5f);
    EXPECT_TRUE(f.changes.empty());
    f.settle();
    EXPECT_EQ(f.changes, std::vector<int>{3});
    EXPECT_EQ(f.pager.currentPage(), 3);

    f.pager.goToPage(3);  // already there
    f.settle();
    EXPECT_EQ(f.changes.size(), 1u);
    EXPECT_FALSE(f.pager.moving());

    // With false the pager jumps: the change is raised inside the call, and the tile's rect is
    // right with no frame in between.
    f.pager.goToPage(1, false);
    EXPECT_EQ(f.changes, (std::vector<int>{3, 1}));
    EXPECT_NEAR(f.pager.pagePosition(), 1, 1e-5f);
    EXPECT_NEAR(f.tiles[1]->rectTransform()->canvasRect().x, 390, 1e-2f);

    f.pager.goToPage(99, false);  // clamped to the last page
    EXPECT_EQ(f.pager.currentPage(), 4);
    f.pager.goToPage(-5);
    f.settle();
    EXPECT_EQ(f.pager.currentPage(), 0);
    EXPECT_EQ(f.changes, (std::vector<int>{3, 1, 4, 0}));

    // Heading somewhere else before arriving reports only the final page.
    f.pager.goToPage(2);
    // Three frames are too few to reach page 2, so it never enters the log.
    f.frames(3);
    f.pager.goToPage(4);
    f.settle();
    EXPECT_EQ(f.changes, (std::vector<int>{3, 1, 4, 0, 4}));
}

TEST(PagerTest, TapOnATileClicksItAndADragStartedOnItDoesNot) {
    Pages f;
    f.tap({540, 960});
    EXPECT_EQ(f.clicks, std::vector<int>{0});
    EXPECT_FALSE(f.pager.moving());

    // A small jitter under the drag threshold is still a tap.
    f.down({540, 960});
    // 8 across and 2 up is about 8.2 pixels of travel.
    f.move({548, 962});
    f.up({548, 962});
    EXPECT_EQ(f.clicks, (std::vector<int>{0, 0}));

    f.swipe(-700, 20);
    f.settle();
    EXPECT_EQ(f.clicks.size(), 2u);
    EXPECT_FALSE(f.tiles[0]->pressed()) << "the drag cancelled the press";
    EXPECT_EQ(f.pager.currentPage(), 1);
    f.tap({540, 960});
    EXPECT_EQ(f.clicks, (std::vector<int>{0, 0, 1}));

    // Dragging in the gap between tiles works too: the viewport catches the pointer.
    f.swipe(-700, 20, 900);
    f.settle();
    // The press at x 900 was to the right of the tile, which ends at 690.
    EXPECT_EQ(f.pager.currentPage(), 2);
}

TEST(PagerTest, PageCountFollowsTheActiveChildren) {
    Pages f(0);
    EXPECT_EQ(f.pager.pageCount(), 0);
    f.pager.goToPage(2);  // nothing to go to
    f.swipe(-700, 10);
    f.settle();
    EXPECT_TRUE(f.changes.empty());

    for (int i = 0; i < 3; ++i) f.addPage();
    f.frame();
    EXPECT_EQ(f.pager.pageCount(), 3);
    // The tile's parent is its page, so this takes the whole page out of the row and not just the
    // button.
    f.tiles[1]->rectTransform()->parentRect()->gameObject().setActive(false);
    f.frame();
    EXPECT_EQ(f.pager.pageCount(), 2);
    EXPECT_NEAR(f.tiles[2]->rectTransform()->canvasRect().x, 390 + 1080, 1e-2f)
        << "the row closes up";
    // Two pages remain, so 5 is clamped to index 1.
    f.pager.goToPage(5, false);
    EXPECT_EQ(f.pager.currentPage(), 1);
}

TEST(PagerTest, NarrowerPagesShowTheirNeighbours) {
    Pages f;
    f.pager.pageWidth = 400;
    f.pager.goToPage(2, false);
    f.frame();
    // Page 2 centred, its neighbours 400 units to each side.
    EXPECT_NEAR(f.tiles[2]->rectTransform()->canvasRect().center().x, 540, 1e-2f);
    EXPECT_NEAR(f.tiles[1]->rectTransform()->canvasRect().center().x, 140, 1e-2f);
    EXPECT_NEAR(f.tiles[3]->rectTransform()->canvasRect().center().x, 940, 1e-2f);
    // 250 of 400 is 0.63 of a page and moves on; on a 1080 page the same drag would be 0.23 and
    // fall back.
    f.swipe(-250, 60);  // more than half of a 400-wide page, slowly
    f.settle();
    EXPECT_EQ(f.pager.currentPage(), 3);
}

}  // namespace
