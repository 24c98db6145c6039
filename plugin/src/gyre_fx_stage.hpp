#pragma once
// GyreFxStage: runs the CINDERA effects chain (Q15, 44100 Hz, 16-frame chunks) over the GYRE
// output at the host's rate: the block is resampled to 44100 Hz, processed chunk by chunk and
// resampled back, at a fixed delay of `latencyFrames` host frames. At 44100 Hz the resamplers are
// bypassed and the delay is 16 frames.
//
// Construction and prepare allocate (audio stopped); process and reset (gyre_fx_stage_audio.cpp)
// neither allocate nor lock.
#include <cstdint>
#include <memory>
#include <vector>

#include "qze.h"

namespace fernhollow {

// One resampling direction: a Kaiser-windowed sinc (beta 9, cut-off at 0.92 of the lower Nyquist
// frequency) for 512 fractional positions plus one, rows normalised to unit sum.
struct PolyphaseFilter {
    static constexpr int rows = 513;
    std::int32_t halfTaps = 0;
    std::int32_t taps = 0;
    std::vector<float> table;  // rows x taps

    void design(double fromRate, double toRate);
};

class GyreFxStage {
public:
    static constexpr int ring_frames = 8192;

    GyreFxStage();
    ~GyreFxStage();
    GyreFxStage(const GyreFxStage&) = delete;
    GyreFxStage& operator=(const GyreFxStage&) = delete;

    // Sets the host rate (1000 Hz or less counts as 44100), designs the filters, sets the latency
    // and resets.
    void prepare(double rate);
    // Clears the chain (tempo 120 BPM), the rings and the counters.
    void reset();
    // Replaces `frames` samples of each channel in place by the stage's output.
    void process(float* left, float* right, int frames);
    void setTempo(std::uint32_t bpmTimes256);

    qze_fx_state_t* fxState = nullptr;
    qze_fx_t fx{};
    double hostRate = 44100.0;
    std::int64_t hostRateInt = 44100;
    bool sameRate = true;
    PolyphaseFilter down;
    PolyphaseFilter up;
    std::int32_t latencyFrames = 16;
    std::vector<float> inRing;
    std::vector<float> outRing;
    std::int64_t inCount = 0;
    std::int64_t readPos = 0;
    std::int64_t outCount = 0;
    float chunk[32] = {};
    std::int32_t chunkQ15[32] = {};
    bool fxWasOn = false;

    // Tests may watch the chain's calls: the Q15 chunk it is given and the frame count.
    void (*chainObserver)(void* context, const std::int32_t* chunk, std::uint32_t frames) = nullptr;
    void* chainContext = nullptr;

private:
    void renderChunk();
    bool chainOn() const;
    void readRing(const std::vector<float>& ring, const PolyphaseFilter& filter, std::int64_t base, double phi,
                  float& left, float& right) const;
};

}  // namespace fernhollow
