#pragma once
// Chord recognition on recorded audio and the naming of chords from pitch-class frames.
//
// `analyse_chords` cuts a mono signal into 8192-sample Hann frames (hop 4096), separates the
// sustained part of each spectrum from the percussive part by median filtering across time and
// across frequency, picks the spectral peaks that fall on equal-tempered notes 23 to 96, weakens
// the overtones of lower notes and folds what remains into a 24-value ChromaFrame per frame (the
// twelve pitch classes of all notes, then those of the bass note). The frames whose centre lies in
// each caller's range are summed. Everything is computed in 32-bit floats.
//
// `match_chord_templates` scores ten chord qualities at twelve roots against each frame, keeps the
// best six per frame, smooths the choice over the sequence (a change costs 0.08) and keeps a chord
// where its own score passes 0.55; `chord_note_names` spells the result ("C#m7/E").

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "ortle/audio/dsp/note_chroma.hpp"

namespace ortle::audio {

// A sample range [start, end) counted from the first sample given.
using SampleRange = std::pair<std::uint64_t, std::uint64_t>;

inline constexpr std::size_t kChordFrameLength = 8192;
inline constexpr std::size_t kChordHop = 4096;

// The magnitude frames of a signal: `frames` rows of `bins` values, row-major.
struct ChordSpectrogram {
    std::size_t frames = 0;
    std::size_t bins = 0;
    std::vector<float> values;
    float at(std::size_t frame, std::size_t bin) const { return values[frame * bins + bin]; }
};

// The bins kept at a sample rate: min(⌈18 860 482 / sr⌉ + 2, 4096) (430 at 44.1 kHz); 0 for a
// rate that is not a positive number.
std::size_t chord_bins(float sample_rate);

// |FFT| of each Hann-windowed frame t (samples 4096·t … 4096·t + 8191) while the frame fits,
// bins 0 … chord_bins − 1. Samples that are not finite count as silence.
ChordSpectrogram chord_spectrogram(std::span<const float> samples, float sample_rate);

// The sustained (`first`: median of 17 frames around each, fewer at the ends) and percussive
// (`second`: median of 17 bins around each) parts of a spectrogram, each the same shape. A median
// of n values is the value at ⌊n/2⌋ in ascending order; each window's values are kept in order as
// it slides (one value out, one in), so no window is sorted anew.
std::pair<ChordSpectrogram, ChordSpectrogram> spectral_median(const ChordSpectrogram& magnitudes);

// One frame per range in range order: the sum of the frame profiles whose centre (first sample +
// 4096) lies in the range; 24 zeros where none does (and for a signal shorter than one frame).
std::vector<ChromaFrame> analyse_chords(std::span<const float> samples, float sample_rate,
                                        std::span<const SampleRange> ranges);

// Salience by MIDI note (0 … 96, only 23 … 96 set) of one frame of masked magnitudes (4097
// values, zero from the used bins on): the peaks above 0.01 of the frame's largest, refined by
// log-parabolic interpolation, that lie within 0.35 semitone of a note.
using NoteSaliences = std::array<float, 97>;
NoteSaliences note_saliences(std::span<const float> masked, float sample_rate);

// The frame profile of note saliences: the bass by harmonic support (a note 7 to 12 semitones
// below the lowest strong note from 35 to 51, whose octave, twelfth and double octave are all
// stronger than it), overtone suppression from the lowest note up, the square roots folded into
// pitch classes, and the bass (the supported one, else the lowest note from 23 to 54 above a
// quarter of the strongest).
ChromaFrame salience_profile(NoteSaliences s);

// Both, as analyse_chords does for each frame.
ChromaFrame chord_frame_profile(std::span<const float> masked, float sample_rate);

// One scored chord: a template (0 major, 1 m, 2 7, 3 m7, 4 maj7, 5 5, 6 sus4, 7 sus2, 8 dim,
// 9 aug) at a root pitch class.
struct ChordCandidate {
    std::uint8_t template_index = 0;
    float score = 0;
    std::uint8_t root = 0;
    friend bool operator==(const ChordCandidate&, const ChordCandidate&) = default;
};

struct ChordMatch {
    std::uint8_t template_index = 0;
    float score = 0;
    std::uint8_t root = 0;
    std::uint8_t bass = 0;
    friend bool operator==(const ChordMatch&, const ChordMatch&) = default;
};

inline constexpr std::size_t kChordTemplateCount = 10;

// The template's score at a root on twelve pitch-class values, with the 0.08 penalty for a
// seventh weaker than 0.45 of the root.
float chord_template_score(std::size_t template_index, std::uint8_t root, std::span<const float, 12> chroma);

// Per frame, the six best of the 120 (root, template) pairs in descending score (stable in root,
// then template order); none for a frame whose chroma sums to 1e-6 or less or to less than a
// tenth of the loudest frame's.
std::vector<std::vector<ChordCandidate>> chord_candidates(std::span<const ChromaFrame> frames);

// The smoothed choice per frame (an index into that frame's candidates, none for a frame without
// any), then the match: the candidate's own score above 0.55, with the strongest bass pitch class
// when the bass values carry more than 0.05 of the chroma sum, else the root.
std::vector<std::optional<std::size_t>> smooth_chord_choices(std::span<const std::vector<ChordCandidate>> candidates);
std::vector<std::optional<ChordMatch>> select_frame_chords(std::span<const ChromaFrame> frames,
                                                           std::span<const std::vector<ChordCandidate>> candidates,
                                                           std::span<const std::optional<std::size_t>> choices);

// One optional match per frame, in frame order.
std::vector<std::optional<ChordMatch>> match_chord_templates(std::span<const ChromaFrame> frames);

// The root's name (C C# D Eb E F F# G Ab A Bb B), the template's suffix and "/" with the bass's
// name when the bass is another tone of the chord. The caller keeps the template below 10 and
// the root below 12.
std::string chord_note_names(const ChordMatch& match);

}  // namespace ortle::audio
