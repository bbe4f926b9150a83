/*
 * Drives a VideoStream from the game's update loop and shows its pictures in a texture. prepare
 * creates the stream, play marks it as running, and update advances the clock and takes the
 * picture that is due; stop destroys the stream. A failed stream is dropped in update, and a later
 * prepare or play tries again.
 */
#include "platform/video/video_player.h"

#include "engine/core/log.h"
#include "engine/core/world.h"

namespace platform {

// Takes over settings only: the copy starts stopped, with no stream and its clock at zero.
VideoPlayer::VideoPlayer(const VideoPlayer& o)
    : engine::Component(o),
      targetTexture(o.targetTexture),
      limits(o.limits),
      pausesWithGame(o.pausesWithGame),
      _source(o._source),
      _webOnly(o._webOnly) {}

VideoPlayer::~VideoPlayer() = default;

std::unique_ptr<engine::Component> VideoPlayer::clone() const {
    return std::make_unique<VideoPlayer>(*this);
}

void VideoPlayer::setClip(std::string path) {
    // Naming the clip already in use leaves a running stream alone.
    if (path != _source || _webOnly) stop();
    _source = std::move(path);
    _webOnly = false;
}

void VideoPlayer::setUrl(std::string url) {
    if (url != _source || !_webOnly) stop();
    _source = std::move(url);
    _webOnly = true;
}

void VideoPlayer::prepare() {
    if (_stream || _source.empty()) return;
    _failed = false;
    _clock = 0;
    int w = targetTexture ? targetTexture->width() : 0;
    int h = targetTexture ? targetTexture->height() : 0;
    VideoLimits l = limits;
    if (_webOnly) l.allowFiles = false;
    _stream = std::make_unique<VideoStream>(_source, w, h, l);
}

bool VideoPlayer::isPrepared() const {
    return _stream && _stream->state() == VideoStream::State::Ready;
}

bool VideoPlayer::streamFailed() const {
    return _failed || (_stream && _stream->state() == VideoStream::State::Failed);
}

void VideoPlayer::play() {
    prepare();
    _playing = _stream != nullptr;
}

void VideoPlayer::pause() {
    _playing = false;
}

void VideoPlayer::stop() {
    _playing = false;
    _stream.reset();  // joins the decode thread
    _clock = 0;
}

void VideoPlayer::onDisable() {
    stop();
}

void VideoPlayer::update() {
    if (!_stream || !_playing || _failed) return;
    if (_stream->state() == VideoStream::State::Failed) {
        _failed = true;
        _playing = false;
        // The message is read before the reset, which destroys the stream that holds it.
        engine::log::warning(_stream->error());
        _stream.reset();
        return;
    }
    // Paused with the game; in the background nothing moves.
    const bool gamePaused = pausesWithGame && world().timeScale() <= 0;
    // Unscaled time keeps the clip at its own rate in slow motion.
    if (_shown > 0 && !_background && !gamePaused) _clock += world().time().unscaledDeltaTime;
    engine::Image frame;
    if (!_stream->takeFrame(_clock, frame)) return;
    ++_shown;
    if (targetTexture) {
        // What exchange hands back joins the stream's spare images, to be filled again.
        _stream->recycle(targetTexture->exchange(std::move(frame)));
    } else {
        targetTexture = engine::Texture::create(std::move(frame), "video " + _source);
    }
}

}  // namespace platform
