#pragma once
// The song-key guess: a pitch-class profile of the song's notes (how much each of the twelve
// pitch classes sounds, index 0 = C) is correlated with the Krumhansl–Kessler major and minor key
// profiles rotated to each of the twelve tonics, and the 24 keys are ranked by that correlation.

#include <array>
#include <cstdint>

namespace ortle::audio {

struct KeyCandidate {
    float score = 0.0f;       // Pearson correlation, −1..1
    std::uint8_t tonic = 0;   // pitch class, 0 = C
    bool minor = false;
    friend bool operator==(const KeyCandidate&, const KeyCandidate&) = default;
};

using PitchProfile = std::array<float, 12>;

// The published profiles, from the tonic up.
extern const PitchProfile kMajorKeyProfile;
extern const PitchProfile kMinorKeyProfile;

// The correlation of `profile` (read from `tonic` on) with the key profile, in 32-bit floats; the
// deviations' product is divided by at least 10⁻⁹, so a flat profile scores 0.
float key_correlation(const PitchProfile& profile, const PitchProfile& key_profile, std::uint8_t tonic);

// The 24 keys, best first: C major, C minor, C♯ major … B minor scored, then sorted by score
// under the floats' total order (stable: on a tie the lower tonic wins, and major before minor).
std::array<KeyCandidate, 24> rank_key_candidates(const PitchProfile& profile);

}  // namespace ortle::audio
