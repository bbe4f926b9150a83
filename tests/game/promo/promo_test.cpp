/*
 * Tests promotion inside the game: the cross-promotion panel driven by remote configuration, the
 * house ad that rotates through a list of apps, and the trailer clips that ad plays. Most tests
 * use fakes for web requests, link opening and time, and run frames so that a change reaches the
 * screen before it is checked. A few swap in real HTTP requests against a local server or wait for
 * real video work, and these poll while drawing frames. The house ad keeps its choice in the
 * preferences store, so tests prepare that store before enabling a panel.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include <unistd.h>
#include "engine/core/log.h"
#include "engine/io/io_test_support.h"
#include "engine/io/prefs_store.h"
#include "engine/render/sprite.h"
#include "engine/ui/canvas.h"
#include "engine/ui/event_system.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "framework/services/platform_services.h"
#include "framework/storage/config.h"
#include "framework/storage/persisted_file.h"
#include "framework/storage/preferences.h"
#include "framework/utils/time_help.h"
#include "game/promo/cross_promo.h"
#include "game/promo/house_ad.h"
#include "game/promo/trailers.h"
#include "game/screens/screens_fixture.h"
#include "platform/remote_config/fake_remote_config.h"
#include "platform/test_http_server.h"
#include "platform/video/clip_file.h"
#include "platform/video/video_player.h"
#include "platform/video/video_stream.h"
#include "platform/web/url_opener.h"
#include "platform/web/web_requests.h"
#include "support/wait.h"

namespace {

using Brindle::Utils::TimeHelp;
using Brindle::Utils::TimeSpan;
using Hoopy::CrossPromo;
using Hoopy::HouseAd;

// Gives the encoded bytes of a one-coloured picture, for use as a response body. The image is
// saved by path, so it takes a detour through a temporary file that is removed once read.
std::string pngBytes(int w, int h) {
    engine::Image img(w, h, engine::Color{0.2f, 0.8f, 0.3f, 1});
    std::string path =
        (std::filesystem::temp_directory_path() / "hoopland-promo-test.png").string();
    EXPECT_TRUE(img.savePng(path));
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    std::filesystem::remove(path);
    return bytes;
}

// ---- The cross-promotion panel ------------------------------------------------------------

struct CrossPromoGame : screens_test::ScreensGame {
    CrossPromo& promo() {
        // The search must also find the component while its panel is switched off, since many
        // cases ask for it in exactly that state.
        auto* p = screens().getComponentInChildren<CrossPromo>(true);
        if (!p) throw std::runtime_error("no CrossPromo");
        return *p;
    }
    // Stores the text as the cross_promo setting and runs two frames, so callers can check the
    // panel as soon as this returns.
    void configure(const std::string& text) {
        app().config().put("cross_promo", text);
        h.runFrames(2);
    }
    bool panelOn() { return promo().gameObject().activeSelf(); }
    bool videoShown() { return promo()._videoImage->gameObject().activeSelf(); }
    bool imageShown() { return promo()._image->gameObject().activeSelf(); }
    platform::FakeWebRequests& web() { return *fakes().webRequests; }
};

TEST(CrossPromoTest, FollowsEveryConfigurationUpdateAndShowsTheVideoFirst) {
    CrossPromoGame g;
    EXPECT_FALSE(g.panelOn()) << "the shipped configuration names no promotion";
    struct Case {
        const char* name;
        std::string text;
        bool on, video, image;
    };
    // Forty nested arrays, each closed again. The text stays well-formed JSON, so its depth is the
    // only reason to reject it.
    const std::string deep = std::string(40, '[') + std::string(40, ']');
    std::vector<Case> cases = {
        {"video and image",
         R"({"appName":"A","videoUrl":"http://127.0.0.1:9/v.mp4","imageUrl":"http://127.0.0.1:9/i.png"})",
         true, true, false},
        {"image only", R"({"appName":"B","imageUrl":"http://127.0.0.1:9/i.png"})", true, false,
         true},
        {"neither", R"({"appName":"C","actionUrl":"https://example.com"})", false, false, false},
        {"only appName", R"({"appName":"D"})", false, false, false},
        {"empty", "", false, false, false},
        {"empty image", R"({"appName":"E","imageUrl":""})", false, false, false},
        {"empty video falls back to the image",
         R"({"videoUrl":"","imageUrl":"http://127.0.0.1:9/i.png"})", true, false, true},
        {"not JSON", "{appName: oops", false, false, false},
        {"not an object", R"(["http://127.0.0.1:9/i.png"])", false, false, false},
        {"a member of the wrong type", R"({"appName":"F","imageUrl":7})", false, false, false},
        {"nested too deep", R"({"appName":"G","imageUrl":"http://x/i.png","x":)" + deep + "}",
         false, false, false},
        {"unknown members are ignored",
         R"({"imageUrl":"http://127.0.0.1:9/i.png","extra":{"a":1}})", true, false, true},
    };
    // One game goes through all the cases in order, so each also checks the change from the
    // previous state. For example, "neither" has to switch off the panel that "image only" left
    // on.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g.configure(c.text);
        EXPECT_EQ(g.panelOn(), c.on);
        // With the panel off, what its video and image are set to makes no difference on screen
        // and is not checked.
        if (!c.on) continue;
        EXPECT_EQ(g.videoShown(), c.video);
        EXPECT_EQ(g.imageShown(), c.image);
    }
    // The name is shown as given.
    g.configure(R"({"appName":"Hoop Rush","imageUrl":"http://127.0.0.1:9/i.png"})");
    EXPECT_EQ(g.promo()._text->text(), "Hoop Rush");
    // With a video the player streams it; without, it is stopped.
    g.configure(R"({"videoUrl":"http://127.0.0.1:9/v.mp4","imageUrl":"http://127.0.0.1:9/i.png"})");
    platform::VideoPlayer* player = g.promo()._videoPlayer.get();
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->source(), "http://127.0.0.1:9/v.mp4");
    EXPECT_TRUE(player->enabled());
    g.configure(R"({"imageUrl":"http://127.0.0.1:9/i.png"})");
    // Checked on the same player as before: a configuration without a video must stop the one
    // already streaming.
    EXPECT_FALSE(player->enabled());
}

TEST(CrossPromoTest, ThePictureIsDownloadedIntoItsImageAndAFailureLeavesItEmpty) {
    CrossPromoGame g;
    platform::WebResponse ok;
    ok.ok = true;
    ok.status = 200;
    ok.body = pngBytes(64, 40);
    g.web().answers["http://127.0.0.1:9/pic.png"] = ok;
    // Copied from the good answer, so the status is still 200 and only the body is wrong. Success
    // of the request alone must not be taken for a picture.
    platform::WebResponse notPicture = ok;
    notPicture.body = "<html>not a picture</html>";
    g.web().answers["http://127.0.0.1:9/page.png"] = notPicture;

    g.configure(R"({"appName":"P","imageUrl":"http://127.0.0.1:9/pic.png"})");
    // Further frames give the answer time to arrive and become a sprite.
    g.h.runFrames(3);
    ASSERT_EQ(g.web().requested.back(), "http://127.0.0.1:9/pic.png");
    auto sprite = g.promo()._image->sprite();
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->texture->width(), 64) << "the texture takes the picture's size";
    EXPECT_EQ(sprite->texture->height(), 40);
    EXPECT_FLOAT_EQ(sprite->pivot.x, 0.5f);
    EXPECT_FLOAT_EQ(sprite->pixelsPerUnit, 100.0f);

    // The first address answers with a page and the second has no answer prepared. Both follow the
    // 64 by 40 picture, so the checks also show that the earlier picture does not stay in place
    // after a failure.
    for (const char* url : {"http://127.0.0.1:9/page.png", "http://127.0.0.1:9/missing.png"}) {
        SCOPED_TRACE(url);
        g.configure(std::string(R"({"imageUrl":")") + url + "\"}");
        g.h.runFrames(3);
        EXPECT_TRUE(g.panelOn());
        auto empty = g.promo()._image->sprite();
        ASSERT_NE(empty, nullptr);
        EXPECT_EQ(empty->texture->width(), CrossPromo::kImageWidth);
        // An alpha of zero at a pixel inside the picture shows that the replacement is
        // transparent.
        EXPECT_EQ(empty->texture->image().pixel(10, 10).a, 0.0f) << "an empty picture";
    }
}

TEST(CrossPromoTest, TheActionOpensTheLinkThroughTheAllowlistAndCloseKeepsItHidden) {
    CrossPromoGame g;
    g.configure(R"({"actionUrl":"https://example.com/get","imageUrl":"http://127.0.0.1:9/i.png"})");
    g.promo().CallToAction();
    // The raw string needs the delimiter j because the link ends in a parenthesis followed by a
    // quote, which would close a plain raw string too early.
    g.configure(R"j({"actionUrl":"javascript:alert(1)","imageUrl":"http://127.0.0.1:9/i.png"})j");
    g.promo().CallToAction();
    platform::FakeUrlOpener& opener = *g.fakes().urlOpener;
    // Each list holds exactly one link, so the refused one was not opened and the good one was not
    // opened twice.
    EXPECT_EQ(opener.opened, std::vector<std::string>{"https://example.com/get"});
    EXPECT_EQ(opener.refused, std::vector<std::string>{"javascript:alert(1)"});

    g.press("Menu/Home/CrossPromo/Close");
    g.h.runFrames(2);
    EXPECT_FALSE(g.panelOn());
    // This configuration names an image, which would switch the panel on had it not been closed.
    g.configure(R"({"imageUrl":"http://127.0.0.1:9/other.png"})");
    EXPECT_FALSE(g.panelOn()) << "closed for the rest of the run";
}

TEST(CrossPromoTest, ARealDownloadFromALocalServerFillsThePicture) {
    CrossPromoGame g;
    test::TestHttpServer server;
    server.respond("/pic.png", test::TestHttpServer::Response(200, pngBytes(30, 50)));
    auto& services = Brindle::Services::PlatformServices::of(g.h.world());
    // Replaces the fake with real requests, whose answers come back through the world's main
    // thread queue. It has to be in place before the configuration that starts the download.
    services.setWebRequests(std::make_unique<platform::CurlWebRequests>(g.h.world().mainThread()));
    g.configure(R"({"imageUrl":")" + server.url("/pic.png") + "\"}");
    // Real time passes on the worker; frames only drain the queue.
    test::waitFor(
        [&] {
            auto s = g.promo()._image->sprite();
            // The width is compared because a sprite may be there before the download is done; 30
            // is the width of the served picture.
            return s && s->texture->width() == 30;
        },
        [&] { g.h.frame(); });
    ASSERT_NE(g.promo()._image->sprite(), nullptr);
    EXPECT_EQ(g.promo()._image->sprite()->texture->height(), 50);
    EXPECT_EQ(server.requestCount(), 1);
}

// ---- The house ad -------------------------------------------------------------------------

struct HouseAdGame : screens_test::ScreensGame {
    // The panel's time in ticks, moved only by reenable. It starts 800,000 days in, far enough
    // from zero to go back and well within 64 bits.
    int64_t now = TimeSpan::kTicksPerDay * 800000;
    HouseAdGame() {
        TimeHelp::setClock([this] { return now; });
    }
    // The clock function points into this object, so it is removed here, before the base class
    // takes the game down.
    ~HouseAdGame() { TimeHelp::setClock({}); }

    engine::PrefsStore& prefs() { return Brindle::Core::preferencesStore(); }

    /// A panel with `n` apps (no clips), enabled once.
    HouseAd& make(int n) {
        engine::GameObject& o = engine::GameObject::create(h.world(), "TestHouseAd", h.gameRoot());
        // Kept inactive while the apps are added, because enabling the panel is what makes it
        // choose, and it would otherwise choose from an empty list.
        o.setActive(false);
        auto& ad = o.addComponent<HouseAd>();
        for (int i = 0; i < n; ++i) {
            Hoopy::AppAdInfo info;
            info.appName = "App " + std::to_string(i);
            info.androidURL = "market://details?id=com.test.app" + std::to_string(i);
            info.androidTrackingURL = "https://track.test/app" + std::to_string(i);
            ad.apps.push_back(info);
        }
        o.setActive(true);
        h.runFrames(1);
        return ad;
    }
    // Switches the panel off, moves the clock and switches it on again, which is when the panel
    // decides whether to keep its app. The frame lets the change take effect.
    void reenable(HouseAd& ad, double secondsLater) {
        ad.gameObject().setActive(false);
        now += int64_t(secondsLater * double(TimeSpan::kTicksPerSecond));
        ad.gameObject().setActive(true);
        h.runFrames(1);
    }
};

TEST(HouseAdTest, AChoiceLastsForTheDelayAndThenChangesToAnotherApp) {
    HouseAdGame g;
    HouseAd& ad = g.make(3);
    EXPECT_EQ(ad.showDelay, 30);
    int shown = ad.currentIndex();
    ASSERT_GE(shown, 0);
    EXPECT_EQ(g.prefs().getInt(HouseAd::kIndexKey), shown);
    // The time of the choice, kept as its tick count in decimal (800,000 days of ticks).
    EXPECT_EQ(g.prefs().getString(HouseAd::kDelayKey), "691200000000000000");
    // Enabling the panel without a new choice must not restart the delay. The second enabling
    // comes only 21 s after the first, but 10 + 21 = 31 s after the choice, so the app has to
    // change.
    for (int i = 0; i < 20; ++i) {
        g.reenable(ad, 10);
        EXPECT_EQ(ad.currentIndex(), shown) << "10 s later: the same app";
        g.reenable(ad, 21);  // 31 s after the change
        EXPECT_NE(ad.currentIndex(), shown) << "31 s later: another app";
        shown = ad.currentIndex();
        // This panel was built without a name label, so the shown app is checked through currApp
        // instead.
        EXPECT_EQ(ad.appName.get(), nullptr);
        EXPECT_EQ(ad.currApp.appName, "App " + std::to_string(shown));
    }
}

TEST(HouseAdTest, TheFirstPickOfARunMayRepeatAndOneAppStaysOnIt) {
    HouseAdGame g;
    std::set<int> firstPicks;
    for (int run = 0; run < 40; ++run) {
        // Index 1 is stored as the last choice and the time is removed, so the delay cannot hold
        // the choice. If the stored index were excluded on a first pick, app 1 would never appear.
        g.prefs().setInt(HouseAd::kIndexKey, 1);
        g.prefs().deleteKey(HouseAd::kDelayKey);
        HouseAd& ad = g.make(2);
        firstPicks.insert(ad.currentIndex());
        ad.gameObject().destroyImmediate();
    }
    // With two equally likely apps, the chance that 40 picks miss one of them is 2 / 2^40, about
    // two in a million million.
    EXPECT_EQ(firstPicks, (std::set<int>{0, 1})) << "the first pick is uniform over every app";

    // With a single app there is no other to change to, so an expired delay has to settle on index
    // 0 again.
    HouseAd& one = g.make(1);
    for (int i = 0; i < 5; ++i) {
        g.reenable(one, 31);
        EXPECT_EQ(one.currentIndex(), 0);
    }
}

TEST(HouseAdTest, AStoredIndexOutsideTheListIsNotTrusted) {
    HouseAdGame g;
    // Within the delay, but the stored index is from a longer list.
    g.prefs().setInt(HouseAd::kIndexKey, 7);
    // The stored time equals the present, so the delay alone would keep index 7, past the end of
    // three apps.
    g.prefs().setString(HouseAd::kDelayKey, std::to_string(g.now));
    HouseAd& ad = g.make(3);
    EXPECT_GE(ad.currentIndex(), 0);
    EXPECT_LT(ad.currentIndex(), 3);
    EXPECT_EQ(g.prefs().getInt(HouseAd::kIndexKey), ad.currentIndex());

    // A fresh install stores 999; later picks still reach every app, the last one included.
    g.prefs().setInt(HouseAd::kIndexKey, HouseAd::kAbsentIndex);
    // Marks the first pick as done, so the calls below behave as later picks, which exclude the
    // index passed in.
    ad.firstRun = false;
    std::set<int> seen;
    // The upper bound is exclusive: 0 and 3 give 0, 1 or 2. The excluded index lies outside that
    // range, so it must not cost any app its turn.
    for (int i = 0; i < 60; ++i) seen.insert(ad.RandomWithExclusion(0, 3, HouseAd::kAbsentIndex));
    EXPECT_EQ(seen, (std::set<int>{0, 1, 2}));
    // A stored time that is not a number picks anew.
    g.prefs().setString(HouseAd::kDelayKey, "yesterday");
    // Only one second passes, so it is the unreadable time and not the delay that causes a new
    // choice, stored with the current time.
    g.reenable(ad, 1);
    EXPECT_EQ(g.prefs().getString(HouseAd::kDelayKey), std::to_string(g.now));
}

TEST(HouseAdTest, TheRemoteDelayIsReadAsAWholeNumberOfSeconds) {
    struct Case {
        const char* text;
        int64_t delay;
    };
    // Text that is not entirely a whole number gives the default of 30, so 12.5 is not cut to 12,
    // and neither is a number too large for 64 bits accepted. The last value fits in 64 bits but
    // would overflow if turned into ticks; it still has to hold the choice.
    for (Case c :
         {Case{"45", 45}, Case{"abc", 30}, Case{"12.5", 30}, Case{"", 30}, Case{"-3", -3},
          Case{"99999999999999999999", 30}, Case{"9000000000000000000", 9000000000000000000}}) {
        SCOPED_TRACE(c.text);
        HouseAdGame g;
        // Set before the panel is made, because the delay is read when it starts.
        g.h.remoteConfig().setInitialValues({{"houseAd_delay", c.text}});
        HouseAd& ad = g.make(2);
        EXPECT_EQ(ad.showDelay, c.delay);
        // The delay read at the start rules the next enablings.
        const int shown = ad.currentIndex();
        g.reenable(ad, 40);
        // After 40 s a delay of 45 keeps the app, while 30 and -3 have run out. With two apps, a
        // new choice must be the other one.
        EXPECT_EQ(ad.currentIndex() == shown, c.delay >= 40);
    }
}

/// The text of a toast shown by that name ("" when none is up).
std::string toastText(engine::World& w, const std::string& name) {
    // Takes the first match from the top canvas down; a canvas of that name without a Box/Text
    // child is passed over.
    for (engine::ui::Canvas* c : engine::ui::UiSystem::of(w).canvasesTopFirst())
        if (c->gameObject().name() == name)
            if (engine::GameObject* t = c->gameObject().find("Box/Text"))
                return t->getComponent<engine::ui::Text>()->text();
    return "";
}

TEST(HouseAdTest, ATapSendsOneTrackingRequestAndOpensTheStorePage) {
    HouseAdGame g;
    HouseAd& ad = g.make(3);
    const int shown = ad.currentIndex();
    platform::FakeWebRequests& web = *g.fakes().webRequests;
    // Drops requests made while the screens started, so the list holds only what the tap sends.
    web.requested.clear();
    ad.OnImageClick();
    g.h.runFrames(2);
    const std::string n = std::to_string(shown);
    EXPECT_EQ(web.requested,
              std::vector<std::string>{"https://track.test/app" + n + "?redirect=false"});
    // The market link is opened as a web page of the store, with the same id behind the configured
    // store address.
    EXPECT_EQ(g.fakes().urlOpener->opened,
              std::vector<std::string>{g.app().appSettings().googleStoreAddress +
                                       "/store/apps/details?id=com.test.app" + n});
    ad.OnImageClick();
    EXPECT_EQ(web.requested.size(), 2u) << "one request per tap";
    EXPECT_EQ(toastText(g.h.world(), "Get Notice"), "") << "no word when the page opened";

    // A link the opener refuses is said so on screen.
    ad.currApp.androidURL = "ftp://nowhere.test/app";
    ad.OnImageClick();
    g.h.runFrames(2);
    EXPECT_EQ(toastText(g.h.world(), "Get Notice"), HouseAd::kOpenFailedText);
}

TEST(HouseAdTest, TheResultScreenPlaysAGeneratedTrailerAndATapReachesTheServer) {
    screens_test::ScreensGame g;
    Hoopy::Promo::Trailers& trailers = Hoopy::Promo::Trailers::of(g.h.world());
    // The clips are written in the background, so their number is settled only after this wait.
    trailers.waitUntilWritten();
    EXPECT_EQ(trailers.encodedThisRun(), Hoopy::Promo::Trailers::Count);
    test::TestHttpServer server;
    auto& services = Brindle::Services::PlatformServices::of(g.h.world());
    services.setWebRequests(std::make_unique<platform::CurlWebRequests>(g.h.world().mainThread()));

    g.ads().setAvailable(false);  // no revive offer: straight to the result
    g.startSession();
    g.lose();
    HouseAd* ad = g.screens().getComponentInChildren<HouseAd>(true);
    ASSERT_NE(ad, nullptr);
    ASSERT_TRUE(g.h.runUntil([&] { return ad->gameObject().activeInHierarchy(); }, 20));
    // The address is held in both the list entry and the current app. Both are changed, so the tap
    // reaches the local server whichever of them it is read from.
    ad->apps[size_t(ad->currentIndex())].androidTrackingURL = server.url("/track");
    ad->currApp.androidTrackingURL = server.url("/track");
    auto* player = ad->videoPlaye.get();
    ASSERT_NE(player, nullptr);
    // Decoding takes real time, so frames are drawn until three pictures of the clip have been
    // shown, which a single still would not satisfy.
    test::waitFor([&] { return player->framesShown() >= 3; }, [&] { g.h.frame(); });
    EXPECT_GE(player->framesShown(), 3) << "the trailer plays";
    EXPECT_FALSE(player->failed());

    g.press("Session/SessionLayer/PostSession/Result/Content/HouseAd");
    test::waitFor([&] { return server.requestCount() > 0; }, [&] { g.h.frame(); });
    ASSERT_EQ(server.requestCount(), 1);
    // The request line as the server received it, showing that the query is added to the address
    // and sent as a plain GET.
    EXPECT_EQ(server.requestLines()[0], "GET /track?redirect=false HTTP/1.1");
    EXPECT_EQ(g.fakes().urlOpener->opened.size(), 1u);
}

// A trailer whose clip cannot be played (damaged here; never written in the browser build)
// shows a still of it, drawn from the same art, not the black frame.
TEST(HouseAdTest, ATrailerThatCannotPlayShowsItsStill) {
    screens_test::ScreensGame g;
    Hoopy::Promo::Trailers& trailers = Hoopy::Promo::Trailers::of(g.h.world());
    trailers.waitUntilWritten();
    // Every clip is overwritten, so the one chosen is surely damaged. This comes after the wait,
    // since a clip still being written could replace the damage.
    for (int i = 0; i < Hoopy::Promo::Trailers::Count; ++i)
        std::ofstream(trailers.path(i), std::ios::binary | std::ios::trunc) << "not a clip";

    g.ads().setAvailable(false);  // no revive offer: straight to the result
    g.startSession();
    g.lose();
    HouseAd* ad = g.screens().getComponentInChildren<HouseAd>(true);
    ASSERT_NE(ad, nullptr);
    ASSERT_TRUE(g.h.runUntil([&] { return ad->gameObject().activeInHierarchy(); }, 20));
    auto* player = ad->videoPlaye.get();
    ASSERT_NE(player, nullptr);
    // Tells whether the picture is drawn, with four bytes per pixel. A pixel is bright when its
    // first three bytes add up to more than 60: 20, 20, 20 is not, 20, 20, 21 is. Fourth bytes are
    // left out, so an opaque black picture stays dark.
    const auto lit = [&] {
        const engine::Image& img = player->texture()->image();
        size_t bright = 0;
        for (size_t i = 0; i + 3 < img.byteSize(); i += 4)
            bright += img.data()[i] + img.data()[i + 1] + img.data()[i + 2] > 60;
        return bright > img.byteSize() / 4 / 10;  // a tenth of the picture is not black
    };
    // Checked before more frames run; otherwise a picture lit from the start would make the wait
    // below prove nothing.
    ASSERT_FALSE(lit()) << "the picture starts black";
    test::waitFor(lit, [&] { g.h.frame(); });
    EXPECT_TRUE(lit()) << "the still is drawn";
    EXPECT_EQ(player->framesShown(), 0) << "no frame of the damaged clip";
}

TEST(TrailersTest, AreEncodedOnceAndReusedByLaterRuns) {
    // Declared before the worlds, so the folder outlives whatever still reads from it.
    test::TempFolder dir;
    {
        // This world ends with the block, so the next one can know of the clips only through the
        // files in the folder.
        engine::World world;
        auto& t = Hoopy::Promo::Trailers::of(world);
        t.setFolder(dir.path());
        // The folder is set first, because this wait covers the writing into it.
        t.waitUntilWritten();
        EXPECT_EQ(t.encodedThisRun(), Hoopy::Promo::Trailers::Count);
        for (int i = 0; i < Hoopy::Promo::Trailers::Count; ++i) EXPECT_TRUE(t.ready(i));
    }
    engine::World world;
    auto& again = Hoopy::Promo::Trailers::of(world);
    again.setFolder(dir.path());
    again.waitUntilWritten();
    EXPECT_EQ(again.encodedThisRun(), 0);
    EXPECT_EQ(dir.names().size(), size_t(Hoopy::Promo::Trailers::Count))
        << "no temporary files are left";

    {
        // A trailer cut short is written again; a trailer of an older version is removed.
        const std::string cut = again.path(2);
        // The file keeps its name and loses half its bytes, so its presence alone must not count
        // as a finished clip.
        std::filesystem::resize_file(cut, std::filesystem::file_size(cut) / 2);
        test::writeText(dir.file("trailer-0-v1.mp4"), "an old trailer");
        engine::World later;
        auto& t = Hoopy::Promo::Trailers::of(later);
        t.setFolder(dir.path());
        t.waitUntilWritten();
        // Only the shortened clip is made again. The intact ones are kept, and the file count
        // below shows that the old one is gone.
        EXPECT_EQ(t.encodedThisRun(), 1);
        EXPECT_TRUE(platform::checkClipFile(cut));
        EXPECT_EQ(dir.names().size(), size_t(Hoopy::Promo::Trailers::Count));
    }
    {
        // A bit flipped inside a frame is found at start, without decoding, and the clip made
        // again.
        const std::string flipped = again.path(0);
        std::string bytes = test::readText(flipped);
        // Flips one bit of the middle byte. The file size stays the same, so the damage shows only
        // in the content.
        bytes[bytes.size() / 2] ^= 0x08;
        test::writeText(flipped, bytes);
        engine::World later;
        auto& t = Hoopy::Promo::Trailers::of(later);
        t.setFolder(dir.path());
        t.waitUntilWritten();
        EXPECT_EQ(t.encodedThisRun(), 1);
        EXPECT_TRUE(platform::checkClipFile(flipped));
    }

    // Clip 1 was neither shortened nor altered above, so this opens one kept from the first run.
    platform::VideoStream s(again.path(1), 0, 0);
    // The wait ends on failure as well as success; the assertion after it separates the two and
    // prints the error.
    test::waitFor([&] { return s.state() != platform::VideoStream::State::Preparing; });
    ASSERT_EQ(s.state(), platform::VideoStream::State::Ready) << s.error();
    EXPECT_EQ(s.width(), Hoopy::Promo::Trailers::Width);
    EXPECT_EQ(s.height(), Hoopy::Promo::Trailers::kHeight);
    EXPECT_DOUBLE_EQ(s.frameRate(), double(Hoopy::Promo::Trailers::kFps));
}

// A "cache" in the save folder that is a link out of it is not used: no clip is written out there
// and no file of that other folder is removed.
TEST(TrailersTest, ACacheThatIsALinkOutOfTheSaveFolderIsNotUsed) {
    test::TempFolder save, outside;
    // Files that look like old trailers are placed both directly in the linked folder and in a
    // trailers folder inside it, so a cleanup that followed the link would be noticed at either
    // level.
    test::writeText(outside.file("trailer-9-v1.clip"), "someone else's");
    std::filesystem::create_directory(outside.file("trailers"));
    test::writeText(outside.file("trailers/trailer-0-v1.clip"), "someone else's");
    ASSERT_EQ(::symlink(outside.path().c_str(), save.file("cache").c_str()), 0);
    // No folder is given to the trailers here, so they take theirs from the save folder, which
    // must be set before they are created.
    Brindle::Core::setSaveFolder(save.path());
    {
        // Starts before the world exists, so messages logged during its start are caught too.
        engine::log::Capture log;
        engine::World world;
        auto& t = Hoopy::Promo::Trailers::of(world);
        t.waitUntilWritten();
        EXPECT_EQ(t.encodedThisRun(), 0);
        EXPECT_FALSE(t.ready(0));
        EXPECT_TRUE(log.contains("cache' as a folder: it is a symbolic link")) << log.text();
        EXPECT_TRUE(log.contains("no trailers this run")) << log.text();
    }
    // The setting outlasts this world, so it is changed before the temporary folder it names is
    // removed.
    Brindle::Core::setSaveFolder("");
    // The names cover only the top level, so the file inside the trailers folder is read
    // separately below.
    EXPECT_EQ(outside.names(), (std::vector<std::string>{"trailer-9-v1.clip", "trailers"}));
    EXPECT_EQ(test::readText(outside.file("trailers/trailer-0-v1.clip")), "someone else's");
}

}  // namespace
