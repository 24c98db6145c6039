#pragma once
// The phase of a modulation effect's LFO, tied to the song clock so that live playback and an
// export meet the same phase at the same place in the song. Where the clock starts or jumps (a
// play start, a seek, a loop, an export's first block) the phase becomes the LFO's rate times the
// song seconds there; while the clock runs on from where it was, and while it stands (stopped,
// counting in, playing at another speed), the phase runs free. The phase is kept in double
// precision, so that a phase that ran free for minutes still matches the one taken from the
// clock at the same place. Nothing here allocates.

#include <cmath>
#include <cstddef>

namespace ortle::audio {

class SongLfo {
public:
    explicit SongLfo(float sample_rate) : sample_rate_(static_cast<double>(sample_rate)) {}

    // The song clock at the start of the next block: with `running` the block plays from
    // `seconds` of song time at normal speed; otherwise the clock stands.
    void locate(bool running, double seconds) {
        if (!running || !std::isfinite(seconds)) {
            following_ = false;
            pending_ = false;
            return;
        }
        const double frame = seconds * sample_rate_;
        // Within a frame of where the last block ended the clock ran on.
        if (following_ && std::fabs(frame - next_frame_) < 1.0) return;
        following_ = true;
        pending_ = true;
        pending_seconds_ = seconds;
        next_frame_ = frame;
    }

    // At the start of a block with the rate (Hz) it runs at: a place the clock jumped to gives
    // the phase (taken with the rate as the block has it, after any parameter change before it).
    void begin_block(double rate_hz) {
        step_ = std::isfinite(rate_hz) ? rate_hz / sample_rate_ : 0.0;
        if (!pending_) return;
        pending_ = false;
        const double cycles = pending_seconds_ * (std::isfinite(rate_hz) ? rate_hz : 0.0);
        phase_ = cycles - std::floor(cycles);
        if (!(phase_ >= 0.0 && phase_ < 1.0)) phase_ = 0.0;
    }

    // One sample on; the phase for that sample (0 ≤ phase < 1).
    float advance() {
        phase_ += step_;
        if (phase_ >= 1.0) phase_ -= std::floor(phase_);
        return static_cast<float>(phase_) < 1.0f ? static_cast<float>(phase_) : 0.0f;
    }

    // At the end of a block of `frames` frames.
    void end_block(std::size_t frames) {
        if (following_) next_frame_ += static_cast<double>(frames);
    }

    // Back to phase 0, the clock forgotten until its next place.
    void restart() {
        phase_ = 0.0;
        following_ = false;
        pending_ = false;
    }

    double phase() const { return phase_; }

private:
    double sample_rate_;
    double phase_ = 0.0;
    double step_ = 0.0;
    double next_frame_ = 0.0;
    double pending_seconds_ = 0.0;
    bool following_ = false;
    bool pending_ = false;
};

}  // namespace ortle::audio
