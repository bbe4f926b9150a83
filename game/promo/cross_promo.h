#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/core/tracked.h"
#include "engine/render/texture.h"
#include "framework/core/object.h"

namespace engine::ui {
class Button;
class Image;
class Text;
}  // namespace engine::ui
namespace platform {
class VideoPlayer;
}

namespace Hoopy {

class HoopyScreen;

/// A promotion panel driven by the "cross_promo" configuration value: a JSON object naming an
/// app, a link for the action button, and a video (shown first) or a picture. The panel is on
/// while the value names a video or a picture, and follows every configuration update. Its
/// close button hides it for the rest of the run.
class CrossPromo : public Brindle::Core::Object<HoopyScreen> {
  public:
    struct CrossPromoConfig {
        std::string appName;
        std::string actionUrl;
        std::optional<std::string> videoUrl;
        std::optional<std::string> imageUrl;

        /// Reads the JSON text; false with `error` naming the member when it is malformed or a
        /// member is not a string. Missing members keep their defaults; others are ignored.
        static bool parse(const std::string& text, CrossPromoConfig& out, std::string& error);
    };

    /// Size of the picture texture made for a still image.
    static constexpr int kImageWidth = 720, kImageHeight = 1280;

    // Set in the layout.
    engine::Weak<engine::ui::Text> _text;
    engine::Weak<engine::ui::Button> _actionButton;
    engine::Weak<engine::ui::Button> _closeButton;
    engine::Weak<engine::ui::Image> _videoImage;
    engine::TexturePtr _videoTexture;
    engine::Weak<engine::ui::Image> _image;
    engine::Weak<platform::VideoPlayer> _videoPlayer;

    CrossPromoConfig _config;

    void InvalidateConfig();
    void ShowVideo();
    void ShowImage();
    void CallToAction();
    /// The player's choice: the panel stays hidden for this run.
    void Close();
    bool closed() const { return _closed; }

  protected:
    void preInitialize() override;
    void onActive() override;
    void onDestroy() override;

  private:
    void switchPanel(bool on);
    void cancelDownload();

    bool _subscribed = false;
    bool _closed = false;
    uint64_t _download = 0;  // the picture request in flight, 0 when none
};

}  // namespace Hoopy
