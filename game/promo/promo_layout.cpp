#include "game/promo/promo_layout.h"

#include <memory>
#include <string>

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/render/sprite.h"
#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_build.h"
#include "framework/core/app.h"
#include "framework/core/app_settings.h"
#include "framework/services/platform_services.h"
#include "framework/virtuals/catalogue.h"
#include "game/promo/cross_promo.h"
#include "game/promo/house_ad.h"
#include "game/promo/trailers.h"
#include "game/scene/screens_kit.h"
#include "platform/ads/ad_network.h"
#include "platform/video/video_player.h"

namespace Hoopy::Promo {
namespace {

namespace ui = engine::ui;
using engine::Color;
using engine::Vec2;
using namespace Hoopy::Scenes::Kit;

// The cross-promotion card: a 9:16 video under the star counter.
constexpr Vec2 kPromoPosition{-36, -870};  // under the logo
constexpr Vec2 kPromoVideo{198, 352};
constexpr float kPromoCaption = 90;  // two lines of a long name
// Frames are scaled on the decode thread to the size they are shown at (2x for sharpness).
constexpr int kPromoTextureW = 396, kPromoTextureH = 704;

// The house ad strip along the result screen's bottom edge.
constexpr Vec2 kAdPosition{0, 20};
constexpr Vec2 kAdSize{860, 180};
constexpr Vec2 kAdVideo{88, 156};
// 192 / 88 and 340 / 156 both come to about 2.18, so the texture keeps the frame's proportions at
// a little over twice its size.
constexpr int kAdTextureW = 192, kAdTextureH = 340;

// Reads the list from the settings document. Without an app or a document it is empty, and
// attachHouseAd then builds no strip.
std::vector<AppAdInfo> promotedApps() {
    std::vector<AppAdInfo> apps;
    Brindle::Core::App* a = Brindle::Core::App::AppInstance();
    const auto& doc = a ? a->appSettings().document : nullptr;
    if (doc) {
        try {
            auto root = doc->root();
            if (root.has("houseAds")) {
                for (const auto& item : root.object("houseAds").objects("apps")) {
                    AppAdInfo info;
                    info.appName = item.string("appName");
                    // The struct's own default is passed as the fallback, so an entry without this
                    // link keeps it. `appClip` is not read here; attachHouseAd fills it in.
                    info.androidURL = item.string("androidURL", info.androidURL);
                    info.appleURL = item.string("appleURL", info.appleURL);
                    info.androidTrackingURL = item.string("androidTrackingURL", "");
                    info.appleTrackingURL = item.string("appleTrackingURL", "");
                    apps.push_back(std::move(info));
                }
            }
        } catch (const Brindle::Virtuals::CatalogueError& e) {
            engine::log::warning(std::string(e.what()) + "; the house ad shows no apps");
            // One faulty entry empties the list, including the entries already read, so a partial
            // rotation is never shown.
            apps.clear();
        }
    }
    return apps;
}

// A stand-in rewarded video (the desktop's) plays one of the trailers (a moving square until
// one is written).
void offerTrailersToDesktopVideos(engine::World& world) {
    platform::AdNetwork* ads = Brindle::Services::PlatformServices::of(world).adNetwork();
    if (!ads || !ads->playsGameClips()) return;
    // Only the desktop program gets here: it writes the missing trailers in the background
    // from the start, so that the first video already has one.
    Trailers::of(world).ensure();
    engine::World* w = &world;
    // Which trailers are written yet depends on the machine's speed: the pick draws from a
    // source of its own, so that it never moves the game's random sequence.
    auto pick = std::make_shared<engine::Random>(0x7a11e75u);
    ads->setClipSource([w, pick] {
        Trailers& trailers = Trailers::of(*w);
        trailers.ensure();
        std::vector<int> ready;
        for (int i = 0; i < Trailers::Count; ++i)
            if (trailers.ready(i)) ready.push_back(i);
        if (ready.empty()) return std::string();
        return trailers.path(ready[size_t(pick->rangeInt(0, int(ready.size())))]);
    });
}

/// A promoted app's name comes from outside: a long one shrinks to its box (shadow and all)
/// rather than run past its card.
void shrinkToFit(ui::RectTransform& parent, ui::Text& name, const std::string& objectName) {
    auto fit = [](ui::Text& t) {
        t.setWrap(true);
        t.setOverflow(ui::TextOverflow::Shrink);
        t.setMinFontSize(t.fontSize() * 0.5f);
    };
    fit(name);
    if (engine::GameObject* shadow = parent.gameObject().find(objectName + "Shadow"))
        if (auto* t = shadow->getComponent<ui::Text>()) fit(*t);
}

}  // namespace

void attachCrossPromo(ui::RectTransform& home) {
    ui::RectTransform& card = box(home, "CrossPromo", kTopRight, kPromoPosition,
                                  {kPromoVideo.x + 24, kPromoVideo.y + kPromoCaption + 60});
    ui::Image& back = ui::addImage(card, sprite("button"), Color(0.09f, 0.12f, 0.32f, 0.92f));
    back.type = ui::Image::Type::Sliced;

    // The video and the picture share one place; the button over them is the call to action.
    ui::Button& action = ui::createButton(card, "Action", nullptr, Color(1, 1, 1, 0));
    ui::place(*action.rectTransform(), {0.5f, 1}, {0, -12}, kPromoVideo);
    auto texture =
        engine::Texture::create(engine::Image(kPromoTextureW, kPromoTextureH), "cross promo video");
    ui::Image& video = ui::createImage(*action.rectTransform(), "Video");
    ui::stretch(*video.rectTransform());
    video.raycastTarget = false;
    ui::Image& picture =
        ui::createImage(*action.rectTransform(), "Image", nullptr, Color(1, 1, 1, 1));
    ui::stretch(*picture.rectTransform());
    picture.raycastTarget = false;

    // Clear of the picture by more than the focus ring around it.
    ui::Text& name = label(card, "AppName", "", Type::Small, Palette::White, kBottom, {0, 10},
                           {kPromoVideo.x + 10, kPromoCaption});
    shrinkToFit(card, name, "AppName");
    // On the picture's corner, wholly on the card.
    ui::Button& close =
        roundButton(card, "Close", "close", Palette::kNavyLight, kTopLeft, {20, -20}, 64);

    card.gameObject().addComponent<platform::VideoPlayer>();
    auto& promo = card.gameObject().addComponent<CrossPromo>();
    promo._text = &name;
    promo._actionButton = &action;
    promo._closeButton = &close;
    close.focusRole = ui::Button::FocusRole::Back;
    promo._videoImage = &video;
    promo._videoTexture = texture;
    promo._image = &picture;
}

void attachHouseAd(ui::RectTransform& result) {
    offerTrailersToDesktopVideos(result.gameObject().world());
    std::vector<AppAdInfo> apps = promotedApps();
    if (apps.empty()) return;
    ui::Button& strip =
        ui::createButton(result, "HouseAd", sprite("button"), Color(0.09f, 0.12f, 0.32f, 0.92f));
    strip.rectTransform()->gameObject().getComponent<ui::Image>()->type = ui::Image::Type::Sliced;
    ui::place(*strip.rectTransform(), kBottom, kAdPosition, kAdSize);
    ui::RectTransform& r = *strip.rectTransform();

    auto texture =
        engine::Texture::create(engine::Image(kAdTextureW, kAdTextureH), "house ad video");
    ui::RectTransform& frame = box(r, "Video", kLeft, {14, 0}, kAdVideo);
    ui::addImage(frame, nullptr, Color::black()).raycastTarget = false;
    ui::Image& video = ui::createImage(frame, "Picture");
    ui::stretch(*video.rectTransform());
    video.setSprite(engine::Sprite::whole(texture));
    video.raycastTarget = false;
    ui::Text& name = label(r, "AppName", "", Type::Body, Palette::White, kLeft,
                           {kAdVideo.x + 40, 22}, {480, 80});
    name.setAlignment(ui::TextAnchor::MiddleLeft);
    shrinkToFit(r, name, "AppName");
    ui::Text& tag = label(r, "Promoted", "More from us", Type::Small, Palette::kMuted, kLeft,
                          {kAdVideo.x + 40, -44}, {480, 50});
    tag.setAlignment(ui::TextAnchor::MiddleLeft);
    ui::Image& get = panel(r, "Get", kRight, {-24, 0}, {170, 100}, Palette::kGreen);
    get.raycastTarget = false;
    label(*get.rectTransform(), "Text", "Get", Type::Label, Palette::White, kCentre, {0, 0},
          {160, 90});

    Trailers& trailers = Trailers::of(r.gameObject().world());
    for (size_t i = 0; i < apps.size(); ++i)
        if (apps[i].appClip.empty()) apps[i].appClip = trailers.path(int(i));

    auto& player = frame.gameObject().addComponent<platform::VideoPlayer>();
    player.targetTexture = texture;
    auto& stream = frame.gameObject().addComponent<StreamVideo>();
    stream.rawImage = &video;
    stream.videoPlayer = &player;
    auto& ad = r.gameObject().addComponent<HouseAd>();
    ad.streamVideo = &stream;
    ad.videoPlaye = &player;
    ad.appName = &name;
    ad.apps = std::move(apps);
    stream.houseAd = &ad;
    engine::Weak<HouseAd> weak(&ad);
    strip.onClick.add([weak] {
        if (HouseAd* h = weak.get()) h->OnImageClick();
    });
}

}  // namespace Hoopy::Promo
