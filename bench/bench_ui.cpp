// Frame cost of a UI screen of about 200 widgets at 540 x 960 (a HUD, a masked grid of 30 items,
// a pager of 12 tiles, a half-faded dialog, decorations): the layout pass alone, layout plus
// vertex generation into a backend that keeps nothing, a whole world frame with the UI in it
// (also drawn by the headless renderer and by SDL's software one),
// and one tap routed through the tree; each with the heap allocations of a steady frame (the
// goal is none).

#include <benchmark/benchmark.h>

#include <string>

#include "engine/backend/sdl/sdl_render_backend.h"
#include "engine/backend/soft/soft_render_backend.h"
#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/render/render_system.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/event_system.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_mask.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/scroll_snap_pager.h"
#include "engine/ui/slider.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_build.h"
#include "support/alloc_counter.h"
#include "support/counting_backend.h"

namespace {

using namespace engine;
namespace ui = engine::ui;

using bench::CountingBackend;

// Counts the object itself when it carries a RectTransform and then descends into each child
// whether or not it did, so a plain object in the middle of the tree does not hide the widgets
// below it.
int countRects(const GameObject& o) {
    int n = o.getComponent<ui::RectTransform>() ? 1 : 0;
    for (size_t i = 0; i < o.childCount(); ++i) n += countRects(*o.child(i));
    return n;
}

// The scene the benchmarks share: the constructor builds the widget tree, connects one render
// backend and runs the first frames, and step() then advances it. The grid buttons capture this,
// and canvas and timer are plain pointers into the tree, so a Screen must stay where it was built;
// each benchmark keeps its own as a local.
struct Screen {
    World world;
    CountingBackend backend{{540, 960}};
    // Stays null for Output::Counting, and also when creating a software renderer failed;
    // softwareFrame() tells the two apart by having asked for one.
    std::unique_ptr<RenderBackend> software;  // a software renderer, when asked for
    ui::Canvas* canvas = nullptr;
    ui::Slider* timer = nullptr;
    int clicks = 0;
    int frame = 0;

    enum class Output { Counting, Headless, SdlSoftware };

    // The order in which root's children are created matters: the touch catcher comes first, so
    // the HUD, grid, pager and dialog lie over it and get their taps before it does.
    explicit Screen(Output output = Output::Counting) {
        std::string error;
        if (output == Output::Headless) software = SoftRenderBackend::create(540, 960, &error);
        if (output == Output::SdlSoftware)
            software = SdlRenderBackend::createSoftware(540, 960, &error);
        world.setScreenSize({540, 960});
        // Falls back to the counting backend when no software renderer exists, so the warm-up
        // frames below still have a target. Only a raw pointer is handed on; ownership stays with
        // this struct.
        RenderBackend* target = software ? software.get() : static_cast<RenderBackend*>(&backend);
        world.system<RenderSystem>().setBackend(target);
        canvas = &ui::createCanvas(world, "Canvas");
        ui::RectTransform& root = *canvas->rectTransform();
        // All three sprites are cut from this one texture, so going from panel to icon to star
        // needs no change of texture.
        auto atlas = Texture::create(engine::Image(64, 64, Color::white()), "atlas");
        auto panel = Sprite::sliced(atlas, 12, 12, 12, 12);
        auto icon = Sprite::region(atlas, {0, 0, 32, 32});
        auto star = Sprite::region(atlas, {32, 32, 32, 32});

        // Play area catcher and HUD.
        ui::Image& catcher = ui::createTouchCatcher(root, "tap capture");
        catcher.gameObject().addComponent<ui::Button>().transition = ui::Button::Transition::None;
        ui::RectTransform& hud = ui::stretchHorizontally(ui::createChild(root, "hud"), 1, 200);
        ui::addGroup(hud);
        ui::addImage(hud, panel).type = ui::Image::Type::Sliced;
        ui::place(*ui::createText(hud, "score", "128", 96).rectTransform(), {.5f, .5f}, {0, 0},
                  {400, 120});
        ui::place(*ui::createText(hud, "best", "Best 512", 40).rectTransform(), {0, .5f}, {40, 0},
                  {300, 60});
        ui::Button& pause = ui::createButton(hud, "pause", icon);
        ui::place(*pause.rectTransform(), {1, .5f}, {-40, 0}, {120, 120});
        timer = &ui::createSlider(root, "timer", panel, panel);
        ui::place(*timer->rectTransform(), {.5f, 1}, {0, -220}, {900, 40});
        // The bar only shows time: its value comes from setValue() in the benchmarks, not from
        // touches.
        timer->interactable = false;

        // A masked grid of items.
        ui::RectTransform& grid =
            ui::place(ui::createChild(root, "grid"), {.5f, .5f}, {0, -100}, {1000, 900});
        grid.gameObject().addComponent<ui::RectMask>();
        for (int i = 0; i < 30; ++i) {
            ui::Button& item = ui::createButton(grid, "item", panel);
            item.rectTransform()->gameObject().getComponent<ui::Image>()->type =
                ui::Image::Type::Sliced;
            // Five columns at a pitch of 196 and six rows at 146. Item 7 is in column 2, row 1, at
            // (412, -166). The last column ends at 20 + 784 + 180 = 984 and the last row at 20 +
            // 730 + 130 = 880, so all 30 fit the 1000 x 900 grid.
            ui::place(*item.rectTransform(), {0, 1},
                      {20.0f + (i % 5) * 196.0f, -20.0f - (i / 5) * 146.0f}, {180, 130});
            item.onClick.add([this] { ++clicks; });
            ui::createText(*item.rectTransform(), "number", std::to_string(i + 1), 48);
            ui::place(*ui::createImage(*item.rectTransform(), "done", star).rectTransform(), {1, 1},
                      {-8, -8}, {40, 40});
        }

        // A pager of tiles.
        ui::ScrollSnapPager& pager = ui::createPager(root, "balls");
        ui::place(*pager.rectTransform(), {.5f, 0}, {0, 150}, {1080, 300});
        // Twelve pages of 300 come to 3600 units against a pager 1080 wide, so most tiles lie
        // outside its view at any one time.
        pager.pageWidth = 300;
        for (int i = 0; i < 12; ++i) {
            ui::RectTransform& page = ui::createChild(*pager.content.get(), "page");
            ui::Button& tile = ui::createButton(page, "tile", panel);
            ui::place(*tile.rectTransform(), {.5f, .5f}, {0, 0}, {260, 260});
            ui::place(*ui::createImage(*tile.rectTransform(), "icon", icon).rectTransform(),
                      {.5f, .5f}, {0, 0}, {200, 200});
        }

        // A dialog fading in over everything.
        ui::RectTransform& dialog =
            ui::place(ui::createChild(root, "dialog"), {.5f, .5f}, {0, 0}, {800, 600});
        ui::addGroup(dialog, 0.5f);
        ui::addImage(dialog, panel).type = ui::Image::Type::Sliced;
        ui::createText(dialog, "title", "Challenge 7", 64);
        ui::Text& desc =
            ui::createText(dialog, "desc", "Score 20 baskets without touching the rim", 40);
        ui::stretch(*desc.rectTransform(), 40, 150, 40, 150);
        desc.setWrap(true);
        for (int i = 0; i < 2; ++i) {
            ui::Button& b = ui::createButton(dialog, i ? "start" : "close", panel);
            ui::place(*b.rectTransform(), {i ? 0.75f : 0.25f, 0}, {0, 40}, {300, 100});
            ui::createText(*b.rectTransform(), "label", i ? "Start" : "Close", 48);
        }

        // Decorations.
        while (countRects(canvas->gameObject()) < 200) {
            const int k = countRects(canvas->gameObject());
            // The running count spreads the stars sideways: with k = 190, 190 * 37 = 7030, which
            // leaves x = 30.
            ui::place(*ui::createImage(root, "star", star).rectTransform(), {0, 0},
                      {(k * 37) % 1000 * 1.0f, 600}, {30, 30});
        }
        for (int i = 0; i < 10; ++i) step();  // first renderings of the texts, buffers grown
    }

    // One frame of play. The value falls from 1 to 1/600 over 600 calls and then jumps back to 1,
    // a ten second cycle at 60 frames a second. The constructor has used ten calls already, so
    // measuring starts at frame 10.
    void step() {
        // The timer bar runs down: the fill's layout changes every frame.
        timer->setValue(1.0f - static_cast<float>(frame++ % 600) / 600.0f);
        world.frame(1.0 / 60.0);
    }
};

/// Counters of a run; draw figures only when the loop drew (calls0 and tris0 taken before it).
void report(benchmark::State& state, const bench::AllocationScope& allocations, const Screen& s,
            int64_t calls0 = -1, int64_t tris0 = 0) {
    const double n = static_cast<double>(state.iterations());
    // The allocation count must be read before anything else here, because adding counters to the
    // state's map allocates too and the caller's scope is still open.
    state.counters["allocs_per_frame"] = static_cast<double>(allocations.count()) / n;
    state.counters["widgets"] = countRects(s.canvas->gameObject());
    if (calls0 >= 0) {
        state.counters["draw_calls_per_frame"] = static_cast<double>(s.backend.calls - calls0) / n;
        state.counters["triangles_per_frame"] =
            static_cast<double>(s.backend.triangles - tris0) / n;
    }
}

// Calls the canvas directly, without a world frame, so nothing is drawn and report() gets no draw
// figures. The slider has to move on each pass, or the layout would have nothing new to work out.
void BM_Ui200_Layout(benchmark::State& state) {
    Screen s;
    s.world.setScreenSize({540, 960});
    int f = 0;
    bench::AllocationScope allocations;
    for (auto _ : state) {
        s.timer->setValue(1.0f - static_cast<float>(f++ % 600) / 600.0f);
        s.canvas->layout();
    }
    report(state, allocations, s);
}

void BM_Ui200_LayoutAndDraw(benchmark::State& state) {
    Screen s;
    int f = 0;
    // The constructor's warm-up frames have already drawn into this backend, so the totals are
    // noted here and subtracted in report().
    const int64_t calls0 = s.backend.calls, tris0 = s.backend.triangles;
    bench::AllocationScope allocations;
    for (auto _ : state) {
        s.timer->setValue(1.0f - static_cast<float>(f++ % 600) / 600.0f);
        s.canvas->draw(s.backend, {540, 960});
    }
    report(state, allocations, s, calls0, tris0);
}

void BM_Ui200_WorldFrame(benchmark::State& state) {
    Screen s;
    const int64_t calls0 = s.backend.calls, tris0 = s.backend.triangles;
    bench::AllocationScope allocations;
    for (auto _ : state) s.step();
    report(state, allocations, s, calls0, tris0);
}

// Shared body of the two software renderer runs. Their drawing bypasses the counting backend, so
// no draw figures are passed to report().
void softwareFrame(benchmark::State& state, Screen::Output output) {
    Screen s(output);
    // Without this check the run would time the counting backend under a software renderer's name.
    if (!s.software) {
        state.SkipWithError("no software renderer");
        return;
    }
    bench::AllocationScope allocations;
    for (auto _ : state) s.step();
    report(state, allocations, s);
}

// The headless renderer (our own rasterizer), and SDL's software renderer for comparison.
void BM_Ui200_SoftwareFrame(benchmark::State& state) {
    softwareFrame(state, Screen::Output::Headless);
}
void BM_Ui200_SdlSoftwareFrame(benchmark::State& state) {
    softwareFrame(state, Screen::Output::SdlSoftware);
}

void BM_Ui200_TapRouting(benchmark::State& state) {
    Screen s;
    // Events go straight to the event system and no world frame runs in the loop, so the figure is
    // the routing alone.
    ui::EventSystem& events = ui::UiSystem::of(s.world).events();
    // The last item of the grid's first row, beside the dialog: canvas (1000, 1280) at half scale.
    const Vec2 at{500, 640};
    const PointerEvent down{PointerEvent::Type::Down, 0, at}, up{PointerEvent::Type::Up, 0, at};
    // One tap before measuring, so that whatever the first one sets up stays out of the allocation
    // count; clicks0 is read after it for the same reason.
    events.onPointer(down);
    events.onPointer(up);
    const int clicks0 = s.clicks;
    bench::AllocationScope allocations;
    for (auto _ : state) {
        events.onPointer(down);
        events.onPointer(up);
    }
    report(state, allocations, s);
    // Checks the aim: 1 means each tap reached a grid item, while 0 would mean the benchmark timed
    // taps that miss. Moving the grid or widening the dialog can change it.
    state.counters["clicks_per_tap"] =
        static_cast<double>(s.clicks - clicks0) / static_cast<double>(state.iterations());
}

}  // namespace

BENCHMARK(BM_Ui200_Layout)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Ui200_LayoutAndDraw)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Ui200_WorldFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Ui200_SoftwareFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Ui200_SdlSoftwareFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Ui200_TapRouting)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
