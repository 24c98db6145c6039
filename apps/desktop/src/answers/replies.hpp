#pragma once
// Reply shapes of the command layer that serve commands owned elsewhere: the AI DI status entry,
// the clip references of clip_ops, the tab clip entries of tab_clips, the TabArea folder, tab,
// search hit and search reply, and the plug-in meter readings with their lenient reading.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ortle/json/record/record.hpp"
#include "ortle/project/sources/sound_source.hpp"
#include "ortle/tabarea/listing.hpp"

namespace ortle::desktop {

// One track's AI DI state: an element of aidi_status and the whole answer of aidi_render.
struct AiDiStatusEntry {
    std::string track;
    project::AiDiMode mode = project::AiDiMode::Render;
    std::string state;
    std::optional<std::string> reason;  // null when there is none, never left out
    bool stale = false;
    std::uint64_t pieces = 0;
    std::uint64_t cached = 0;
    std::vector<std::string> render_ids;
    friend bool operator==(const AiDiStatusEntry&, const AiDiStatusEntry&) = default;
};

inline auto describe_json(json::Tag<AiDiStatusEntry>) {
    return json::record<AiDiStatusEntry>(
        "AiDiStatusEntry", json::field("track", &AiDiStatusEntry::track), json::field("mode", &AiDiStatusEntry::mode),
        json::field("state", &AiDiStatusEntry::state), json::field("reason", &AiDiStatusEntry::reason),
        json::field("stale", &AiDiStatusEntry::stale), json::field("pieces", &AiDiStatusEntry::pieces),
        json::field("cached", &AiDiStatusEntry::cached), json::field("renderIds", &AiDiStatusEntry::render_ids));
}

// A clip that clip_ops made or changed.
struct ClipRefView {
    std::string kind;
    std::string track;
    std::string clip;
    friend bool operator==(const ClipRefView&, const ClipRefView&) = default;
};

inline auto describe_json(json::Tag<ClipRefView>) {
    return json::record<ClipRefView>("ClipRef", json::field("kind", &ClipRefView::kind),
                                     json::field("track", &ClipRefView::track), json::field("clip", &ClipRefView::clip));
}

// One tab clip of the arrangement: seconds and spaces; a value that is not finite is null.
struct TabClipEntry {
    std::string track;
    double start = 0;
    double end = 0;
    double from_space = 0;
    double to_space = 0;
    friend bool operator==(const TabClipEntry&, const TabClipEntry&) = default;
};

inline auto describe_json(json::Tag<TabClipEntry>) {
    return json::record<TabClipEntry>("TabClipEntry", json::field("track", &TabClipEntry::track),
                                      json::field("start", &TabClipEntry::start), json::field("end", &TabClipEntry::end),
                                      json::field("fromSpace", &TabClipEntry::from_space),
                                      json::field("toSpace", &TabClipEntry::to_space));
}

// The TabArea records are the collection's own (ortle/tabarea/listing.hpp).
using tabarea::TabAreaFolder;
using tabarea::TabAreaHit;
using tabarea::TabAreaSearch;
using tabarea::TabAreaTab;

// One meter of a plug-in: its id as the plug-in gives it, its value and its display text.
struct MeterReading {
    json::Value id;
    double value = 0;
    std::string display;
    friend bool operator==(const MeterReading&, const MeterReading&) = default;
};

inline auto describe_json(json::Tag<MeterReading>) {
    return json::record<MeterReading>("MeterReading", json::field("id", &MeterReading::id),
                                      json::field("value", &MeterReading::value),
                                      json::field("display", &MeterReading::display));
}

// The readings of the plug-in host's meters answer, an array of objects. An entry gives a
// reading when it has the key "id" (whatever its value) and a number under "value"; "display"
// is kept when it is a string and is "" otherwise. Other entries (and any answer that is not
// an array) give nothing; the readings keep the entries' order.
std::vector<MeterReading> read_meter_readings(const json::Value& answer);

}  // namespace ortle::desktop
