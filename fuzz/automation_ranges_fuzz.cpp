// Any bytes read as the edits of a range replacement and written over a small project with
// points on every kind of lane. Written at once, the edits must give what they give one at a
// time (the same sentence for the first refusal); a success leaves every point list in order.
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "ortle/json/json.hpp"
#include "ortle/project/automation/range_writes.hpp"

namespace {

using namespace ortle;
using namespace ortle::project;

// Holds both things the range writes change, so that one == compares the setups and the
// arrangement together.
struct Small {
    std::vector<TrackSetup> setups;
    Arrangement arrangement;
    friend bool operator==(const Small&, const Small&) = default;
};

EffectSpec drive() {
    EffectSpec e;
    e.id = "fx-1";
    e.kind = "drive.od";
    return e;
}

// Builds a new project on each call, so the batch and the one-by-one run start from equal but
// separate data. The id fx-1 is used on both t-1 and a-1.
Small small_project() {
    Small s;
    s.setups.resize(2);
    s.setups[0].id = "t-1";
    s.setups[1].id = "t-2";
    s.setups[0].effects = {drive()};
    s.setups[0].automation = {{0, "mix", "volume", 1, false}, {4, "fx-1", "drive", 2, true}, {4, "mix", "volume", 3, true}};
    s.setups[0].routing.sends = {BusSend{.bus = "b-1", .automation = {{0.5, "level", -3, false}, {1, "level", 0, true}}}};
    MidiTrack m;
    m.id = "m-1";
    m.automation = {{2, "mix", "pan", 64, false}};
    AudioTrack a;
    a.id = "a-1";
    a.effects = {drive()};
    a.automation = {{1, "gain", -6, false}, {1, "pan", 0, false}};
    a.fx_automation = {{2, "fx-1", "drive", 1, true}};
    Bus b;
    b.id = "b-1";
    // Points of different lanes share one list and may interleave, here gain at 1, pan at
    // 1.0000004 and gain at 3.
    b.automation = {{1, "mix", "gain", -6, false}, {1.0000004, "mix", "pan", 0, true}, {3, "mix", "gain", 0, true}};
    s.arrangement.midi_tracks = {m};
    s.arrangement.audio_tracks = {a};
    s.arrangement.buses = {b};
    s.arrangement.master.automation = {{0, "mix", "gain", 0, false}};
    return s;
}

// Refuses any setting but drive and clamps the value to 0 to 10, so 12 is stored as 10 and -3 as
// 0.
base::Result<float> drive_check(const EffectSpec&, std::string_view param, float value) {
    if (param != "drive") return base::fail(std::string("No such setting."));
    return value < 0 ? 0.0f : value > 10 ? 10.0f : value;
}

// Compares neighbours across the whole list, whatever lane they belong to. Equal positions pass,
// since only a step backwards fails.
template <class P>
bool sorted(const std::vector<P>& points) {
    for (std::size_t i = 1; i < points.size(); ++i) {
        // Point types with a space member are ordered by it, the others by at; the branch not
        // taken is never compiled for that type.
        if constexpr (requires { points[i].space; }) {
            if (points[i].space < points[i - 1].space) return false;
        } else if (points[i].at < points[i - 1].at) {
            return false;
        }
    }
    return true;
}

bool all_sorted(const Small& s) {
    for (const TrackSetup& t : s.setups) {
        if (!sorted(t.automation)) return false;
        for (const BusSend& send : t.routing.sends)
            if (!sorted(send.automation)) return false;
    }
    for (const MidiTrack& m : s.arrangement.midi_tracks)
        if (!sorted(m.automation)) return false;
    for (const AudioTrack& a : s.arrangement.audio_tracks)
        if (!sorted(a.automation) || !sorted(a.fx_automation)) return false;
    for (const Bus& b : s.arrangement.buses)
        if (!sorted(b.automation)) return false;
    return sorted(s.arrangement.master.automation);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto edits = json::read_text<std::vector<RangeEdit>>(text);
    if (!edits) return 0;
    std::size_t points = 0;
    for (const RangeEdit& e : *edits) points += e.points.size();
    // The limit is on the sum: two edits of 2500 points each are skipped.
    if (points > 4096) return 0;  // keeps each input quick; the cost is measured in bench/

    static const std::vector<std::uint32_t> counts{16, 0};
    const EffectValueCheck check = drive_check;
    Small batch = small_project();
    const auto whole = write_automation_ranges(batch.setups, batch.arrangement, counts, 64, *edits, check);

    Small single = small_project();
    base::Result<void> first;
    for (const RangeEdit& e : *edits) {
        // Each edit goes in as a span of one, and single keeps the result, so a later edit works
        // on what the earlier ones left.
        first = write_automation_ranges(single.setups, single.arrangement, counts, 64, std::span(&e, 1), check);
        // Stopping here keeps the first refusal in first, to be compared with the batch's own.
        if (!first) break;
    }
    if (whole.has_value() != first.has_value()) std::abort();
    if (!whole) {
        // The projects are not compared after a refusal: if the third edit is refused, single
        // already holds the first two.
        if (whole.error().empty() || whole.error() != first.error()) std::abort();
        return 0;
    }
    if (!(batch == single) || !all_sorted(batch)) std::abort();
    return 0;
}
