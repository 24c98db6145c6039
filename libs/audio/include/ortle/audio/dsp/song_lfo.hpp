// Partly audio-thread code: what the audio thread calls here never allocates, locks or does I/O.
#pragma once
// The phase of a modulation effect's LFO, tied to the song clock so that live playback and an
// export meet the same phase at the same place in the song. The phase at a place is that of an
// LFO that ran from the song's start: the integral of its rate over song time. Where the clock
// starts or jumps (a play start, a seek, a loop, an export's first block) the phase is taken from
// the place: the beats there over the beats a cycle lasts for an LFO locked to the tempo (the
// integral of its rate whatever the tempo changes), the lane's course for a rate an automation
// lane drives (`follow`, given before every block the lane drives, which also keeps the free run
// on it), else the rate times the song seconds. While the clock runs on from where it was, and
// while it stands (stopped, counting in, playing at another speed), the phase runs free. The
// phase is kept in double precision, so that a phase that ran free for minutes still matches the
// one taken from the clock at the same place. Nothing here allocates.

#include <cmath>
#include <cstddef>

namespace ortle::audio {

class SongLfo {
public:
    explicit SongLfo(float sample_rate) : sample_rate_(static_cast<double>(sample_rate)) {}

    // The song clock at the start of the next block: with `running` the block plays from
    // `seconds` of song time (`beats` into the played song) at normal speed; otherwise the
    // clock stands.
    void locate(bool running, double seconds, double beats) {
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
        pending_beats_ = std::isfinite(beats) ? beats : 0.0;
        next_frame_ = frame;
    }

    // The cycles an LFO that ran from the song's start has made by the next block's start, as an
    // automation lane of its rate gives them; the next block starts there.
    void follow(double cycles) {
        if (!std::isfinite(cycles)) return;
        course_ = true;
        course_cycles_ = cycles;
    }

    // At the start of a block with the rate (Hz) it runs at, the beats a cycle lasts when it is
    // locked to the tempo (0: it is not): the phase where the clock jumped to, or the one the
    // lane's course gives (taken with the rate as the block has it, after any parameter change
    // before it).
    void begin_block(double rate_hz, double beats_per_cycle = 0.0) {
        step_ = std::isfinite(rate_hz) ? rate_hz / sample_rate_ : 0.0;
        // Only a running clock places the course's cycles in this block.
        const bool course = course_ && following_;
        course_ = false;
        if (!pending_ && !course) return;
        pending_ = false;
        double cycles = 0.0;
        if (course) {
            cycles = course_cycles_;
        } else if (beats_per_cycle > 0.0 && std::isfinite(beats_per_cycle)) {
            cycles = pending_beats_ / beats_per_cycle;
        } else {
            cycles = pending_seconds_ * (std::isfinite(rate_hz) ? rate_hz : 0.0);
        }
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
        course_ = false;
    }

    double phase() const { return phase_; }

private:
    double sample_rate_;
    double phase_ = 0.0;
    double step_ = 0.0;
    double next_frame_ = 0.0;
    double pending_seconds_ = 0.0;
    double pending_beats_ = 0.0;
    double course_cycles_ = 0.0;
    bool following_ = false;
    bool pending_ = false;
    bool course_ = false;
};

}  // namespace ortle::audio
