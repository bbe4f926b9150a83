#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/input/input.h"

namespace hoopland {

/// Everything a run needs to play itself again, and what its state was along the way.
struct ReplayFile {
    static constexpr int kFormatVersion = 1;
    /// Frames between two state digests.
    static constexpr long kDigestEvery = 60;
    /// The most frames a run records or keeps (about 4.6 hours at 60 frames a second).
    static constexpr uint64_t kMaxFrames = 1'000'000;

    uint64_t contentHash = 0;
    uint64_t seed = 0;
    int64_t startTicks = 0;  // the UTC clock at the first frame (100 ns ticks)
    int width = 0, height = 0;
    bool autoplay = false;
    int skillMs = 40;
    std::string challengeId;
    std::string screen;
    long frames = 0;

    /// The player's saved files as they were when the run began (name, bytes): a replay plays
    /// on a throwaway copy of them. None: a fresh profile.
    struct ProfileFile {
        std::string name;
        std::string bytes;
    };
    std::vector<ProfileFile> profile;

    /// Runs of equal time steps: `count` frames of `dt` seconds each.
    struct Steps {
        long count;
        double dt;
    };
    std::vector<Steps> steps;

    /// An input that arrived before frame `frame` (1-based) was run.
    struct Event {
        long frame;
        // 'd' 'm' 'u': pointer down, move, up; 'k' 'K': key down, up; 's': screen size;
        // 'p' 'r': the application paused, resumed (for 'r', x is the seconds it spent in the
        // background: the game's clock jumps by them; for a key, x is 1 when Shift was held)
        char kind;
        int id;  // pointer id, key number; the width for a size
        double x, y;
    };
    std::vector<Event> events;

    /// The state digest after frame `frame`, with the score then (for the message).
    struct Digest {
        long frame;
        uint64_t hash;
        int score;
    };
    std::vector<Digest> digests;

    // Where stepOf() found its last frame: the run's index and the frames before it.
    mutable size_t stepRun = 0;
    mutable long stepRunStart = 0;

    void addStep(double dt);
    /// Notes frame `frame` (1-based): the screen size when it differs from `lastSize` (which
    /// follows), the inputs that arrived before it and its step. Allocates nothing while the
    /// vectors have room (see `reserveForPlay`).
    void noteFrame(long frame, double dt, engine::Vec2 size, engine::Vec2& lastSize,
                   const std::vector<engine::InputSystem::Pending>& inputs);
    /// Room for about an hour of frames and many inputs (untouched capacity costs no memory).
    void reserveForPlay();
    /// The time step of frame `frame` (1-based); 0 past the end. A replay asks frame after
    /// frame, so the lookup goes on from the run it found last (a saved window run has a run
    /// per frame: a scan from the start would make a long replay quadratic).
    double stepOf(long frame) const;

    std::string serialize() const;
    /// Reads `bytes`; false with `error` set when they are not a whole, unaltered replay of
    /// this format version.
    bool parse(const std::string& bytes, std::string& error);

    bool save(const std::string& path, std::string& error) const;
    bool load(const std::string& path, std::string& error);

    /// Whether `name` may be a profile file: a plain "word.json" name, nothing that leaves the
    /// folder.
    static bool isProfileName(const std::string& name);
    /// Reads the profile files of `folder` (its "word.json" files); false with `error` set when
    /// one cannot be read. An empty folder name reads nothing.
    bool readProfile(const std::string& folder, std::string& error);
    /// Writes the profile files into `folder`.
    bool writeProfile(const std::string& folder, std::string& error) const;
};

}  // namespace hoopland
