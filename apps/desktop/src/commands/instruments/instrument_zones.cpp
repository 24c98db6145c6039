// The pure parts of the user's instruments: ids, sample names, zones and their report.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "commands/instruments/user_instruments.hpp"
#include "ortle/base/format.hpp"
#include "ortle/base/numbers.hpp"
#include "ortle/sampler/analysis/sample_analysis.hpp"

namespace ortle::desktop {

namespace {

// Either ending is accepted on a profile's first line, so the display name is found in both kinds.
constexpr std::string_view kProfileHeaders[] = {" (Tunvale DI profile)", " (Ortle DI profile)"};

// floor(x) + plus, limited to 0 … 127.
std::uint8_t key_of(float x, int plus = 0) {
    const int key = base::saturate_cast<int>(std::floor(x));
    // The addition is made below 1000 only: saturate_cast can give the largest int, and adding 1
    // to that would overflow. Larger keys end at 127 anyway. For x 41.5 the result is 41, or 42
    // with plus 1; -3 gives 0.
    return static_cast<std::uint8_t>(std::clamp(key < 1000 ? key + plus : key, 0, 127));
}

}  // namespace

// Lower-case ASCII letters and digits, with each run of other characters made into one dash: "My
// Bass #2" gives my-bass-2. Bytes beyond ASCII count as other characters. Different names can
// share an id, which free_instrument_id sorts out.
std::string instrument_id(std::string_view name) {
    std::string out;
    bool dash = false;
    for (const char c : name) {
        const unsigned char u = static_cast<unsigned char>(c);
        const bool letter = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
        const bool digit = u >= '0' && u <= '9';
        if (!letter && !digit) {
            dash = true;
            continue;
        }
        // The dash is held back until a letter or digit follows, so an id neither begins nor ends
        // with one.
        if (dash && !out.empty()) out += '-';
        dash = false;
        // Setting bit 0x20 turns 'A' (0x41) into 'a' (0x61) and leaves lower-case letters as they
        // are.
        out += letter ? static_cast<char>(u | 0x20) : c;
    }
    // A name with no letter or digit still needs a file name.
    return out.empty() ? std::string("instrument") : out;
}

std::size_t layer_count(std::optional<std::uint64_t> layers) {
    if (!layers) return 2;
    // No value means 2 layers; 0 becomes 1 and 9 becomes 4.
    return static_cast<std::size_t>(std::clamp<std::uint64_t>(*layers, 1, 4));
}

std::string sample_file_name(std::optional<std::uint8_t> string, float pitch, std::size_t take, std::size_t note) {
    // The one place the program rounds halves to even: the names earlier builds wrote.
    const std::int64_t key = base::saturate_cast<std::int64_t>(std::nearbyint(pitch));
    return base::fill("s{}-k{}-t{}n{}.wav", string ? std::to_string(*string) : std::string("x"), key, take, note);
}

sampler::SampledInstrument build_zones(const std::string& name, const std::vector<CutNote>& notes,
                                       std::size_t layers) {
    std::vector<float> peaks;
    peaks.reserve(notes.size());
    for (const CutNote& n : notes) peaks.push_back(n.peak);
    const std::vector<std::size_t> layer = sampler::assign_layers(peaks, layers);
    // Counts the layers in use, which may be fewer than asked for, so that the velocity range is
    // shared out among those. layer holds numbers from 0, hence the + 1.
    const std::size_t count = layer.empty() ? 1 : *std::max_element(layer.begin(), layer.end()) + 1;

    // Notes without a string first (an empty optional orders first), then by string and layer.
    std::map<std::pair<std::optional<std::uint8_t>, std::size_t>, std::vector<std::size_t>> groups;
    for (std::size_t i = 0; i < notes.size(); ++i) groups[{notes[i].string, layer[i]}].push_back(i);

    sampler::SampledInstrument instrument{name, {}};
    for (auto& [key, members] : groups) {
        const auto& [string, L] = key;
        // The pass below needs rising pitches. Equal pitches keep the order of notes, which
        // decides their position.
        std::stable_sort(members.begin(), members.end(), [&](std::size_t a, std::size_t b) {
            return base::total_order_less(notes[a].pitch, notes[b].pitch);
        });
        // A pitch opens a new key group when it lies more than half a key above the last one's
        // first pitch: 40.0, 40.3, 40.6 and 43.0 give 40.0, 40.6 and 43.0.
        std::vector<float> reps;
        for (const std::size_t i : members)
            if (reps.empty() || notes[i].pitch > reps.back() + 0.5f) reps.push_back(notes[i].pitch);

        // The layers split velocities 1 to 127 without gap or overlap: two give 1-63 and 64-127,
        // three give 1-42, 43-84 and 85-127. The inner max keeps hivel from falling below lovel.
        const std::size_t lovel = std::min<std::size_t>(L * 127 / count + 1, 127);
        const std::size_t hivel = std::min<std::size_t>(std::max<std::size_t>((L + 1) * 127 / count, lovel), 127);
        for (std::size_t e = 0; e < reps.size(); ++e) {
            // Neighbours meet at the midpoint: 40 and 43 have 41.5, so the lower zone ends at key
            // 41 and the upper begins at 42. The outermost zones reach 0 and 127, so every key is
            // covered.
            const std::uint8_t lokey = e == 0 ? 0 : key_of((reps[e - 1] + reps[e]) / 2.0f, 1);
            const std::uint8_t hikey = e + 1 == reps.size() ? 127 : key_of((reps[e] + reps[e + 1]) / 2.0f);
            std::uint8_t position = 1;
            for (const std::size_t i : members) {
                // The negated test also skips a NaN distance. A pitch within half a key of two
                // groups gets a zone in both, as 40.3 does with 40.0 and 40.6.
                if (!(std::fabs(notes[i].pitch - reps[e]) <= 0.5f)) continue;
                instrument.zones.push_back(sampler::SampleZone{notes[i].sample, notes[i].pitch, string, lokey, hikey,
                                                               static_cast<std::uint8_t>(lovel),
                                                               static_cast<std::uint8_t>(hivel), position});
                // Notes of one group are numbered from 1; stopping at 255 keeps the eight-bit
                // number from wrapping to 0.
                if (position < 255) ++position;
            }
        }
    }
    return instrument;
}

InstrumentInfo instrument_info(const std::string& id, const sampler::SampledInstrument& instrument) {
    InstrumentInfo info;
    info.id = id;
    info.name = instrument.name;
    // These are zones, so a note placed in two key groups counts twice.
    info.notes = instrument.zones.size();
    std::set<std::uint8_t> strings, lowest;
    for (const sampler::SampleZone& z : instrument.zones) {
        if (z.string) strings.insert(*z.string);
        // Layers are told apart by their lowest velocity, which is the same for all strings of a
        // layer.
        lowest.insert(z.lovel);
        // The first zone sets both ends of the range. An instrument without zones has no range,
        // but still reports one layer.
        if (!info.range) info.range = std::array<float, 2>{z.pitch, z.pitch};
        (*info.range)[0] = std::min((*info.range)[0], z.pitch);
        (*info.range)[1] = std::max((*info.range)[1], z.pitch);
    }
    info.strings.assign(strings.begin(), strings.end());
    info.layers = std::max<std::size_t>(lowest.size(), 1);
    return info;
}

std::optional<std::string> profile_display_name(std::string_view text) {
    // Without a line break find gives npos and the whole text is the line. A carriage return is
    // dropped next, since the ending must match exactly.
    std::string_view line = text.substr(0, text.find('\n'));
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (!line.starts_with("// ")) return std::nullopt;
    // The comment mark goes first, then the ending is cut off, so what lies between is the name as
    // it was written, spaces and capitals included.
    line.remove_prefix(3);
    for (const std::string_view header : kProfileHeaders)
        if (line.ends_with(header)) return std::string(line.substr(0, line.size() - header.size()));
    return std::nullopt;
}

}  // namespace ortle::desktop
