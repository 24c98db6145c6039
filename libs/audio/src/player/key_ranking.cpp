/*
 * Ranks the 24 major and minor keys by how well a 12-entry pitch profile fits each of them.
 * rank_key_candidates scores every tonic in both modes through key_correlation, which compares the
 * profile, turned to that tonic, with one of two fixed key profiles. The scores are then sorted
 * from best to worst through an integer key, so that even a NaN has a definite place.
 */
#include "ortle/audio/player/key_ranking.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

namespace ortle::audio {

// Indexed by semitones above the tonic: entry 0 is the tonic, entry 7 the fifth.
const PitchProfile kMajorKeyProfile = {6.35f, 2.23f, 3.48f, 2.33f, 4.38f, 4.09f,
                                       2.52f, 5.19f, 2.39f, 3.66f, 2.29f, 2.88f};
const PitchProfile kMinorKeyProfile = {6.33f, 2.68f, 3.52f, 5.38f, 2.60f, 3.53f,
                                       2.54f, 4.75f, 3.98f, 2.69f, 3.34f, 3.17f};

namespace {

float mean(const PitchProfile& values) {
    float sum = 0.0f;
    for (const float v : values) sum += v;
    return sum / 12.0f;
}

// A signed integer that orders like the float's total order (−NaN < −∞ < … < +∞ < +NaN).
std::int32_t total_order_key(float value) {
    const auto bits = std::bit_cast<std::int32_t>(value);
    // For a negative value the mask is 0x7FFFFFFF, which flips every bit but the sign and so
    // reverses the order of magnitudes; for a positive one it is 0. That puts -2.0 below -1.0.
    return bits ^ static_cast<std::int32_t>(static_cast<std::uint32_t>(bits >> 31) >> 1);
}

}  // namespace

// Pearson correlation, so neither the loudness of the profile nor a constant offset matters.
float key_correlation(const PitchProfile& profile, const PitchProfile& key_profile, std::uint8_t tonic) {
    const float key_mean = mean(key_profile);
    const float profile_mean = mean(profile);
    float num = 0.0f;
    float key_squares = 0.0f;
    float profile_squares = 0.0f;
    for (std::size_t i = 0; i < 12; ++i) {
        const float k = key_profile[i] - key_mean;
        // Turns the profile so that i counts from the tonic: with tonic 9, i = 3 reads entry 0.
        const float p = profile[(tonic + i) % 12] - profile_mean;
        num += k * p;
        key_squares += k * k;
        profile_squares += p * p;
    }
    const float den = std::sqrt(key_squares * profile_squares);
    // A profile of twelve equal values has no spread; the floor avoids 0 / 0 and gives a score of
    // 0.
    return num / std::max(den, 1e-9f);
}

std::array<KeyCandidate, 24> rank_key_candidates(const PitchProfile& profile) {
    std::array<KeyCandidate, 24> candidates;
    for (std::uint8_t tonic = 0; tonic < 12; ++tonic) {
        candidates[2 * tonic] = {key_correlation(profile, kMajorKeyProfile, tonic), tonic, false};
        candidates[2 * tonic + 1] = {key_correlation(profile, kMinorKeyProfile, tonic), tonic, true};
    }
    // Equal scores keep their insertion order: lower tonic first, and major before minor.
    std::stable_sort(candidates.begin(), candidates.end(), [](const KeyCandidate& a, const KeyCandidate& b) {
        return total_order_key(a.score) > total_order_key(b.score);
    });
    return candidates;
}

}  // namespace ortle::audio
