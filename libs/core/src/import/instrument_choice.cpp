/*
 * Decides what a part is played on: a standard tuning fitted to its lowest note, the fret limits
 * used for fingering, or a set of drum lanes. Tunings run from the lowest string up, and the range
 * fitting relies on that by reading the front entry. Drum lanes work like strings, since a key is
 * reached from a lane at or below it.
 */
#include "ortle/core/import/instrument_choice.hpp"

#include "ortle/base/format.hpp"

#include <algorithm>
#include <map>
#include <utility>
#include <variant>

namespace ortle::core {
namespace {

// Open string pitches as MIDI note numbers, in ascending order.
constexpr std::array<std::int16_t, 4> kBass4 = {28, 33, 38, 43};
constexpr std::array<std::int16_t, 5> kBass5 = {23, 28, 33, 38, 43};
constexpr std::array<std::int16_t, 6> kGuitar6 = {40, 45, 50, 55, 59, 64};
constexpr std::array<std::int16_t, 7> kGuitar7 = {35, 40, 45, 50, 55, 59, 64};

template <std::size_t N>
std::vector<std::int16_t> tuning_of(const std::array<std::int16_t, N>& pitches) {
    return {pitches.begin(), pitches.end()};
}

}  // namespace

FingeringOptions import_fingering_settings() {
    FingeringOptions settings;
    settings.target_fret = std::nullopt;
    settings.keep = kImportFingeringKeep;
    settings.max_span = kImportFingeringSpan;
    return settings;
}

// The string count is chosen first, then any gap still left below the lowest string is closed. A
// guitar part reaching 38 keeps six strings and drops 40 to 38; one reaching 36 has a gap of 4, so
// all six strings go down by 4. At 29 the seven-string tuning is 6 short, which is beyond both
// cases, so it stays standard and there is no remark.
StandardInstrument standard_instrument_for_range(bool bass, int lowest) {
    StandardInstrument out;
    out.bass = bass;
    if (bass) {
        out.tuning = lowest < 28 ? tuning_of(kBass5) : tuning_of(kBass4);
    } else {
        out.tuning = lowest < 35 ? tuning_of(kGuitar7) : tuning_of(kGuitar6);
    }
    out.string_count = static_cast<std::uint8_t>(out.tuning.size());
    const int below = out.tuning.front() - lowest;
    if (below >= 1 && below <= 2) {
        out.tuning.front() = static_cast<std::int16_t>(lowest);
        out.remark = base::fill("the lowest string is dropped {} semitone{} to reach the part's lowest note", below,
                                below == 1 ? "" : "s");
    } else if (below >= 3 && below <= 5) {
        for (std::int16_t& pitch : out.tuning) pitch = static_cast<std::int16_t>(pitch - below);
        out.remark = base::fill("tuned down {} semitones to reach the part's lowest note", below);
    }
    return out;
}

std::vector<std::uint8_t> string_fret_offsets(const InstrumentKind& kind, std::uint8_t string_count) {
    // The banjo gets five entries whatever string_count says; its last string starts at fret 5.
    if (std::holds_alternative<InstrumentKind::Banjo>(kind.value)) return {0, 0, 0, 0, 5};
    if (std::holds_alternative<InstrumentKind::Drums>(kind.value)) return std::vector<std::uint8_t>(kDrumLanes, 0);
    return std::vector<std::uint8_t>(string_count, 0);
}

Fretboard track_fingering_options(const InstrumentKind& kind, std::uint8_t string_count,
                                  std::span<const std::int16_t> tuning) {
    Fretboard board;
    board.open_pitches.assign(tuning.begin(), tuning.end());
    board.lowest_frets = string_fret_offsets(kind, string_count);
    board.highest_fret = std::visit(
        [&](const auto& k) -> std::uint8_t {
            using K = std::decay_t<decltype(k)>;
            if constexpr (std::is_same_v<K, InstrumentKind::Guitar>) return string_count > 6 ? 27 : 24;
            if constexpr (std::is_same_v<K, InstrumentKind::Bass>) return 24;
            if constexpr (std::is_same_v<K, InstrumentKind::Banjo>) return 22;
            // Serves the kinds not named above, drums among them; for the named ones an earlier
            // return has already been taken.
            return 99;
        },
        kind.value);
    return board;
}

DrumLanes drum_lanes_for_part(std::span<const std::int16_t> keys) {
    std::map<std::int16_t, std::size_t> counts;
    for (const std::int16_t key : keys) ++counts[key];
    std::vector<std::pair<std::int16_t, std::size_t>> by_use(counts.begin(), counts.end());
    // Most used first; the map's order already puts equal counts lower key first.
    std::stable_sort(by_use.begin(), by_use.end(), [](const auto& a, const auto& b) { return a.second > b.second; });

    std::vector<std::int16_t> lanes;
    const std::int16_t lowest = counts.empty() ? std::int16_t{36} : counts.begin()->first;
    // The lowest key gets a lane however rarely it is used, because pick_drum_lane never looks at
    // lanes above a key and this one would otherwise have nowhere to go.
    lanes.push_back(lowest);
    for (const auto& [key, count] : by_use) {
        if (lanes.size() == kDrumLanes) break;
        if (key != lowest) lanes.push_back(key);
    }
    // Lanes that the part's own keys don't fill are taken from the defaults, skipping keys already
    // present.
    for (const std::int16_t key : kDefaultDrumLanes) {
        if (lanes.size() == kDrumLanes) break;
        if (std::find(lanes.begin(), lanes.end(), key) == lanes.end()) lanes.push_back(key);
    }
    std::sort(lanes.begin(), lanes.end());
    DrumLanes out{};
    std::copy(lanes.begin(), lanes.end(), out.begin());
    return out;
}

// Returns the highest free lane at or below the key and no more than kDrumLaneReach under it,
// which keeps the resulting fret smallest. With free lanes 36 and 38, key 39 takes 38. Of two
// equal lanes the first wins, and a lane past the end of used counts as free.
std::optional<std::size_t> pick_drum_lane(std::span<const std::int16_t> lanes, std::span<const bool> used,
                                          int key) {
    std::optional<std::size_t> best;
    for (std::size_t i = 0; i < lanes.size(); ++i) {
        if (i < used.size() && used[i]) continue;
        const int lane = lanes[i];
        if (lane > key || lane < key - kDrumLaneReach) continue;
        if (!best || lane > lanes[*best]) best = i;
    }
    return best;
}

}  // namespace ortle::core
