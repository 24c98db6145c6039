/*
 * Turns a pitch profile into a key estimate, and spells keys, notes and scales as text.
 * key_from_profile takes its order of candidates from rank_key_candidates, names the best one and
 * fills in confidence, alternatives and scales. Note names pass through key_note_name, so one key
 * has one spelling, sharp or flat, across its name and its scales.
 */
#include "ortle/audio/analysis/key_names.hpp"

#include <algorithm>
#include <array>
#include <string_view>

namespace ortle::audio {

namespace {

constexpr std::array<std::string_view, 12> kSharps = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
constexpr std::array<std::string_view, 12> kFlats = {"C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab", "A", "Bb", "B"};

struct Scale {
    std::string_view name;
    // Semitones above the tonic; only the first count entries are meaningful, since shorter scales
    // leave the tail zero-filled.
    std::array<std::uint8_t, 7> intervals;
    std::size_t count;
};
constexpr std::array<Scale, 4> kMajorScales{{
    {"major pentatonic", {0, 2, 4, 7, 9}, 5},
    {"major", {0, 2, 4, 5, 7, 9, 11}, 7},
    {"Mixolydian", {0, 2, 4, 5, 7, 9, 10}, 7},
    {"major blues", {0, 2, 3, 4, 7, 9}, 6},
}};
constexpr std::array<Scale, 5> kMinorScales{{
    {"minor pentatonic", {0, 3, 5, 7, 10}, 5},
    {"blues", {0, 3, 5, 6, 7, 10}, 6},
    {"natural minor", {0, 2, 3, 5, 7, 8, 10}, 7},
    {"Dorian", {0, 2, 3, 5, 7, 9, 10}, 7},
    {"harmonic minor", {0, 2, 3, 5, 7, 8, 11}, 7},
}};

// A minor key is judged by its relative major, three semitones up. D minor (2) gives 5, so flats;
// A minor (9) wraps to 0, so sharps. Relative major 6 is not in the list and is spelled with
// sharps.
bool uses_flats(const KeyCandidate& key) {
    const unsigned relative_major = (key.tonic % 12 + (key.minor ? 3u : 0u)) % 12;
    return relative_major == 1 || relative_major == 3 || relative_major == 5 || relative_major == 8 ||
           relative_major == 10;
}

}  // namespace

std::string key_note_name(const KeyCandidate& key, unsigned pitch_class) {
    return std::string((uses_flats(key) ? kFlats : kSharps)[pitch_class % 12]);
}

std::string key_note_names(const KeyCandidate& key) {
    return key_note_name(key, key.tonic) + (key.minor ? " minor" : " major");
}

std::vector<ScaleEntry> scale_name(const KeyCandidate& key) {
    std::vector<ScaleEntry> out;
    const std::string tonic = key_note_name(key, key.tonic);
    auto add = [&](const Scale& scale) {
        ScaleEntry entry{tonic + " " + std::string(scale.name), {}};
        // The sum may pass 11; key_note_name reduces it modulo 12.
        for (std::size_t i = 0; i < scale.count; ++i) entry.notes.push_back(key_note_name(key, key.tonic + scale.intervals[i]));
        out.push_back(std::move(entry));
    };
    if (key.minor) std::for_each(kMinorScales.begin(), kMinorScales.end(), add);
    else std::for_each(kMajorScales.begin(), kMajorScales.end(), add);
    return out;
}

// Relative keys share their notes: from C major (0) nine up is A minor (9), and from A minor three
// up wraps back to 0.
bool is_relative_key(const KeyCandidate& key, const KeyCandidate& other) {
    if (key.minor == other.minor) return false;
    const unsigned up = key.minor ? 3u : 9u;
    return other.tonic % 12 == (key.tonic % 12 + up) % 12;
}

std::optional<KeyEstimate> key_from_profile(const PitchProfile& profile) {
    float sum = 0.0f;
    for (float v : profile) sum += v;
    // Written as a negation so that a NaN sum is rejected along with silence.
    if (!(sum > 1e-6f)) return std::nullopt;
    const std::array<KeyCandidate, 24> ranked = rank_key_candidates(profile);
    const KeyCandidate& best = ranked[0];
    // The rival is the best candidate that is not the relative key, whose shared notes would make
    // a clear result look doubtful. Starting at best leaves a lead of 0 if no rival turns up.
    const KeyCandidate* rival = &best;
    for (std::size_t i = 1; i < ranked.size(); ++i)
        if (!is_relative_key(best, ranked[i])) {
            rival = &ranked[i];
            break;
        }
    KeyEstimate out;
    out.key = key_note_names(best);
    out.tonic = best.tonic;
    out.minor = best.minor;
    // A score gap of 0.25 gives confidence 0.5, and a gap of 0.5 or more gives 1.
    const float lead = 2.0f * (best.score - rival->score);
    out.confidence = lead > 0.0f ? std::min(lead, 1.0f) : 0.0f;
    // Unlike the rival, the alternatives may include the relative key.
    for (std::size_t i = 1; i <= 3; ++i) out.alternatives.push_back(key_note_names(ranked[i]));
    out.scales = scale_name(best);
    return out;
}

}  // namespace ortle::audio
