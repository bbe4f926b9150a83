#pragma once

#include <future>
#include <memory>

#include "engine/core/component.h"
#include "engine/render/image.h"
#include "engine/render/texture.h"

namespace engine {
class GameObject;
}
namespace engine::ui {
class CanvasGroup;
class RectTransform;
class Text;
}  // namespace engine::ui

namespace Hoopy::Scenes {

/// Drives the boot scene's loading screen: the bar follows the world's current scene load, the
/// ball bounces while it runs, and once the application has started the screen fades out and
/// switches itself off. Runs on real time, so a paused or slowed game clock does not stall it.
class LoadingScreen : public engine::Component {
  public:
    static constexpr float kFadeDuration = 0.35f;

    engine::ui::CanvasGroup* _group = nullptr;
    engine::ui::RectTransform* _fill = nullptr;
    engine::ui::RectTransform* _ball = nullptr;
    engine::ui::RectTransform* _shadow = nullptr;
    engine::ui::Text* percentText = nullptr;
    /// The ball's picture while a worker paints it, and the texture it goes into.
    std::shared_ptr<std::future<engine::Image>> ballPainting;
    engine::TexturePtr ballTexture;

    /// What the bar shows, 0..1 (it eases towards the load's progress and never goes back).
    float shownProgress() const { return _shown; }
    bool fading() const { return _fading; }

    void update() override;

  private:
    void showProgress(float p);

    float _shown = 0;
    float _time = 0;
    float _fadeTime = 0;
    bool _fading = false;
    int _shownPercent = -1;
};

/// The loading screen of the boot scene: a canvas of its own under the application root's
/// object (carrying the framework's Loading marker) with the title and a progress bar. Drawn
/// from plain shapes and text only, because the game's art is generated during this very load.
engine::GameObject& buildLoadingScreen(engine::GameObject& bootRoot);

/// Starts painting the loading screen's ball on a worker, so that it is ready by the time the
/// screen is built and first drawn (the start calls it before it reads the catalogue).
/// buildLoadingScreen takes what was started, or starts it itself.
void startPaintingLoadingScreen();

}  // namespace Hoopy::Scenes
