/*
 * Defines the parameters of the MIDI effects and runs a chain of them over a list of timed notes.
 * run_midi_effects hands the output of one effect, sorted again, to the next, and
 * apply_midi_effect picks the function by kind. The effects read their settings through
 * midi_effect_param, which keeps them inside the table's ranges. Randomness comes from a hash of
 * the note's data, so equal input gives equal output.
 */
#include "ortle/project/midi_fx/midi_effects.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <utility>

#include "effect_kinds.hpp"
#include "ortle/base/numbers.hpp"

namespace ortle::project {

// Each row gives the kind, the name, the smallest and largest value and the fallback. Some ranges
// also protect array indexes: rate 0 to 5 matches the six step lengths and scale 0 to 8 the nine
// scales, so lists and ranges must change together.
const std::vector<MidiParamSpec>& midi_param_table() {
    static const std::vector<MidiParamSpec> table = {
        {midi_arpeggiator, "rate", 0, 5, 1},         {midi_arpeggiator, "mode", 0, 4, 0},
        {midi_arpeggiator, "octaves", 1, 4, 1},      {midi_arpeggiator, "gate", 0.05f, 1, 0.8f},
        {midi_chord, "shift1", -24, 24, 7},          {midi_chord, "shift2", -24, 24, 0},
        {midi_chord, "shift3", -24, 24, 0},          {midi_chord, "velocity", 0.1f, 1, 0.85f},
        {midi_scale, "root", 0, 11, 0},              {midi_scale, "scale", 0, 8, 0},
        {midi_velocity, "low", 1, 127, 1},           {midi_velocity, "high", 1, 127, 127},
        {midi_velocity, "curve", -1, 1, 0},          {midi_velocity, "random", 0, 64, 0},
        {midi_length, "scale", 0.1f, 4, 1},          {midi_length, "legato", 0, 1, 0},
    };
    return table;
}

// The position is the value of the rate parameter; the order must match the step lengths in
// step_ticks.
const std::vector<std::string_view>& arpeggiator_rate_labels() {
    static const std::vector<std::string_view> labels = {"1/32", "1/16", "1/16 triplet", "1/8", "1/8 triplet", "1/4"};
    return labels;
}

// The position is the mode number that pattern_of and arpeggiate test: 1 reverses, 2 goes up and
// down, 3 keeps the playing order and 4 picks at random.
const std::vector<std::string_view>& arpeggiator_mode_labels() {
    static const std::vector<std::string_view> labels = {"Up", "Down", "Up and down", "As played", "Random"};
    return labels;
}

// Must stay in the order of the interval lists in fit_to_scale, which the same number selects.
const std::vector<std::string_view>& scale_labels() {
    static const std::vector<std::string_view> labels = {
        "Major", "Minor", "Dorian", "Mixolydian", "Harmonic minor", "Major pentatonic", "Minor pentatonic", "Blues",
        "Chromatic"};
    return labels;
}

float midi_effect_param(const MidiEffect& effect, std::string_view name) {
    MidiParamSpec spec{};
    for (const MidiParamSpec& s : midi_param_table()) {
        if (s.kind == effect.kind && s.name == name) {
            spec = s;
            break;
        }
    }
    float v = spec.fallback;
    const auto it = effect.params.find(std::string(name));
    // A missing, NaN or infinite value gives way to the fallback; a finite one out of range is
    // pulled to the nearest limit, so a stored gate of 3 reads as 1.
    if (it != effect.params.end() && std::isfinite(it->second)) v = it->second;
    return std::clamp(v, spec.min, spec.max);
}

// Stable, so notes with the same start and key keep their relative order from one effect to the
// next.
void sort_timed_notes(std::vector<TimedNote>& notes) {
    std::stable_sort(notes.begin(), notes.end(), [](const TimedNote& a, const TimedNote& b) {
        return a.start != b.start ? a.start < b.start : a.key < b.key;
    });
}

std::vector<TimedNote> apply_midi_effect(const MidiEffect& e, const std::vector<TimedNote>& notes) {
    if (e.kind == midi_arpeggiator) return detail::arpeggiate(e, notes);
    if (e.kind == midi_chord) return detail::add_chord_notes(e, notes);
    if (e.kind == midi_scale) return detail::fit_to_scale(e, notes);
    if (e.kind == midi_velocity) return detail::shape_velocities(e, notes);
    if (e.kind == midi_length) return detail::change_lengths(e, notes);
    // An unknown kind passes the notes through unchanged.
    return notes;
}

std::vector<TimedNote> run_midi_effects(const std::vector<MidiEffect>& chain, std::vector<TimedNote> notes) {
    for (const MidiEffect& e : chain) {
        if (e.bypass) continue;
        notes = apply_midi_effect(e, notes);
        // Effects may leave the list out of order: added chord notes follow their source note and
        // scale fitting changes keys. The next effect expects order by start and key.
        sort_timed_notes(notes);
    }
    return notes;
}

namespace detail {

int rounded_param(const MidiEffect& e, std::string_view name) {
    return base::round_to<int>(midi_effect_param(e, name));
}

std::uint64_t add_ticks(std::uint64_t a, std::uint64_t b) {
    // Compares against the room left above a, since the sum itself could wrap round.
    return b > std::numeric_limits<std::uint64_t>::max() - a ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

double seeded_fraction(std::uint64_t seed, std::uint64_t salt) {
    const std::uint64_t h = ((seed >> 33) ^ seed ^ salt) * 0xFF51AFD7ED558CCDull;
    // The first shift leaves 53 bits, as many as a double holds exactly, and the second part is
    // smaller still. Scaling by 2 to the power -53 therefore stays below 1.
    return static_cast<double>((h >> 11) ^ (h >> 44)) * 0x1p-53;
}

std::vector<TimedNote> fit_to_scale(const MidiEffect& e, const std::vector<TimedNote>& notes) {
    // Semitones above the root, one list per scale.
    static const std::vector<std::vector<int>> scales = {
        {0, 2, 4, 5, 7, 9, 11}, {0, 2, 3, 5, 7, 8, 10}, {0, 2, 3, 5, 7, 9, 10},
        {0, 2, 4, 5, 7, 9, 10}, {0, 2, 3, 5, 7, 8, 11}, {0, 2, 4, 7, 9},
        {0, 3, 5, 7, 10},       {0, 3, 5, 6, 7, 10},    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}};
    const int root = rounded_param(e, "root");
    const std::vector<int>& scale = scales[static_cast<std::size_t>(rounded_param(e, "scale"))];
    const auto fits = [&](int k) {
        if (k > 127) return false;
        // The remainder of a negative number is negative in C++, hence the second step: key 2 with
        // root 5 gives -3, then 9.
        const int pc = ((k - root) % 12 + 12) % 12;
        return std::find(scale.begin(), scale.end(), pc) != scale.end();
    };
    std::vector<TimedNote> out = notes;
    for (TimedNote& n : out) {
        const int k = n.key;
        // Searches outward from the key and tries the lower neighbour first, so a tie goes down:
        // in C major 61 becomes 60. A key already in the scale is found at distance 0 and stays.
        // Notes that land on the same key are not merged.
        for (int d = 0; d <= 6; ++d) {
            int found = -1;
            for (int cand : {k - d, k + d}) {
                if (cand < 0 || cand > 127) continue;
                if (fits(cand)) {
                    found = cand;
                    break;
                }
            }
            if (found >= 0) {
                n.key = static_cast<std::uint8_t>(found);
                break;
            }
        }
    }
    return out;
}

std::vector<TimedNote> add_chord_notes(const MidiEffect& e, const std::vector<TimedNote>& notes) {
    std::vector<int> shifts;
    for (std::string_view name : {"shift1", "shift2", "shift3"}) {
        const int s = rounded_param(e, name);
        // A shift of 0 means the voice is off; it would double the note itself.
        if (s != 0) shifts.push_back(s);
    }
    const float factor = midi_effect_param(e, "velocity");
    std::set<std::pair<std::uint64_t, int>> taken;
    // Holds the input notes from the outset, so an added note can't double one that was played,
    // even one later in the list. With 60 and 67 starting together and a shift of 7, 60 adds
    // nothing and 67 adds 74.
    for (const TimedNote& n : notes) taken.emplace(n.start, n.key);
    std::vector<TimedNote> out;
    out.reserve(notes.size() * (1 + shifts.size()));
    for (const TimedNote& n : notes) {
        out.push_back(n);
        for (int s : shifts) {
            const int key = n.key + s;
            if (key < 0 || key > 127) continue;
            if (!taken.emplace(n.start, key).second) continue;
            // The added note is scaled from its source: velocity 100 at 0.85 gives 85. The result
            // is held to 1..127.
            int v = std::clamp(base::round_to<int>(static_cast<float>(n.velocity) * factor), 0, 255);
            if (v == 0) v = 1;
            if (v > 127) v = 127;
            TimedNote added = n;
            added.voice = 0;
            added.key = static_cast<std::uint8_t>(key);
            added.velocity = static_cast<std::uint8_t>(v);
            out.push_back(added);
        }
    }
    return out;
}

std::vector<TimedNote> shape_velocities(const MidiEffect& e, const std::vector<TimedNote>& notes) {
    const float low = midi_effect_param(e, "low");
    const float high = midi_effect_param(e, "high");
    const float curve = midi_effect_param(e, "curve");
    const float random = midi_effect_param(e, "random");
    // The two halves meet at exponent 1 for curve 0. Curve 1 gives 0.25 and lifts soft notes;
    // curve -1 gives 4 and lowers them.
    const float exponent = curve >= 0 ? 1.0f / (3.0f * curve + 1.0f) : 1.0f - 3.0f * curve;
    std::vector<TimedNote> out = notes;
    for (TimedNote& n : out) {
        const float x = std::pow((static_cast<float>(n.velocity) - 1.0f) / 126.0f, exponent);
        // Seeded by start and key, so a note gets the same offset on each run while notes of one
        // chord differ in their seeds.
        const std::uint64_t seed = (n.start * 0x9E3779B97F4A7C15ull) ^ (static_cast<std::uint64_t>(n.key) << 32);
        const auto r = static_cast<float>(seeded_fraction(seed, 0xA11CE));
        // With low 20, high 100 and curve 0, velocity 64 gives x = 0.5 and so 60. A random of 10
        // then shifts it by up to 10 either way. A high below low turns the response round.
        const float v = x * (high - low) + low + (2.0f * r - 1.0f) * random;
        n.velocity = static_cast<std::uint8_t>(std::clamp(base::round_to<int>(v), 1, 127));
    }
    return out;
}

std::vector<TimedNote> change_lengths(const MidiEffect& e, const std::vector<TimedNote>& notes) {
    const double scale = midi_effect_param(e, "scale");
    const bool legato = midi_effect_param(e, "legato") >= 0.5f;
    std::vector<std::uint64_t> starts;
    starts.reserve(notes.size());
    for (const TimedNote& n : notes) starts.push_back(n.start);
    std::sort(starts.begin(), starts.end());
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
    std::vector<TimedNote> out = notes;
    for (TimedNote& n : out) {
        // An end ahead of the start counts as length 0; the unsigned subtraction would otherwise
        // wrap to a huge length.
        const std::uint64_t d = n.end >= n.start ? n.end - n.start : 0;
        const auto scaled = base::round_to<std::uint64_t>(static_cast<double>(d) * scale);
        if (legato) {
            // Finds the first start strictly later than this one, so the notes of a chord share
            // one end. Starts 0, 0 and 480 end the first two at 480. The last notes have nothing
            // to reach for and use the scaled length.
            const auto next = std::upper_bound(starts.begin(), starts.end(), n.start);
            n.end = next != starts.end() ? *next : add_ticks(n.start, scaled);
        } else {
            // Keeps at least one tick, so scaling can't make a note vanish.
            n.end = add_ticks(n.start, scaled == 0 ? 1 : scaled);
        }
    }
    return out;
}

}  // namespace detail
}  // namespace ortle::project
