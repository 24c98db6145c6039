// Partly audio-thread code: what the audio thread calls here never allocates, locks or does I/O.
#pragma once
// A streaming WSOLA (waveform-similarity overlap-add) time stretcher: changes the speed of a
// stereo stream without changing its pitch. It pulls source material at chosen times, places
// each Hann window where it continues the previous one best, and overlap-adds the windows at a
// hop of half a window. Attacks are played once, on time: a window locks onto an attack that is
// due in the coming output (a hold), and copies of attacks already played are faded out of the
// other windows (ducking).
//
// Every buffer is reserved at construction for the largest quality at the stretcher's sample
// rate, so changing the quality, resetting and stretching allocate nothing.
//
// When the environment variable WSOLA_DBG holds valid text at construction, each locked attack
// ("HIT …") and each attack considered for locking ("CAND …") is written as a line to the
// standard error stream.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace ortle::audio {

enum class StretchQuality : std::uint8_t { fast = 0, balanced = 1, best = 2 };

// Where the stretcher reads its material.
class StretchSource {
public:
    // Adds the material of consecutive sample positions, from the sample position of `time`
    // (seconds) on, into both spans (same length); positions outside the material add nothing.
    // The stretcher zeroes the spans before each read.
    virtual void read(double time, std::span<float> left, std::span<float> right) = 0;

protected:
    ~StretchSource() = default;
};

class WsolaStretcher;

// A stretcher of that quality for material at the sample rate.
WsolaStretcher wsola_new(StretchQuality quality, double sample_rate);
// Sizes the stretcher for the quality and clears it as a reset does.
void wsola_set_quality(WsolaStretcher& stretcher, StretchQuality quality);
// Drops the overlap, the ready samples, the previous frame, the hold and the played attack;
// the sizes, the output count and the stagger stay.
void wsola_reset(WsolaStretcher& stretcher);
// Eighths of a hop (0..7, higher values are taken modulo 8) by which frames come later after the
// next reset, so that several stretchers do their work on different blocks.
void wsola_set_stagger(WsolaStretcher& stretcher, std::uint8_t stagger);
// Adds as many stretched samples as `left` holds into `left` and `right` (same length). `start`
// is the source time of the first output sample, `rate` the source seconds per output second,
// `sample_rate` that of source and output. Callers advance `start` by the samples produced ×
// rate ÷ sample rate between calls; a jump of 0.25 s or more is taken as a seek.
void wsola_stretch(WsolaStretcher& stretcher, StretchSource& source, double start, double rate,
                   double sample_rate, std::span<float> left, std::span<float> right);

class WsolaStretcher {
public:
    std::size_t window() const { return window_; }
    std::size_t hop() const { return hop_; }
    std::size_t search_radius() const { return radius_; }
    std::size_t coarse_step() const { return coarse_step_; }
    std::size_t correlation_step() const { return correlation_step_; }
    StretchQuality quality() const { return quality_; }
    std::uint8_t stagger() const { return stagger_; }
    std::uint64_t output_count() const { return output_counter_; }
    bool holding() const { return hold_active_; }
    // Source time of the last attack played, −∞ when none.
    double played_onset() const { return played_onset_; }
    // Whether the debug lines are written (WSOLA_DBG at construction).
    bool writes_debug_lines() const { return debug_lines_; }

private:
    friend WsolaStretcher wsola_new(StretchQuality, double);
    friend void wsola_set_quality(WsolaStretcher&, StretchQuality);
    friend void wsola_reset(WsolaStretcher&);
    friend void wsola_set_stagger(WsolaStretcher&, std::uint8_t);
    friend void wsola_stretch(WsolaStretcher&, StretchSource&, double, double, double, std::span<float>,
                              std::span<float>);
    WsolaStretcher() = default;

    struct Frame;
    void compute_frame(StretchSource& source, double now, double rate, double sample_rate);
    double search(StretchSource& source, double nominal, double expected, double sample_rate);
    void read_analysis(StretchSource& source, double start, double sample_rate);
    void scan_transients(Frame& frame, StretchSource& source, double sample_rate);
    void short_duck(std::size_t offset);
    void duck_to_end(std::size_t offset);
    void write_candidate_line(const Frame& frame, double onset, double due) const;
    void write_hit_line(double onset) const;

    // Previous frame.
    bool has_previous_ = false;
    double previous_start_ = 0;
    // Transient hold.
    bool hold_active_ = false;
    double hold_onset_ = 0;
    double hold_due_ = 0;

    std::vector<float> hann_;
    std::vector<float> acc_left_, acc_right_;
    std::vector<float> ready_left_, ready_right_;
    std::vector<float> candidate_left_, candidate_right_;
    std::vector<float> target_left_, target_right_;
    std::vector<float> analysis_left_, analysis_right_;
    std::vector<float> envelope_;
    // Mono sums for the search: the target every correlation step, and the candidate region
    // split by phase of the correlation step (phase p holds samples p, p + A, p + 2A, …).
    std::vector<float> mono_target_;
    std::vector<float> target_steps_;
    std::vector<float> mono_candidate_;
    std::vector<float> candidate_phases_;
    // Mono sums of the analysis buffer for the transient scan.
    std::vector<float> mono_analysis_;

    std::size_t window_ = 0;  // W
    std::size_t hop_ = 0;     // H
    std::size_t radius_ = 0;  // S
    std::size_t coarse_step_ = 0;
    std::size_t correlation_step_ = 0;
    double sample_rate_ = 0;
    std::size_t read_index_ = 0;
    std::int64_t analysis_start_ = 0;
    std::uint64_t output_counter_ = 0;
    double played_onset_ = 0;
    std::uint8_t stagger_ = 0;
    StretchQuality quality_ = StretchQuality::balanced;
    std::size_t lowest_onset_offset_ = 0;
    bool debug_lines_ = false;
};

}  // namespace ortle::audio
