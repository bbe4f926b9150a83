/*
 * Simulates rewarded videos with an overlay built from ordinary UI. Showing one builds the overlay
 * and attaches a component that counts time; both that component and the close button end in
 * finish, which removes the overlay and sends the events. The weak overlay reference doubles as
 * the "video is showing" state. Callbacks that may outlive the network hold a weak pointer to its
 * alive flag and test it before touching the network.
 */
#include "platform/ads/desktop_ad_network.h"

#include <cmath>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/render/sprite.h"
#include "engine/render/texture.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_build.h"
#include "platform/desktop_ui/overlay.h"
#include "platform/video/video_player.h"

namespace platform {

/// Plays the stand-in video: counts real seconds down, drives the progress bar and the
/// countdown, and ends the video when the time is up.
class DesktopAdVideo : public engine::Component {
  public:
    DesktopAdNetwork* network = nullptr;
    std::weak_ptr<bool> networkAlive;
    engine::ui::Text* countdown = nullptr;
    engine::ui::Image* progress = nullptr;
    engine::ui::RectTransform* spot = nullptr;
    float length = 5;
    float elapsed = 0;

    void update() override {
        auto alive = networkAlive.lock();
        // The network pointer is raw, so it may be followed only after this check.
        if (!alive || !*alive) return;
        if (network->paused()) return;
        elapsed += static_cast<float>(world().time().unscaledDeltaTime);
        // Rounding up keeps the countdown from reading 0 early: 3.2 seconds into a 5 second video,
        // 1.8 are left and "2 s" is shown.
        const float left = std::max(0.0f, length - elapsed);
        if (countdown)
            countdown->setText("Reward in " + std::to_string(static_cast<int>(std::ceil(left))) +
                               " s");
        if (progress) progress->setFillAmount(length > 0 ? elapsed / length : 1);
        if (spot)
            spot->setAnchoredPosition(
                {std::sin(elapsed * 2.5f) * 260, std::cos(elapsed * 1.7f) * 120});
        // Must stay the last step, because finish destroys the object this component sits on.
        if (left <= 0) network->finish(true);
    }
};

DesktopAdNetwork::DesktopAdNetwork(engine::World& world, DesktopAdOptions options)
    : _world(world), _options(options) {
    // Written as a negated comparison so that NaN is caught too. Zero, negative, NaN and anything
    // above 120 become 5; exactly 120 is kept.
    if (!(_options.videoSeconds > 0) || _options.videoSeconds > 120) _options.videoSeconds = 5;
}

DesktopAdNetwork::~DesktopAdNetwork() {
    *_alive = false;
    // Destroyed directly and not through finish, so the listener gets neither a reward nor a close
    // event from a network that is going away.
    if (engine::GameObject* o = _overlay.get()) o->destroy();
}

void DesktopAdNetwork::init(const std::string& appKey) {
    // An empty key also takes an already initialised network back to uninitialised.
    _initialized = !appKey.empty();
    if (!_initialized) return;
    // Availability is reported later, like a network that has just loaded its first video.
    std::weak_ptr<bool> alive = _alive;
    // The task can run after the network is gone, hence the weak flag. Availability is worked out
    // when the task runs, so a video opened in the meantime is reported as unavailable.
    _world.mainThread().post([this, alive] {
        if (auto a = alive.lock(); a && *a) emitAvailability(isRewardedVideoAvailable());
    });
}

void DesktopAdNetwork::validateIntegration() {
    if (_debug)
        engine::log::info(std::string("Ads: desktop video network, ") +
                          (_initialized ? "initialised" : "not initialised") + ", videos " +
                          (_options.videoAvailable ? "available" : "unavailable"));
}

bool DesktopAdNetwork::isRewardedVideoAvailable() const {
    // An open overlay makes the network unavailable, which limits it to one video at a time.
    return _initialized && _options.videoAvailable && !_overlay;
}

void DesktopAdNetwork::showRewardedVideo(const std::string& placement) {
    if (!isRewardedVideoAvailable()) return;
    // Kept until finish, which names it in the reward.
    _placement = placement.empty() ? kDefaultPlacement : placement;

    using namespace engine::ui;
    desktop_ui::Overlay o = desktop_ui::createOverlay(_world, "Rewarded Video", {960, 1500},
                                                      {0, 0, 0, 0.92f}, {0.08f, 0.09f, 0.16f, 1});
    desktop_ui::addLine(*o.panel, "Title", "Rewarded video", 0.87f, 72);
    // The placement is the game's bookkeeping, not the player's business.
    desktop_ui::addLine(*o.panel, "Hint", "Watch to the end for your reward", 0.81f, 36,
                        {0.7f, 0.75f, 0.9f, 1});
    const std::string clip = _clipSource ? _clipSource() : std::string();
    RectTransform* spotRect = nullptr;
    if (!clip.empty()) {
        // A portrait clip, as the promoted apps' trailers are.
        RectTransform& screen =
            place(createChild(*o.panel, "Screen"), {0.5f, 0.5f}, {0, 20}, {432, 768});
        Image& picture = addImage(screen, nullptr, {0, 0, 0, 1});
        auto texture = engine::Texture::create(engine::Image(432, 768), "rewarded video");
        picture.setSprite(engine::Sprite::whole(texture));
        picture.setColor({1, 1, 1, 1});
        auto& video = screen.gameObject().addComponent<VideoPlayer>();
        // The player and the sprite share this texture, so decoded frames appear in the picture.
        video.targetTexture = texture;
        video.pausesWithGame = false;
        video.setClip(clip);
        video.play();
    } else {
        RectTransform& screen =
            place(createChild(*o.panel, "Screen"), {0.5f, 0.5f}, {0, 20}, {760, 760});
        addImage(screen, nullptr, {0.18f, 0.2f, 0.38f, 1});
        spotRect = &place(createChild(screen, "Spot"), {0.5f, 0.5f}, {0, 0}, {160, 160});
        addImage(*spotRect, nullptr, {0.98f, 0.55f, 0.16f, 1});
    }
    RectTransform& bar = place(createChild(*o.panel, "Progress"), {0.5f, 0.18f}, {0, 0}, {820, 30});
    addImage(bar, nullptr, {1, 1, 1, 0.2f});
    Image& fill = addImage(stretch(createChild(bar, "Fill")), nullptr, {0.98f, 0.55f, 0.16f, 1});
    fill.type = Image::Type::Filled;
    fill.setFillAmount(0);
    Text& countdown = desktop_ui::addLine(*o.panel, "Countdown", "", 0.11f, 44);
    Button& close = desktop_ui::addButton(*o.panel, "Close", "Close", {1, 1}, {-110, -80},
                                          {180, 90}, {0.35f, 0.37f, 0.5f, 1});
    close.onClick.add([this, alive = std::weak_ptr<bool>(_alive)] {
        if (auto a = alive.lock(); a && *a) closeVideo();
    });

    auto& player = o.object().addComponent<DesktopAdVideo>();
    player.network = this;
    player.networkAlive = _alive;
    player.countdown = &countdown;
    player.progress = &fill;
    player.spot = spotRect;
    // The countdown follows the configured length, not that of the clip.
    player.length = _options.videoSeconds;
    // Recorded before the opened event, so a listener that asks during it already finds the
    // overlay and no further video ready.
    _overlay.reset(&o.object());
    emitOpened();
}

void DesktopAdNetwork::closeVideo() {
    if (!_overlay) return;
    auto* player = _overlay->getComponent<DesktopAdVideo>();
    // Closing 3 seconds into a 5 second video gives false; finish then rewards only if early
    // closing does not forfeit.
    const bool reachedEnd = player && player->elapsed >= player->length;
    finish(reachedEnd);
}

void DesktopAdNetwork::finish(bool reachedEnd) {
    engine::GameObject* o = _overlay.get();
    // Without an overlay there is nothing to end, so a repeated call sends no second reward or
    // close.
    if (!o) return;
    o->destroy();
    // Cleared before the events, so listeners see the video as over. The reward goes out before
    // the close and carries only the placement's name; reward name and amount keep their defaults.
    _overlay.reset();
    if (reachedEnd || !_options.closeEarlyForfeitsReward) emitRewarded(AdPlacement{_placement});
    emitClosed();
}

}  // namespace platform
