#pragma once
// The effect parameter an automation lane drives, found in the open document: whose chain (a
// tab track's by its set-up id, a MIDI or audio track's), which effect, which parameter, and the value the document
// gives it (to put back when a preview ends). Reads under Docs and changes nothing.

#include <cstddef>
#include <optional>
#include <string>

#include "ortle/base/result.hpp"
#include "ortle/document/docs.hpp"
#include "ortle/document/record.hpp"
#include "ortle/project/payloads/lane_ref.hpp"

namespace ortle::document {

struct LaneParam {
    ChainRef chain;
    std::size_t effect = 0;
    std::string param;
    float restore = 0.0f;  // the effect's value, else the catalogue's default, else 0
    bool built_in = true;  // false for a plug-in effect (whose restore value is 0)
};

// A "track" lane (tab track by position) or a "midi" lane (MIDI track by id); none for other kinds and for tracks or effects that do not exist. "No song is
// open." without a document.
base::Result<std::optional<LaneParam>> resolve_tab_lane_param(Docs& docs, const project::LaneRef& lane);
// An "audio" lane: the audio track and its effect by id; none when either does not exist.
base::Result<std::optional<LaneParam>> resolve_audio_lane_param(Docs& docs, const project::LaneRef& lane);

}  // namespace ortle::document
