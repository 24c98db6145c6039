// Partly audio-thread code: what the audio thread calls here never allocates, locks or does I/O.
#pragma once
// Audio lanes: the engine's playable form of each audio track's clips on the arrangement, and the
// mixing of the clips that overlap a time window. Built on the desktop side; rendering allocates
// nothing.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "ortle/audio/dsp/wsola.hpp"

namespace ortle::audio {

// One clip of a lane.
struct AudioLaneClip {
    std::shared_ptr<const std::vector<float>> take;  // interleaved at `channels`, at the engine's rate
    double start = 0.0;                              // seconds on the timeline
    double length = 0.0;                             // seconds
    std::uint32_t channels = 1;                      // 0 is read as 1; of more than 2 the first two play
    std::uint64_t offset = 0;                        // frames into the take where the clip begins
    double fade_in = 0.0;                            // seconds; 0 = none
    double fade_out = 0.0;
    float gain = 1.0f;  // linear
    bool reversed = false;
};

// Per lane its clips, sorted by start and not overlapping.
using AudioLanes = std::vector<std::vector<AudioLaneClip>>;

// Adds the lane's sound for the window that starts at t0 seconds (frame i at t0 + i / rate) into
// both buffers (the shorter one's length counts). A lane index beyond the list adds nothing.
void lane_render(const AudioLanes& lanes, std::size_t lane, double t0, double sample_rate, std::span<float> left,
                 std::span<float> right);

// One lane as the material of a time stretcher: each read renders the lane from the read's time
// on. The lanes must outlive it.
class LaneStretchSource final : public StretchSource {
public:
    LaneStretchSource(const AudioLanes& lanes, std::size_t lane, double sample_rate)
        : lanes_(&lanes), lane_(lane), sample_rate_(sample_rate) {}
    void read(double time, std::span<float> left, std::span<float> right) override {
        lane_render(*lanes_, lane_, time, sample_rate_, left, right);
    }

private:
    const AudioLanes* lanes_;
    std::size_t lane_;
    double sample_rate_;
};

// `lane_render` with the lanes, the lane and the sample rate bound, for the stretcher of a track
// being time-stretched (unstretched tracks call `lane_render` directly).
inline LaneStretchSource lane_render_callback(const AudioLanes& lanes, std::size_t lane, double sample_rate) {
    return LaneStretchSource(lanes, lane, sample_rate);
}

}  // namespace ortle::audio
