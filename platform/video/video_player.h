#pragma once

#include <memory>
#include <string>

#include "engine/core/component.h"
#include "engine/render/texture.h"
#include "platform/video/video_stream.h"

namespace platform {

/// Plays a clip (a file) or a stream (an http(s) link) into a texture, looping, at the clip's own
/// rate. Decoding runs on the stream's thread; each frame the newest due picture is copied into
/// `targetTexture`. Time stands still while the game is paused (time scale 0) or in the
/// background. A clip that fails leaves the texture as it was and logs one warning.
class VideoPlayer : public engine::Component {
  public:
    VideoPlayer() = default;
    VideoPlayer(const VideoPlayer& o);
    VideoPlayer& operator=(const VideoPlayer&) = delete;
    ~VideoPlayer() override;
    std::unique_ptr<engine::Component> clone() const override;

    /// A local clip; replaces any link. Takes effect at the next prepare or play.
    void setClip(std::string path);
    /// A link to stream (from outside: only http(s), never a local file); replaces any clip.
    void setUrl(std::string url);
    const std::string& source() const { return _source; }

    /// Starts opening the source on the decode thread.
    void prepare();
    bool isPrepared() const;
    void play();
    void pause();
    void stop();
    bool isPlaying() const { return _playing; }
    bool failed() const { return _failed; }
    /// The clip cannot be played: its stream failed (before `play` has noticed it).
    bool streamFailed() const;

    /// Where frames go. Frames are scaled to its size; without one, a texture of the clip's size
    /// is made on the first frame.
    engine::TexturePtr targetTexture;
    const engine::TexturePtr& texture() const { return targetTexture; }
    VideoLimits limits;
    /// Off for players that are themselves the pause screen (a rewarded video): they run while
    /// the game's time stands still.
    bool pausesWithGame = true;

    /// Seconds played so far over all loops; frames shown so far.
    double playSeconds() const { return _clock; }
    long framesShown() const { return _shown; }

    void update() override;
    void onDisable() override;
    void onApplicationPause(bool paused) override { _background = paused; }

  private:
    std::string _source;
    bool _webOnly = false;
    std::unique_ptr<VideoStream> _stream;
    bool _playing = false;
    bool _failed = false;
    bool _background = false;
    double _clock = 0;
    long _shown = 0;
};

}  // namespace platform
