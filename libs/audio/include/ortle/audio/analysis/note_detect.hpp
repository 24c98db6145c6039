#pragma once
// A streaming note-onset detector for one mono signal of float samples, and the tests a caller
// asks of each onset it finds.
//
// The caller makes a detector for the signal's sample rate (`analyse_frame`) and feeds it blocks
// of samples in order (`detect_notes`); each feed returns the onsets completed during it. Onsets
// are found on the spectral flux of short frames (one every hop of about 5 ms), confirmed by a
// rise of the high-passed signal's energy, moved to the first loud sample of the attack, and
// completed 110 ms later with the magnitude spectra of the 100 ms just before and just after the
// attack and a salience value per MIDI note. The state carries over between feeds, so the same
// signal cut into blocks anywhere gives the same records.
//
// All buffers and both FFT plans are made with the detector; a feed allocates only for the
// records it returns and for the queue of onsets waiting for their after-window, so the live
// input of the play-along may be fed from a real-time thread's neighbour. A detector is used by
// one thread at a time.
//
// The sample rate is a WAV file's (read_wav refuses 0 and rates above 768 kHz) or a device's; the
// sizes follow from it, so a rate of 0 or a huge one would size the buffers wrongly.

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <vector>

#include "ortle/audio/dsp/fft.hpp"

namespace ortle::audio {

// One detected onset, a value the caller owns.
struct NoteOnset {
    // Per MIDI note: how strongly its harmonics sound in `after`; notes 22 to 97 only, the
    // largest 1 (all 0 for silence).
    std::array<float, 128> salience{};
    // Magnitude spectra (N₂/2 + 1 bins of `bin_hz`) of the window starting 10 ms after the onset
    // and of the window ending 5 ms before it.
    std::vector<float> after;
    std::vector<float> before;
    std::uint64_t onset = 0;  // the onset sample, counted from the first sample fed
    double bin_hz = 0;        // sample rate / N₂
    float rms = 0;            // of the raw samples of the after-window
    float peak = 1e-12f;      // the largest value of `after`, at least 1e-12
};

// The transform of one of the detector's two lengths: FFTW's plan for 4 points and more, a
// direct sum below (the lengths of rates under 100 Hz).
class DetectorFft {
public:
    explicit DetectorFft(std::size_t n);
    std::size_t size() const { return n_; }
    void forward(const float* in, float* re, float* im) const;

private:
    std::size_t n_;
    const RealFft* fft_ = nullptr;
};

// The detector's state; made by `analyse_frame`, changed only by `detect_notes`.
struct NoteDetector {
    explicit NoteDetector(double sample_rate);

    // Sizes fixed at creation.
    double sr = 0;
    std::uint64_t hop = 0;          // H: max(32, ⌊0.005 sr⌋)
    std::size_t flux_size = 0;      // N₁: next power of two of ⌊0.021 sr⌋
    std::size_t window = 0;         // W: ⌊0.1 sr⌋
    std::size_t analysis_size = 0;  // N₂: next power of two of 12 W
    std::size_t bins = 0;           // M: N₂/2 + 1
    std::size_t history_size = 0;   // ⌊sr⌋ pairs
    std::size_t flux_start = 0;     // ⌊300 / (sr / N₁)⌋
    std::uint64_t refine_span = 0;  // L: ⌊0.03 sr⌋ with its low five bits cleared
    std::uint64_t analysis_delay = 0;  // ⌊0.11 sr⌋: an onset waits this long for its after-window
    std::uint64_t before_gap = 0;      // ⌊0.005 sr⌋
    std::uint64_t after_gap = 0;       // ⌊0.01 sr⌋

    // The 300 Hz high-pass.
    float hp_a = 0;
    float hp_x = 0;
    float hp_y = 0;

    // The newest `history_size` pairs (raw, filtered), slot = absolute index mod history_size.
    std::vector<float> raw;
    std::vector<float> filtered;
    std::uint64_t history_start = 0;  // absolute index of the oldest pair held
    std::uint64_t seen = 0;           // absolute index of the next sample
    std::uint64_t last_hop = 0;
    float hop_energy = 0;

    // The newest 8 hop energies and 16 flux values, oldest first.
    std::array<float, 8> energies{};
    std::size_t energy_count = 0;
    std::array<float, 16> fluxes{};
    std::size_t flux_count = 0;

    // The flux of the previous hop and of the hop before it, with the sample counts they were
    // computed at.
    float previous_flux = 0;
    std::uint64_t previous_at = 0;
    float earlier_flux = 0;
    std::uint64_t earlier_at = 0;

    std::optional<std::uint64_t> last_onset;
    std::deque<std::uint64_t> pending;

    // Flux buffers (N₁ points).
    AlignedFloats flux_in;
    std::vector<float> flux_window;
    AlignedFloats flux_re;
    AlignedFloats flux_im;
    std::vector<float> previous_log;
    DetectorFft flux_fft;

    // Analysis buffers (N₂ points, W of them windowed samples).
    AlignedFloats analysis_in;
    std::vector<float> analysis_window;
    AlignedFloats analysis_re;
    AlignedFloats analysis_im;
    std::vector<float> magnitudes;
    DetectorFft analysis_fft;
};

// A new detector for the sample rate, with its sizes, windows, buffers and FFT plans (the plans
// made under the FFT planner lock). It analyses nothing.
NoteDetector analyse_frame(double sample_rate);

// Processes the samples in order and returns the onsets completed during this call, in the order
// of their onsets. An empty slice returns nothing.
std::vector<NoteOnset> detect_notes(NoteDetector& detector, std::span<const float> samples);

// Fills the detector's magnitude buffer with the spectrum of the W Hann-windowed raw samples that
// begin at `start` (0 for samples outside the history, a start before 0 included, and past the
// newest sample) and returns the sum of their squares.
float onset_spectrum(NoteDetector& detector, std::int64_t start);

// The flags `harmonic_peaks` gives: 0 to 4 of them.
struct HarmonicPeaks {
    std::array<bool, 4> flags{};
    std::size_t count = 0;
    bool operator==(const HarmonicPeaks&) const = default;
};

// Note k's frequency, 440 × 2^((k − 69)/12) Hz.
double note_frequency(double note);

// True when `after` has a maximum within a third of a semitone of the frequency that lies inside
// that window (not on its edge) and reaches 5 % of the record's peak.
bool has_spectral_peak(const NoteOnset& record, double frequency);
// has_spectral_peak at the note's frequency; false for a record without spectrum.
bool fundamental_present(const NoteOnset& record, std::uint8_t note);
// has_spectral_peak for harmonics 1 to 4 of the fundamental, up to 0.45 × the sample rate.
HarmonicPeaks harmonic_peaks(const NoteOnset& record, double fundamental);
// Whether the note sounds (its first or second harmonic, and most of its first three): only notes
// 23 to 96. With `any_octave`, whether any note 23 to 96 of its pitch class does.
bool pitch_class_salience(const NoteOnset& record, std::uint8_t note, bool any_octave);
// How much the note's first three harmonics rose from `before` to `after`: their sum after over
// their sum before plus a thousandth of the peak.
float note_rise_ratio(const NoteOnset& record, std::uint8_t note);

}  // namespace ortle::audio
