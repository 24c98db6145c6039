#pragma once
// The commands of the song's time: the tempo map and bar signatures (`song_tempo_map`,
// `set_tempo_at`, `move_tempo`, `remove_tempo_at`, `set_bar_signature`), polymeter and
// polyrhythm passages inserted at a bar line (`insert_polymeter`, `insert_polyrhythm`), and the
// drums: a beat lane (`insert_beat_lane`), the drummer's styles (`drummer_styles`) and a styled
// drum part written into a stretch of a MIDI clip (`drummer_fill_section`). Each body takes Docs
// itself and emits `document-changed` when the document's stamp moved.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/document_names.hpp"
#include "dispatch/commands.hpp"
#include "ortle/base/result.hpp"
#include "ortle/core/edit/edit.hpp"
#include "ortle/core/polyrhythm/tempo_map.hpp"
#include "ortle/document/docs.hpp"
#include "ortle/document/status.hpp"
#include "ortle/project/payloads/practice_payloads.hpp"

namespace ortle::desktop {

base::Result<core::SongTempoMap> song_tempo_map(Docs& docs);
base::Result<DocumentView> set_tempo_at(Docs& docs, std::uint32_t space, std::uint16_t bpm);
base::Result<DocumentView> move_tempo(Docs& docs, std::uint32_t from, std::uint32_t to);
base::Result<DocumentView> remove_tempo_at(Docs& docs, std::uint32_t space);
base::Result<DocumentView> set_bar_signature(Docs& docs, std::uint32_t bar, std::uint8_t numerator,
                                             std::uint8_t denominator, bool allow_loss);

// `arrangement` (a copy of the document's) with room made for a passage of `spaces` spaces at
// `at`, its seconds taken from the document's song as the edits leave it; or the first edit's
// refusal.
base::Result<project::Arrangement> arrangement_after_time_insert(const OpenDocument& document,
                                                                 project::Arrangement arrangement,
                                                                 std::span<const core::Edit> edits, std::uint32_t at,
                                                                 std::uint32_t spaces);

base::Result<DocumentView> insert_polymeter(Docs& docs, std::uint32_t at, std::uint32_t cycles,
                                            const std::vector<project::PolymeterMeter>& meters);
base::Result<DocumentView> insert_polyrhythm(Docs& docs, std::uint32_t at, std::uint32_t bars, std::uint32_t bar_spaces,
                                             const std::vector<project::PolyrhythmPart>& parts);

// The reply of `insert_beat_lane`: the view and the ids of the new MIDI track and clip.
struct BeatLane {
    DocumentView update;
    std::string track;
    std::string clip;
};

// {"update": view, "track": id, "clip": id}.
inline auto describe_json(json::Tag<BeatLane>) {
    return json::record<BeatLane>("BeatLane", json::field("update", &BeatLane::update),
                                  json::field("track", &BeatLane::track), json::field("clip", &BeatLane::clip));
}

base::Result<BeatLane> insert_beat_lane(Docs& docs);

// [id, label] of every drummer style, in the table's order.
std::vector<std::array<std::string, 2>> drummer_styles();

struct DrumFill {
    std::string clip;
    std::uint32_t from = 0;
    std::uint32_t to = 0;
    std::string style;
    std::uint8_t intensity = 0;
    bool fill = false;
    std::optional<std::uint64_t> follow;
};
base::Result<DocumentView> drummer_fill_section(Docs& docs, const DrumFill& args);

// The ten commands above.
void register_tempo_commands(CommandSet& commands);

}  // namespace ortle::desktop
