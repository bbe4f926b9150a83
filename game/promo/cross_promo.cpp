/*
 * Turns one JSON configuration value into a panel that shows a video, a downloaded picture or
 * nothing. InvalidateConfig runs once at setup and again on every configuration update; it parses
 * the text into _config and hands over to ShowVideo or ShowImage, or hides the panel. All showing
 * and hiding goes through switchPanel, where an earlier Close overrules the configuration. The
 * picture request is asynchronous, so its id stays in _download until it is answered or cancelled.
 */
#include "game/promo/cross_promo.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/render/sprite.h"
#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "framework/core/app.h"
#include "framework/services/platform_services.h"
#include "framework/storage/config.h"
#include "game/promo/detail/promo_json.h"
#include "game/screens/hoopy_screen.h"
#include "platform/video/video_player.h"
#include "platform/web/image_decode.h"
#include "platform/web/url_opener.h"
#include "platform/web/web_requests.h"

namespace Hoopy {
namespace {

constexpr const char* kConfigKey = "cross_promo";

}  // namespace

bool CrossPromo::CrossPromoConfig::parse(const std::string& text, CrossPromoConfig& out,
                                         std::string& error) {
    nlohmann::json doc;
    if (!Promo::parseOutsideJson(text, doc, error)) {
        // The parser's error is a bare phrase that completes this sentence: "not valid JSON"
        // becomes "cross_promo" is not valid JSON.
        error = fmt::format("\"{}\" is {}", kConfigKey, error);
        return false;
    }
    if (!doc.is_object()) {
        error = fmt::format("\"{}\" is not a JSON object", kConfigKey);
        return false;
    }
    // Filled on the side and moved to `out` only at the end, so a bad later member leaves the
    // caller's value untouched.
    CrossPromoConfig c;
    // True means "carry on", which covers an absent member too. A member that is present but null
    // is not a string, so {"videoUrl": null} is refused.
    auto member = [&](const char* name, auto assign) {
        auto it = doc.find(name);
        if (it == doc.end()) return true;
        if (!it->is_string()) {
            error = fmt::format("\"{}\" member \"{}\" is not a string", kConfigKey, name);
            return false;
        }
        assign(it->template get<std::string>());
        return true;
    };
    // The chain stops at the first bad member, so `error` names that one.
    if (!member("appName", [&](std::string v) { c.appName = std::move(v); }) ||
        !member("actionUrl", [&](std::string v) { c.actionUrl = std::move(v); }) ||
        !member("videoUrl", [&](std::string v) { c.videoUrl = std::move(v); }) ||
        !member("imageUrl", [&](std::string v) { c.imageUrl = std::move(v); })) {
        return false;
    }
    out = std::move(c);
    return true;
}

void CrossPromo::preInitialize() {
    if (platform::VideoPlayer* player = gameObject().getComponent<platform::VideoPlayer>()) {
        _videoPlayer = player;
        player->targetTexture = _videoTexture;
    }
    if (engine::ui::Image* video = _videoImage.get(); video && _videoTexture) {
        video->setSprite(engine::Sprite::whole(_videoTexture));
    }
    // The buttons hold these handlers, so they capture a weak handle and do nothing once the panel
    // is gone.
    engine::Weak<CrossPromo> self(this);
    if (engine::ui::Button* action = _actionButton.get()) {
        action->onClick.add([self] {
            if (CrossPromo* p = self.get()) p->CallToAction();
        });
    }
    if (engine::ui::Button* close = _closeButton.get()) {
        close->onClick.add([self] {
            if (CrossPromo* p = self.get()) p->Close();
        });
    }
    if (Brindle::Core::App* a = app(); a && !_subscribed) {
        a->config().onUpdate.add(this, &CrossPromo::InvalidateConfig);
        _subscribed = true;
    }
    // Applies the value already present; otherwise the panel would wait for the next update.
    InvalidateConfig();
}

void CrossPromo::onActive() {
    // The player stops whenever the panel is hidden with its screen: start it again.
    platform::VideoPlayer* player = _videoPlayer.get();
    // ShowImage disables the player, so a panel showing a picture does not start it here.
    if (player && player->enabled() && _config.videoUrl && !_config.videoUrl->empty())
        player->play();
}

void CrossPromo::onDestroy() {
    cancelDownload();
    if (Brindle::Core::App* a = app(); a && _subscribed)
        a->config().onUpdate.remove(this, &CrossPromo::InvalidateConfig);
    _subscribed = false;
}

void CrossPromo::switchPanel(bool on) {
    // Nothing clears _closed, so later configuration updates cannot bring the panel back.
    if (_closed) on = false;
    if (gameObject().activeSelf() != on) gameObject().setActive(on);
}

void CrossPromo::cancelDownload() {
    if (_download == 0) return;
    if (auto* web = Brindle::Services::PlatformServices::of(gameObject().world()).webRequests())
        web->cancel(_download);
    // The id is forgotten even when there is no web service to cancel it with.
    _download = 0;
}

void CrossPromo::InvalidateConfig() {
    Brindle::Core::App* a = app();
    const std::string text = a ? a->config().get<std::string>(kConfigKey, "") : std::string();
    log(text);
    if (text.empty()) {
        cancelDownload();
        switchPanel(false);
        return;
    }
    CrossPromoConfig parsed;
    std::string error;
    if (!CrossPromoConfig::parse(text, parsed, error)) {
        // Outside input: a bad value switches the panel off instead of showing half of it.
        engine::log::warning("CrossPromo: " + error + "; the panel is off");
        // Drops the previous promotion as well, so onActive finds no video URL to play.
        _config = CrossPromoConfig{};
        cancelDownload();
        switchPanel(false);
        return;
    }
    _config = std::move(parsed);
    log("AppName: {0}", _config.appName);
    log("Action URL: {0}", _config.actionUrl);
    log("VideoUrl: {0}", _config.videoUrl.value_or(""));
    log("ImageUrl: {0}", _config.imageUrl.value_or(""));
    if (engine::ui::Text* t = _text.get()) t->setText(_config.appName);
    // A video wins over a picture, and an empty string counts as missing: videoUrl "" with
    // imageUrl set shows the picture, while both empty hides the panel.
    if (_config.videoUrl && !_config.videoUrl->empty()) {
        ShowVideo();
    } else if (!_config.imageUrl || _config.imageUrl->empty()) {
        cancelDownload();
        switchPanel(false);
    } else {
        ShowImage();
    }
}

void CrossPromo::ShowVideo() {
    // A picture still on its way belongs to an earlier configuration.
    cancelDownload();
    switchPanel(true);
    if (engine::ui::Image* i = _image.get()) i->gameObject().setActive(false);
    if (engine::ui::Image* v = _videoImage.get()) v->gameObject().setActive(true);
    if (platform::VideoPlayer* player = _videoPlayer.get()) {
        player->setEnabled(true);
        player->setUrl(_config.videoUrl.value_or(""));
        player->play();
    }
}

void CrossPromo::ShowImage() {
    switchPanel(true);
    if (engine::ui::Image* i = _image.get()) i->gameObject().setActive(true);
    if (engine::ui::Image* v = _videoImage.get()) v->gameObject().setActive(false);
    if (platform::VideoPlayer* player = _videoPlayer.get()) {
        player->stop();
        player->setEnabled(false);
    }
    const std::string url = _config.imageUrl.value_or("");
    // Each call makes its own texture and the callback shares it, so it lives until the answer
    // arrives.
    auto texture =
        engine::Texture::create(engine::Image(kImageWidth, kImageHeight), "cross promo picture");
    // Must come before the new request: _download holds a single id, and overwriting it would
    // leave the older request impossible to cancel.
    cancelDownload();
    auto* web = Brindle::Services::PlatformServices::of(gameObject().world()).webRequests();
    if (!web) {
        engine::log::warning(
            "CrossPromo: no web requests on this platform; the picture stays empty");
        return;
    }
    platform::WebLimits limits;
    limits.maxBodyBytes = platform::kImageBodyCap;
    engine::Weak<CrossPromo> self(this);
    // The captures are copies because this function has returned by the time a later answer comes.
    _download = web->get(url, limits, [self, texture, url](platform::WebResponse r) {
        CrossPromo* p = self.get();
        if (!p) return;
        // The request is finished, so a later cancelDownload must not use its id.
        p->_download = 0;
        // The panel loads whatever arrived: a failed download leaves the picture empty.
        if (r.ok) {
            std::string error;
            // The address reaches the error text only through redactUrl.
            engine::Image img = platform::decodeDownloadedImage(
                r.body, fmt::format("'{}'", platform::redactUrl(url)), &error);
            if (img.empty()) {
                engine::log::warning("CrossPromo: " + error);
            } else {
                texture->update(std::move(img));
            }
        }
        // Runs after a failure too, so the blank texture replaces a picture left from an earlier
        // configuration.
        if (engine::ui::Image* i = p->_image.get()) {
            i->setSprite(engine::Sprite::whole(texture, 100.0f, {0.5f, 0.5f}));
            i->preserveAspect = true;
        }
    });
}

void CrossPromo::CallToAction() {
    auto* opener = Brindle::Services::PlatformServices::of(gameObject().world()).urlOpener();
    if (opener) opener->open(_config.actionUrl);
}

void CrossPromo::Close() {
    _closed = true;
    cancelDownload();
    switchPanel(false);
}

}  // namespace Hoopy
