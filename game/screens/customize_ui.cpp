/*
 * Runs the ball shop page: a snapping list of ball tiles, with details and actions for the ball on
 * the current page. The balls are sorted once and a tile is cloned for each, so a ball's position
 * in the list, its tile's index and its pager page are the same number. A page change goes from
 * the pager to SelectBall, which notifies the tiles, sets the selected ball and redraws the
 * details. Using, trying and buying act on that selected ball; storage updates and unlocks trigger
 * further redraws. Purchases and newly unlocked balls share one fire sweep effect, timed by
 * routines.
 */
#include "game/screens/customize_ui.h"

#include <algorithm>
#include <charconv>

#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/fx/particle_system.h"
#include "engine/render/camera.h"
#include "engine/render/renderer.h"
#include "engine/tween/tween.h"
#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/scroll_snap_pager.h"
#include "engine/ui/slider.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_tweens.h"
#include "framework/core/app.h"
#include "framework/core/map.h"
#include "framework/core/services.h"
#include "framework/services/ads.h"
#include "framework/services/game_mission.h"
#include "framework/services/haptics.h"
#include "framework/services/rewarded_video.h"
#include "framework/services/sound.h"
#include "framework/storage/storage.h"
#include "framework/storage/storage_extensions.h"
#include "framework/utils/format.h"
#include "framework/virtuals/virtuals_pool.h"
#include "game/play/hoopy_config.h"
#include "game/play/hoopy_session.h"
#include "game/progression/ball.h"
#include "game/progression/constants.h"
#include "game/progression/hoopy_game.h"
#include "game/screens/hoopy_screen.h"

namespace Hoopy {

namespace ui = engine::ui;
using Brindle::Core::StorageExtensions;
using Virtuals::Ball;
namespace wait = engine::wait;

namespace {

constexpr const char* kDefaultBall = "ball_1";
// The same name is passed to show() and compared in OnVideoReward, so both sides have to keep
// using this constant.
constexpr const char* kTryPlacement = "video_shop_balls_try";
constexpr const char* kStarsPlacement = "video_shop_stars";

bool equalsIgnoreCase(const std::string& a, const char* b) {
    const std::string_view v(b);
    if (a.size() != v.size()) return false;
    // The casts matter: std::tolower is undefined for negative values, which a plain char holds
    // for non-ASCII bytes where char is signed.
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(v[i])))
            return false;
    return true;
}

/// The number that orders balls of one store order: the text between the id's first "_" and
/// the next one (or the end), 0 when it is no integer; the store order for ids without "_".
int idNumber(const Ball& b) {
    const std::string& id = b.id();
    const size_t first = id.find('_');
    if (first == std::string::npos) return b.storeOrder();
    const size_t end = id.find('_', first + 1);
    const std::string_view text = std::string_view(id).substr(
        first + 1, end == std::string::npos ? std::string::npos : end - first - 1);
    int value = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first non-digit and still reports success, so the end pointer is
    // checked too. "ball_12" and "ball_12_x" both give 12, while "ball_12x" gives 0, as does a
    // number too large for an int.
    if (ec != std::errc() || ptr != text.data() + text.size() || text.empty()) return 0;
    return value;
}

}  // namespace

// ---- BallItem --------------------------------------------------------------------------------

BallItem::BallItem(const BallItem& o)
    : AppObject(o),
      _button(o._button),
      _icon(o._icon),
      _selectedImage(o._selectedImage),
      _usedImage(o._usedImage) {}

BallItem::~BallItem() = default;

// A cloned tile starts with the template's references. Remapping points them at the clone's own
// button and images; otherwise each tile would draw on the template's.
void BallItem::remapReferences(const engine::CloneMap& map) {
    _button = map.remap(_button);
    _icon = map.remap(_icon);
    _selectedImage = map.remap(_selectedImage);
    _usedImage = map.remap(_usedImage);
}

void BallItem::preInitialize() {
    if (ui::Button* b = _button.get()) b->onClick.add([this] { BallClicked(); });
}

void BallItem::onActive() {
    Brindle::Core::App* a = app();
    // The flag keeps a repeated activation from adding the same handlers twice; onDeactive removes
    // them and clears it. Hidden tiles therefore miss updates, which is why both views are
    // refreshed at the end of this method.
    if (a && !_subscribed) {
        a->unlocks().onUpdate.add(this, &BallItem::InvalidateView);
        a->slots().onUpdate.add(this, &BallItem::InvalidateView);
    }
    if (!_customizeUI) _customizeUI.reset(getParent<CustomizeUI>());
    if (CustomizeUI* c = _customizeUI.get(); c && !_subscribed)
        c->onPageChange.add(this, &BallItem::InvalidateSelected);
    _subscribed = true;
    InvalidateSelected();
    InvalidateView();
}

void BallItem::onDeactive() {
    if (!_subscribed) return;
    if (Brindle::Core::App* a = app()) {
        a->unlocks().onUpdate.remove(this, &BallItem::InvalidateView);
        a->slots().onUpdate.remove(this, &BallItem::InvalidateView);
    }
    if (CustomizeUI* c = _customizeUI.get())
        c->onPageChange.remove(this, &BallItem::InvalidateSelected);
    _subscribed = false;
}

void BallItem::SetBall(Ball* ball, int index) {
    _ball = ball;
    _index = index;
    // A tile that is not yet active in the hierarchy skips the redraw, since onActive draws it
    // anyway.
    if (gameObject().activeInHierarchy()) InvalidateView();
}

void BallItem::InvalidateView() {
    Brindle::Core::App* a = app();
    if (!_ball || !a) return;
    ui::Image* icon = _icon.get();
    if (icon) icon->setSprite(_ball->icon());
    // The used mark is cleared first and set again only for an unlocked ball whose id is in the
    // slot, so a tile that loses the slot also loses its mark.
    if (ui::Image* used = _usedImage.get()) used->gameObject().setActive(false);
    if (StorageExtensions::has(a->unlocks(), *_ball)) {
        if (icon) icon->setColor({1, 1, 1, 1});
        // With nothing stored in the slot, the default ball counts as the used one.
        if (a->slots().get(Constants::Slots::Ball, kDefaultBall) == _ball->id())
            if (ui::Image* used = _usedImage.get()) used->gameObject().setActive(true);
    } else if (icon) {
        icon->setColor({kLockedShade, kLockedShade, kLockedShade, 1});
    }
}

// Runs on every active tile at each page change, so the tile that was left shrinks and fades its
// frame while the new one grows. Selection is the tile's index compared with the pager's page, not
// with the selected ball.
void BallItem::InvalidateSelected() {
    CustomizeUI* c = _customizeUI.get();
    ui::Image* frame = _selectedImage.get();
    ui::Image* icon = _icon.get();
    const bool selected = c && _index == c->selectedIndex();
    if (frame) {
        // Tweens still running from an earlier page change are stopped first, so that quick
        // swiping does not leave two of them pulling the same frame or icon to different ends.
        ui::stopTweens(*frame);
        // Restarting from 0 makes the selected frame visibly fade in; a deselected one fades out
        // from whatever alpha it has.
        if (selected) frame->setAlpha(0);
        ui::fadeTo(*frame, selected ? 1.0f : 0.0f, kSelectDuration);
    }
    if (icon) {
        engine::tween::killAll(icon->gameObject());
        engine::tween::scale(icon->gameObject(), selected ? kSelectedScale : 1.0f, kSelectDuration);
    }
}

void BallItem::BallClicked() {
    if (CustomizeUI* c = _customizeUI ? _customizeUI.get() : getParent<CustomizeUI>())
        c->OnBallClick(_index);
}

// ---- CustomizeUI -----------------------------------------------------------------------------

CustomizeUI::~CustomizeUI() = default;

// Orders by store order first, then by the number in the id, so within one store order "ball_2"
// comes before "ball_10", which plain text order would reverse. Negative means a goes first; 0
// means neither does.
int CustomizeUI::compareBalls(const Ball& a, const Ball& b) {
    if (a.storeOrder() != b.storeOrder()) return a.storeOrder() - b.storeOrder();
    return idNumber(a) - idNumber(b);
}

// Strictly less, as std::stable_sort requires: two balls that compare equal give false both ways
// and keep their order from the pool.
bool CustomizeUI::sortsBefore(const Ball& a, const Ball& b) {
    return compareBalls(a, b) < 0;
}

HoopyScreen* CustomizeUI::screen() const {
    return getParent<HoopyScreen>();
}

void CustomizeUI::preInitialize() {
    Brindle::Core::App* a = app();
    if (a && a->services()) {
        _ads = a->services()->get<Brindle::Services::Ads>();
        _sound = a->services()->get<Brindle::Services::Sound>();
        _haptics = a->services()->get<Brindle::Services::Haptics>();
    }
    _game.reset(getParent<HoopyGame>());
    if (HoopyGame* g = _game.get()) {
        g->onBallUnlocked.add(this, &CustomizeUI::OnBallUnlocked);
        // Picks up an unlock that happened before this page was subscribed, so that it is still
        // celebrated when the page first opens.
        if (Ball* last = g->LastUnlockedBall()) _lastUnlockedBall = last;
    }
    // Saved before the first InvalidateView(), which tints the name. Locked balls go back to this
    // colour.
    if (ui::Text* name = _ballNameText.get()) _ballNameTextColor = name->color();
    if (a) {
        _missions = a->pool().get<Brindle::Services::GameMission>();
        _balls = a->pool().get<Ball>();
    }
    // Has to come before InitBallList(), which fixes each ball's index as its tile number; sorting
    // later would separate tiles from their balls.
    std::stable_sort(_balls.begin(), _balls.end(),
                     [](Ball* x, Ball* y) { return sortsBefore(*x, *y); });
    InitBallList();
    InvalidateView();

    if (ui::Button* b = _homeButton.get()) b->onClick.add([this] { GotoHome(); });
    if (ui::Button* b = _challengesButton.get()) b->onClick.add([this] { GotoChallenges(); });
    // The used ball's picture takes the list back to it.
    if (ui::Button* b = _usedBallButton.get()) b->onClick.add([this] { GotoUsedBall(); });
    for (auto* w : {&_useButton, &_useButton2})
        if (ui::Button* b = w->get()) b->onClick.add([this] { UseBall(); });
    if (ui::Button* b = _buyButton.get()) b->onClick.add([this] { BuyBall(); });
    for (auto* w : {&_tryButton, &_tryButton2})
        if (ui::Button* b = w->get()) b->onClick.add([this] { TryBall(); });
    if (ui::Button* b = _starsRvPlacement.get()) b->onClick.add([this] { OnStarsPlacement(); });
}

void CustomizeUI::onActive() {
    Brindle::Core::App* a = app();
    if (a && !_subscribed) {
        a->slots().onUpdate.add(this, &CustomizeUI::InvalidateView);
        // Buy follows the balance: stars from a video or a reward enable it at once.
        a->currencies().onUpdate.add(this, &CustomizeUI::InvalidateView);
        if (_ads && _ads->video())
            _ads->video()->subscribeReward(this,
                                           [this](const std::string& p) { OnVideoReward(p); });
        _subscribed = true;
    }
    // Decided at activation, not when the delayed call runs. A ball unlocked during the delay does
    // not change this opening; it stays remembered instead.
    const bool celebrate = _lastUnlockedBall != nullptr;
    invoke("open", kOpenDelay, [this, celebrate] {
        if (celebrate)
            GotoLastUnlockedBall();
        else
            GotoUsedBall();
    });
}

void CustomizeUI::onDeactive() {
    cancelInvoke("open");
    // Leaving stops the sweeps' routines: their fire and the dimming go with the screen.
    bool swept = false;
    // The references are weak, so sweeps already destroyed by their own routine are skipped here
    // and do not count as swept.
    for (auto& e : _sweeps)
        if (engine::GameObject* o = e.get()) {
            o->destroy();
            swept = true;
        }
    _sweeps.clear();
    if (swept)
        if (HoopyScreen* s = screen()) s->DOFader(0, kFaderDuration);
    if (!_subscribed) return;
    if (Brindle::Core::App* a = app()) {
        a->slots().onUpdate.remove(this, &CustomizeUI::InvalidateView);
        a->currencies().onUpdate.remove(this, &CustomizeUI::InvalidateView);
    }
    if (_ads && _ads->video()) _ads->video()->unsubscribeReward(this);
    _subscribed = false;
}

// The game subscription lasts as long as the object, unlike those made in onActive, so a ball
// unlocked while the page is hidden is remembered for the next opening.
void CustomizeUI::onDestroy() {
    if (HoopyGame* g = _game.get()) g->onBallUnlocked.remove(this, &CustomizeUI::OnBallUnlocked);
}

void CustomizeUI::OnBallUnlocked(Ball* const& ball) {
    _lastUnlockedBall = ball;
    // The count and the tile change while the screen shows (a video watched here unlocks).
    if (gameObject().activeInHierarchy()) InvalidateView();
}

void CustomizeUI::InitBallList() {
    ui::ScrollSnapPager* pager = _ballSnapper.get();
    if (pager) pager->onPageChanged.add([this](int page) { SelectBall(page); });
    engine::GameObject* tile = _ballTemplate.get();
    ui::RectTransform* list = _ballList.get();
    if (tile && list) {
        for (size_t i = 0; i < _balls.size(); ++i) {
            engine::GameObject& copy = tile->clone(&list->gameObject(), false, true);
            copy.setName(_balls[i]->id());
            copy.transform().setLocalScale({1, 1, 1});
            // The loop index becomes the tile's number, which InvalidateSelected and OnBallClick
            // compare with the pager's page. Adding, removing or reordering tiles without
            // renumbering them would mark and use the wrong ball.
            if (BallItem* item = copy.getComponent<BallItem>())
                item->SetBall(_balls[i], static_cast<int>(i));
        }
    }
    // Gives the details a ball to show before the pager reports its first page change. It stays
    // null when the slot names no ball in the list.
    _selectedBall = usedBall();
}

// Looks the slot's id up in the sorted list and returns null when nothing matches; callers have to
// handle that, and GotoBall does so by returning at once.
Ball* CustomizeUI::usedBall() const {
    Brindle::Core::App* a = app();
    if (!a) return nullptr;
    const std::string id = a->slots().get(Constants::Slots::Ball, std::string());
    for (Ball* b : _balls)
        if (b->id() == id) return b;
    return nullptr;
}

int CustomizeUI::selectedIndex() const {
    ui::ScrollSnapPager* pager = _ballSnapper.get();
    return pager ? pager->currentPage() : 0;
}

// Rebuilds all details from current state, so it can be called after any change. A selected ball
// that is in use shows the used text and no group; otherwise exactly one group applies: owned,
// stars or mission.
void CustomizeUI::InvalidateView() {
    Brindle::Core::App* a = app();
    HoopyGame* game = _game.get();
    const int unlocked = game ? static_cast<int>(game->UnlockedBalls().size()) : 0;
    const int total = static_cast<int>(_balls.size());
    if (ui::Text* t = _ballsCountText.get()) {
        Brindle::formatvInto(_textScratch, kBallsCountFormat, unlocked, total);
        t->setText(_textScratch);
    }
    if (ui::Slider* s = _ballsCountSlider.get()) {
        s->setRange(0, static_cast<float>(total));
        // Set without notifying, so this redraw does not set off the slider's own change handlers.
        s->setValueWithoutNotify(static_cast<float>(unlocked));
    }
    Ball* used = usedBall();
    ui::Text* name = _ballNameText.get();
    for (auto* g : {&_ownedBallGroup, &_missionBallGroup, &_starBallGroup})
        if (engine::GameObject* o = g->get()) o->setActive(false);
    Ball* selected = _selectedBall;
    if (selected) {
        if (name) name->setText(selected->display());
        auto tintName = [&](engine::Color c) {
            if (!name) return;
            // Stops a tint still running from the previous ball, which would otherwise compete
            // with the new colour.
            ui::stopTweens(*name);
            ui::colorTo(*name, c, kColorDuration);
        };
        if (used && used->id() == selected->id()) {
            if (engine::GameObject* o = _usedBallText.get()) o->setActive(true);
            tintName(selected->baseColor());
        } else {
            if (engine::GameObject* o = _usedBallText.get()) o->setActive(false);
            if (a && StorageExtensions::has(a->unlocks(), *selected)) {
                if (engine::GameObject* o = _ownedBallGroup.get()) o->setActive(true);
                tintName(selected->baseColor());
            } else {
                tintName(_ballNameTextColor);
                if (selected->cost() == Ball::Cost::Stars) {
                    if (engine::GameObject* o = _starBallGroup.get()) o->setActive(true);
                    // Buy is enabled by the same balance test that BuyBallCo repeats before it
                    // takes the stars, so the two conditions should change together.
                    if (ui::Button* b = _buyButton.get())
                        b->setInteractable(a && StorageExtensions::moreThan(
                                                    a->currencies(), Constants::Currencies::Stars,
                                                    selected->starsCost()));
                    if (ui::Text* t = _buyStarsText.get())
                        t->setText(std::to_string(selected->starsCost()));
                } else {
                    if (engine::GameObject* o = _missionBallGroup.get()) o->setActive(true);
                    if (ui::Text* t = _missionUnlockText.get()) {
                        ballUnlockDescInto(_textScratch);
                        t->setText(_textScratch);
                    }
                }
            }
        }
    }
    // Shows the ball in use, not the selected one; with no used ball the previous picture stays.
    if (ui::Image* image = _ballImage.get(); image && used) image->setSprite(used->icon());
}

std::string CustomizeUI::ballUnlockDesc() const {
    std::string text;
    ballUnlockDescInto(text);
    return text;
}

// Finds the first mission whose reward has the selected ball's id and writes its description in
// capitals, so "Score 10" becomes "SCORE 10". Without a selection or a matching mission, the text
// for an unknown unlock remains, unchanged in case.
void CustomizeUI::ballUnlockDescInto(std::string& out) const {
    // Cleared and appended, not assigned: GCC 12's -O3 sees a false overlap in assign (-Wrestrict).
    out.clear();
    out.append(kUnknownUnlock);
    if (!_selectedBall) return;
    for (Brindle::Services::GameMission* m : _missions) {
        Brindle::Virtuals::Virtual* reward = m->reward();
        if (reward && reward->id() == _selectedBall->id()) {
            out.assign(m->description());
            for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            return;
        }
    }
}

void CustomizeUI::SelectBall(int index) {
    // Page numbers come from the pager, so one without a ball is ignored before any sound,
    // vibration or notification.
    if (index < 0 || index >= static_cast<int>(_balls.size())) return;
    // Tiles compare their index with the pager's page, so they can be notified before
    // _selectedBall changes. A listener that needs the selected ball would still see the old one
    // here.
    onPageChange.invoke();
    if (_haptics) _haptics->hap(Brindle::Services::Haptics::Strength::Light, false);
    if (_sound && _navSound) _sound->play(_navSound);
    _selectedBall = _balls[static_cast<size_t>(index)];
    InvalidateView();
}

// The first tap on a tile scrolls to it and a tap on the current one uses it. Scrolling does not
// select directly: the pager's page change calls SelectBall.
void CustomizeUI::OnBallClick(int index) {
    if (index == selectedIndex()) {
        UseBall();
        return;
    }
    if (ui::ScrollSnapPager* pager = _ballSnapper.get()) pager->goToPage(index);
}

void CustomizeUI::GotoBall(const Ball* ball) {
    if (!ball) return;
    for (size_t i = 0; i < _balls.size(); ++i) {
        if (_balls[i]->id() != ball->id()) continue;
        // Asks the pager to move only when the ball is on another page. A ball that is not in the
        // list leaves the page as it is.
        if (static_cast<int>(i) != selectedIndex())
            if (ui::ScrollSnapPager* pager = _ballSnapper.get())
                pager->goToPage(static_cast<int>(i));
        return;
    }
}

void CustomizeUI::GotoUsedBall() {
    GotoBall(usedBall());
}

void CustomizeUI::GotoLastUnlockedBall() {
    if (Ball* ball = _lastUnlockedBall) {
        startRoutine(FireAnimationCo(ball));
        GotoBall(ball);
    }
    // Cleared so that one unlock is celebrated once. The routine has its own copy of the pointer
    // and does not depend on the field.
    _lastUnlockedBall = nullptr;
}

void CustomizeUI::UseBall() {
    Brindle::Core::App* a = app();
    // A locked ball is refused here, which matters because a tap on the current tile arrives
    // without checking ownership.
    if (!a || !_selectedBall || !StorageExtensions::has(a->unlocks(), *_selectedBall)) return;
    a->slots().set(Constants::Slots::Ball, _selectedBall->id());
    InvalidateView();
    if (HoopyScreen* s = screen()) s->GotoHome();
}

void CustomizeUI::TryBall() {
    // In the editor on Windows the trial starts at once. Elsewhere it starts only when the video's
    // reward comes back through OnVideoReward, which is subscribed while this page is active.
    if (world().platform.editor && world().platform.windows) {
        OnTryBall();
        return;
    }
    if (_ads && _ads->video()) _ads->video()->show(kTryPlacement);
}

void CustomizeUI::OnVideoReward(const std::string& placement) {
    // Rewards for other placements arrive here too and are ignored. Stars from a video show up
    // through the currency update instead.
    if (equalsIgnoreCase(placement, kTryPlacement)) OnTryBall();
}

void CustomizeUI::OnTryBall() {
    HoopyGame* game = _game.get();
    HoopySession* session = game ? game->Session() : nullptr;
    if (!session || !_selectedBall) return;
    Brindle::Core::MapRef config = Brindle::Core::newMap();
    // The ball is passed in this session's config only; the slot and the unlocks stay untouched,
    // so trying a ball neither equips nor grants it.
    config->put(HoopyConfig::BallVirtual, _selectedBall->id());
    session->start(config);
}

void CustomizeUI::OnStarsPlacement() {
    if (_ads && _ads->video()) _ads->video()->show(kStarsPlacement);
}

void CustomizeUI::BuyBall() {
    startRoutine(BuyBallCo());
}

void CustomizeUI::GotoHome() {
    if (HoopyScreen* s = screen()) s->GotoHome();
}

void CustomizeUI::GotoChallenges() {
    if (HoopyScreen* s = screen()) s->GotoChallenges();
}

// Dims the screen, sends the fire across it from left to right at mid-height and plays the sound.
// Returns null when neither the ball nor the page has a fire prefab; the dimming and the sound
// still happen. The caller's routine lifts the dimming and destroys the effect.
engine::GameObject* CustomizeUI::startFireSweep(Ball* ball) {
    if (HoopyScreen* s = screen()) s->DOFader(kFaderAlpha, kFaderDuration);
    const engine::Prefab* fire = ball && ball->fire() ? ball->fire() : _defaultFire;
    engine::GameObject* effect = nullptr;
    if (fire) {
        effect = &engine::instantiate(world(), *fire, nullptr);
        // Drawn over the menus: the sweep crosses the screen in front of everything.
        std::vector<engine::Renderer*> renderers;
        effect->getComponentsInChildren<engine::Renderer>(renderers, true);
        for (engine::Renderer* r : renderers) r->sortingLayer = 1;
        const engine::Vec2 size = world().screenSize();
        // These are screen points: on a 1080 by 1920 screen they are (0, 960) and (1080, 960). The
        // camera turns them into world positions, and the margin then moves both ends outside the
        // view.
        engine::Vec3 start{0, size.y * 0.5f, 0}, end{size.x, size.y * 0.5f, 0};
        if (engine::Camera* cam = engine::Camera::main()) {
            start = cam->screenToWorldPoint(start);
            end = cam->screenToWorldPoint(end);
        }
        start.x -= kSweepMargin;
        end.x += kSweepMargin;
        // Placed at the start before the tween is created, because the move begins from the
        // current position. Depth is set to 0 at both ends, whatever the camera conversion
        // returned.
        effect->transform().setPosition({start.x, start.y, 0});
        engine::tween::move(*effect, {end.x, end.y, 0}, kSweepDuration);
        for (size_t i = 0; i < effect->childCount(); ++i)
            engine::tween::scale(*effect->child(i), engine::Vec3{1.5f, 1.5f, 1.5f}, kFaderDuration)
                .setRelative();
        if (auto* ps = effect->getComponent<engine::ParticleSystem>()) ps->play();
        // Routines destroy their effect without removing it from this list, so dead entries are
        // dropped before a new one is added.
        std::erase_if(_sweeps, [](const engine::Weak<engine::GameObject>& w) { return !w; });
        _sweeps.emplace_back(effect);
    }
    if (_sound && _fireSound) _sound->play(_fireSound);
    return effect;
}

engine::Routine CustomizeUI::BuyBallCo() {
    // Kept in a local because the player can scroll to another ball during the waits; the purchase
    // stays with the ball that was selected at the start.
    Ball* ball = _selectedBall;
    engine::Weak<engine::GameObject> effect(startFireSweep(ball));
    co_await wait::seconds(0.4);
    if (Brindle::Core::App* a = app(); a && ball && ball->cost() == Ball::Cost::Stars) {
        // The balance is tested after the wait, right before paying, since it may have changed
        // since the press. With too few stars nothing is taken and the shop opens instead.
        if (StorageExtensions::moreThan(a->currencies(), Constants::Currencies::Stars,
                                        ball->starsCost())) {
            StorageExtensions::decrease(a->currencies(), Constants::Currencies::Stars,
                                        ball->starsCost());
            StorageExtensions::unlock(a->unlocks(), *ball);
            // This page does not listen to the unlock storage itself, so the details are redrawn
            // explicitly to move the ball to the owned group.
            InvalidateView();
        } else if (HoopyScreen* s = screen()) {
            s->GotoShopping();
        }
    }
    co_await wait::seconds(0.8);
    if (HoopyScreen* s = screen()) s->DOFader(0, kFaderDuration);
    co_await wait::seconds(kFaderDuration);
    // The weak reference is empty if the effect has already been destroyed, or if there was no
    // prefab to begin with.
    if (engine::GameObject* e = effect.get()) e->destroy();
    // The purchase has just had its sweep, so any remembered unlock is dropped to keep the next
    // opening from playing another.
    _lastUnlockedBall = nullptr;
}

// Plays the sweep with the purchase's timing but without paying: the fader starts to lift after
// 1.2 seconds, and the effect goes once the fade has finished.
engine::Routine CustomizeUI::FireAnimationCo(Ball* ball) {
    engine::Weak<engine::GameObject> effect(startFireSweep(ball));
    co_await wait::seconds(0.4);
    co_await wait::seconds(0.8);
    if (HoopyScreen* s = screen()) s->DOFader(0, kFaderDuration);
    co_await wait::seconds(kFaderDuration);
    if (engine::GameObject* e = effect.get()) e->destroy();
}

}  // namespace Hoopy
