// The profile sampler on the audio thread: region choice, voices, controllers and rendering.
// Nothing here allocates (the voice list never grows past the room made for it) or locks.
#include <algorithm>
#include <cmath>

#include "ortle/sampler/profile/profile_sampler.hpp"

namespace ortle::sampler {

namespace {

// Both ranges include their ends.
bool serves(const SampleZone& z, std::uint8_t key, std::uint8_t velocity) {
    return z.lokey <= key && key <= z.hikey && z.lovel <= velocity && velocity <= z.hivel;
}

}  // namespace

// Picks the region for a note in three tries: one that serves key and velocity on the same string,
// one that serves them on whatever string, then the nearest pitch. Regions of the same group take
// turns through a shared counter. Gives nothing only when there are no regions.
std::optional<std::size_t> ProfileSampler::choose(std::uint8_t key, std::uint8_t velocity, std::uint8_t string) {
    if (regions_.empty()) return std::nullopt;
    // A zone without a string never equals a number here, so it can be found only by the second
    // try.
    const auto by_string = [&](std::size_t i) {
        const SampleZone& z = regions_[i].zone;
        return serves(z, key, velocity) && z.string == string;
    };
    const auto by_key = [&](std::size_t i) { return serves(regions_[i].zone, key, velocity); };
    const std::size_t n = regions_.size();
    std::size_t first = n;
    bool strings = false;
    for (std::size_t i = 0; i < n && first == n; ++i)
        if (by_string(i)) first = i, strings = true;
    for (std::size_t i = 0; i < n && first == n; ++i)
        if (by_key(i)) first = i;
    if (first == n) {
        // Nothing serves the note: the region of the nearest pitch, the first on a tie.
        first = 0;
        float best = std::fabs(float(key) - regions_[0].zone.pitch);
        for (std::size_t i = 1; i < n; ++i) {
            const float d = std::fabs(float(key) - regions_[i].zone.pitch);
            if (d < best) best = d, first = i;
        }
        // Nothing rotates here, but the counter still moves on, so the group's next regular note
        // starts one place further.
        std::uint8_t& counter = counters_[group_of_[first]];
        ++counter;
        return first;
    }
    const std::size_t group = group_of_[first];
    // Siblings must pass the same test that found the first region as well as share its group,
    // since a group can hold regions whose highest key lies below this note.
    const auto sibling = [&](std::size_t i) { return group_of_[i] == group && (strings ? by_string(i) : by_key(i)); };
    std::size_t count = 0;
    // Counting can start at first because no earlier region passed the test. That region is its
    // own sibling, so count is at least 1 and the remainder below never divides by zero.
    for (std::size_t i = first; i < n; ++i) count += sibling(i) ? 1 : 0;
    std::uint8_t& counter = counters_[group];
    // With three siblings and a counter of 4, pick is 1: the loop below passes over one sibling
    // and returns the second.
    std::size_t pick = counter % count;
    ++counter;  // wraps from 255 to 0
    for (std::size_t i = first; i < n; ++i) {
        if (!sibling(i)) continue;
        if (pick == 0) return i;
        --pick;
    }
    return first;
}

// Notes from handle_midi carry no string and cut nothing. A note with a string fades what still
// sounds on that string and channel, as a real string can hold only one note.
void ProfileSampler::start(std::uint8_t channel, std::uint8_t key, std::uint8_t velocity,
                           std::optional<std::uint8_t> string) {
    const std::optional<std::size_t> chosen = choose(key, velocity, string.value_or(255));
    if (!chosen) return;
    if (string) {
        // The smaller multiplier falls faster, so min also hurries a voice that is already in its
        // slower release. This runs before the new voice is added, which would otherwise fade
        // itself.
        for (Voice& v : voices_)
            if (v.channel == channel && v.string == string) v.multiplier = std::min(v.multiplier, fade_);
    }
    // New voices go to the back, so the front is the oldest. Removing it first keeps the list
    // within its reserved room.
    if (voices_.size() >= kVoices) voices_.erase(voices_.begin());
    const SamplerRegion& r = regions_[*chosen];
    Voice v;
    v.region = *chosen;
    v.position = 0;
    // Key 62 on pitch 60 gives 2^(2/12) = 1.122 frames per output sample when both rates are
    // equal.
    v.step = std::exp2((double(key) - double(r.zone.pitch)) / 12.0) * double(r.sample_rate) / double(sample_rate_);
    // Full gain is reached at the top of the region's velocity range: velocity 32 with a highest
    // velocity of 127 gives √0.252 = 0.50. The inner maximum prevents a division by zero, and the
    // limit of 1 matters when the nearest-pitch fallback picks a region whose range ends below the
    // velocity.
    v.gain = std::sqrt(std::min(float(velocity) / float(std::max<std::uint8_t>(r.zone.hivel, 1)), 1.0f));
    v.channel = channel;
    v.key = key;
    v.string = string;
    voices_.push_back(v);
}

// A multiplier of exactly 1 marks a held voice. Voices already fading keep their rate, so a
// note-off cannot slow a string's quick fade. The exact comparison holds because multipliers are
// only assigned, never computed step by step.
void ProfileSampler::release(std::uint8_t channel, std::uint8_t key) {
    for (Voice& v : voices_)
        if (v.channel == channel && v.key == key && v.multiplier == 1.0f) v.multiplier = release_;
}

void ProfileSampler::handle_midi(std::uint8_t channel, std::uint8_t status, std::uint8_t data1, std::uint8_t data2) {
    const std::uint8_t c = channel & 0x0F;
    switch (status >> 4) {
        case 0x9:
            if (data2 > 0) {
                start(c, data1, data2, std::nullopt);
                return;
            }
            [[fallthrough]];
        case 0x8: release(c, data1); return;
        case 0xB:
            switch (data1) {
                case 6:
                    // Data entry counts only while parameter 0, 0 is selected, the MIDI pitch bend
                    // range, here in whole semitones. bend_ already holds semitones, so a new
                    // range takes effect with the next bend message.
                    if (parameter_[c][0] == 0 && parameter_[c][1] == 0) bend_range_[c] = float(data2);
                    return;
                case 100: parameter_[c][1] = data2; return;
                case 101: parameter_[c][0] = data2; return;
                case 120:
                    // Acts on this channel only and drops its voices without a fade; 123 below
                    // lets them ring out through the release.
                    voices_.erase(std::remove_if(voices_.begin(), voices_.end(), [&](const Voice& v) { return v.channel == c; }),
                                  voices_.end());
                    return;
                case 123:
                    for (Voice& v : voices_)
                        if (v.channel == c && v.multiplier == 1.0f) v.multiplier = release_;
                    return;
                default: return;
            }
        case 0xE:
            // Scales the centred 14-bit value by the channel's range: with a range of 12, data
            // bytes 0 and 96 give 4096 / 8192 × 12 = 6 semitones.
            bend_[c] = static_cast<float>((double(data1) + 128.0 * double(data2) - 8192.0) / 8192.0 * double(bend_range_[c]));
            return;
        default: return;
    }
}

// The entry for notes that know their string. Velocity 0 releases by channel and key, whatever
// string the voice is on.
void ProfileSampler::note(std::uint8_t channel, std::uint8_t key, std::uint8_t velocity, std::uint8_t string) {
    const std::uint8_t c = channel & 0x0F;
    if (velocity > 0) start(c, key, velocity, string);
    else release(c, key);
}

void ProfileSampler::all_notes_off(bool hard) {
    if (hard) {
        // Clearing a vector keeps its capacity, so the room made for the voices stays.
        voices_.clear();
        return;
    }
    // Reaches every channel; min leaves voices in the faster string fade as they are.
    for (Voice& v : voices_) v.multiplier = std::min(v.multiplier, release_);
}

// Reads mono samples with linear interpolation and adds the same signal to both sides. A voice
// ends at the end of its sample or once its level falls below 0.0001, which takes about 1.1 s in a
// release from full level and 74 ms in a string fade.
void ProfileSampler::render(std::span<float> left, std::span<float> right) {
    std::fill(left.begin(), left.end(), 0.0f);
    std::fill(right.begin(), right.end(), 0.0f);
    const std::size_t n = std::min(left.size(), right.size());
    for (Voice& voice : voices_) {
        const float* s = regions_[voice.region].samples->data();
        const std::size_t count = regions_[voice.region].samples->size();
        const double advance = std::exp2(double(bend_[voice.channel]) / 12.0) * voice.step;
        // Worked on in locals (the outputs could alias the voice's floats), written back once.
        double position = voice.position;
        float level = voice.level;
        const float multiplier = voice.multiplier;
        const float gain = voice.gain;
        for (std::size_t i = 0; i < n; ++i) {
            // Written so that a position made NaN or huge by a profile's pitch ends the voice too.
            if (!(position + 1.0 < static_cast<double>(count)) || level < 0.0001f) {
                // An exact zero marks the voice for removal after the loop.
                level = 0;
                break;
            }
            const std::size_t j = position < 0 ? 0 : static_cast<std::size_t>(position);
            // The interpolation reads s[j + 1], so j must stay below the last sample.
            if (j + 1 >= count) {
                level = 0;
                break;
            }
            const float t = static_cast<float>(position - static_cast<double>(j));
            const float y = (t * s[j + 1] + (1.0f - t) * s[j]) * gain * level;
            left[i] += y;
            right[i] += y;
            position += advance;
            // A held voice multiplies by 1 and keeps its level; the others fall by a constant
            // ratio per sample.
            level *= multiplier;
        }
        voice.position = position;
        voice.level = level;
    }
    // remove_if keeps the order of the remaining voices, on which start relies when it drops the
    // front one as the oldest.
    voices_.erase(std::remove_if(voices_.begin(), voices_.end(), [](const Voice& v) { return v.level == 0.0f; }),
                  voices_.end());
}

}  // namespace ortle::sampler
