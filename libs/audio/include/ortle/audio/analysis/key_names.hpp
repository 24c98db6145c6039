#pragma once
// Key names and the scales that suit a key, and the key estimate of a pitch-class profile: the
// best of the 24 ranked keys, how clearly it beats its strongest rival other than its relative
// key, the next three keys and the best key's scales.
//
// Names take sharps or flats by the key's relative major R (the tonic of a major key, three
// semitones above a minor key's): flats for R = 1, 3, 5, 8 and 10, sharps otherwise.

#include <optional>
#include <string>
#include <vector>

#include "ortle/audio/player/key_ranking.hpp"
#include "ortle/json/record/record.hpp"

namespace ortle::audio {

struct ScaleEntry {
    std::string name;                // "A minor pentatonic", "D Dorian"
    std::vector<std::string> notes;  // from the tonic up, in the key's accidentals
    friend bool operator==(const ScaleEntry&, const ScaleEntry&) = default;
};

inline auto describe_json(json::Tag<ScaleEntry>) {
    return json::record<ScaleEntry>("ScaleEntry", json::field("name", &ScaleEntry::name),
                                    json::field("notes", &ScaleEntry::notes));
}

// The note name of a pitch class (taken into 0 … 11) with a key's accidentals.
std::string key_note_name(const KeyCandidate& key, unsigned pitch_class);

// "F# minor", "Eb major".
std::string key_note_names(const KeyCandidate& key);

// Four scales of a major key (major pentatonic, major, Mixolydian, major blues), five of a minor
// key (minor pentatonic, blues, natural minor, Dorian, harmonic minor), in that order.
std::vector<ScaleEntry> scale_name(const KeyCandidate& key);

struct KeyEstimate {
    std::string key;
    std::uint8_t tonic = 0;
    bool minor = false;
    float confidence = 0;                   // 0 … 1
    std::vector<std::string> alternatives;  // the keys ranked second to fourth
    std::vector<ScaleEntry> scales;
    friend bool operator==(const KeyEstimate&, const KeyEstimate&) = default;
};

inline auto describe_json(json::Tag<KeyEstimate>) {
    using K = KeyEstimate;
    return json::record<K>("KeyEstimate", json::field("key", &K::key), json::field("tonic", &K::tonic),
                           json::field("minor", &K::minor), json::field("confidence", &K::confidence),
                           json::field("alternatives", &K::alternatives), json::field("scales", &K::scales));
}

// True when `other` is the relative key of `key` (A minor of C major, C major of A minor).
bool is_relative_key(const KeyCandidate& key, const KeyCandidate& other);

// The estimate of a profile; none when its values sum to 1e-6 or less. The confidence is twice
// the best score's lead over the first later key that is not its relative (over itself when
// all are), clamped to 0 … 1.
std::optional<KeyEstimate> key_from_profile(const PitchProfile& profile);

}  // namespace ortle::audio
