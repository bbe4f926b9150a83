// The EM_JS and EM_ASM blocks of this file are JavaScript, which the C++ formatter breaks.
// clang-format off
// The page's sound through an AudioWorklet, in place of SDL's deprecated ScriptProcessorNode.
// The worklet runs on the browser's audio thread and plays what it has queued; without threads
// of our own, the page's frames mix ahead of it on the main thread (about a tenth of a second)
// and post each block over the node's port.
#include "web/src/browser_audio.h"

#include <emscripten.h>

#include <algorithm>
#include <vector>

#include "engine/audio/audio_device.h"
#include "engine/audio/mixer.h"
#include "engine/core/log.h"

namespace {

// Makes the context and starts loading the worklet; 0 where there is no AudioWorklet.
EM_JS(int, pageAudioStart, (int sampleRate), {
    const Ctx = window.AudioContext || window.webkitAudioContext;
    if (!Ctx || typeof AudioWorkletNode !== 'function') return 0;
    let ctx;
    try { ctx = new Ctx({ sampleRate, latencyHint: 'interactive' }); } catch (e) { return 0; }
    if (!ctx.audioWorklet) { ctx.close(); return 0; }
    const code = `class HooplandOut extends AudioWorkletProcessor {
        constructor() { super(); this.queue = []; this.at = 0;
            this.port.onmessage = (e) => { if (e.data === 'clear') { this.queue = []; this.at = 0; } else this.queue.push(e.data); }; }
        process(inputs, outputs) {
            const l = outputs[0][0], r = outputs[0][1] || outputs[0][0];
            for (let i = 0; i < l.length; i++) {
                const b = this.queue[0];
                if (!b) { l[i] = 0; r[i] = 0; continue; }
                l[i] = b[this.at]; r[i] = b[this.at + 1]; this.at += 2;
                if (this.at >= b.length) { this.queue.shift(); this.at = 0; }
            }
            return true;
        }
    }
    registerProcessor('hoopland-out', HooplandOut);`;
    const audio = { ctx, node: null, sent: 0, failed: false };
    Module.hooplandAudio = audio;
    const url = URL.createObjectURL(new Blob([code], { type: 'application/javascript' }));
    ctx.audioWorklet.addModule(url).then(() => {
        audio.node = new AudioWorkletNode(ctx, 'hoopland-out', { numberOfInputs: 0, outputChannelCount: [2] });
        audio.node.connect(ctx.destination);
        audio.sent = ctx.currentTime * ctx.sampleRate;
    }).catch((e) => { audio.failed = true; console.warn('hoopland: no audio worklet: ' + e); })
      .finally(() => URL.revokeObjectURL(url));
    if (ctx.state !== 'running') ctx.resume();
    return 1;
});

// Frames to mix now to keep `ahead` frames queued; 0 while the worklet loads or is paused.
EM_JS(int, pageAudioWanted, (int ahead, int most), {
    const a = Module.hooplandAudio;
    if (!a || !a.node || a.ctx.state !== 'running') return 0;
    const played = a.ctx.currentTime * a.ctx.sampleRate;
    if (a.sent < played) a.sent = played;  // it ran dry: start again from now
    return Math.max(0, Math.min(most, Math.floor(ahead - (a.sent - played))));
});

EM_JS(void, pageAudioPost, (const float* samples, int frames), {
    const a = Module.hooplandAudio;
    const block = HEAPF32.slice(samples >> 2, (samples >> 2) + frames * 2);
    a.node.port.postMessage(block, [block.buffer]);
    a.sent += frames;
});

EM_JS(void, pageAudioPause, (int paused), {
    const a = Module.hooplandAudio;
    if (!a) return;
    if (paused) { a.ctx.suspend(); if (a.node) a.node.port.postMessage('clear'); }
    else a.ctx.resume();
});

class WorkletAudioDevice final : public engine::AudioDevice {
  public:
    explicit WorkletAudioDevice(engine::Mixer& mixer) : _mixer(mixer) {}
    ~WorkletAudioDevice() override { pageAudioPause(1); }
    std::string_view name() const override { return "web audio worklet"; }
    bool producesSound() const override { return true; }
    void setPaused(bool paused) override {
        _paused = paused;
        pageAudioPause(paused ? 1 : 0);
    }

    void pump() {
        if (_paused) return;
        const int rate = _mixer.sampleRate();
        // A tenth of a second ahead rides out a slow frame; at most a quarter at once.
        const int frames = pageAudioWanted(rate / 10, rate / 4);
        if (frames <= 0) return;
        _buffer.resize(size_t(frames) * 2);
        _mixer.mix(_buffer.data(), size_t(frames));
        pageAudioPost(_buffer.data(), frames);
    }

  private:
    engine::Mixer& _mixer;
    std::vector<float> _buffer;
    bool _paused = false;
};

}  // namespace

std::unique_ptr<engine::AudioDevice> makeWorkletAudioDevice(engine::Mixer& mixer) {
    if (!pageAudioStart(mixer.sampleRate())) return nullptr;
    return std::make_unique<WorkletAudioDevice>(mixer);
}

void pumpBrowserAudio(engine::AudioDevice& device) {
    if (auto* worklet = dynamic_cast<WorkletAudioDevice*>(&device)) worklet->pump();
}
