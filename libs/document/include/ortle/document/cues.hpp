#pragma once
// The cue (headphone) mixes of a project as the front end lists them: one per cue bus, each
// with every track of the project as a source.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ortle/document/rows.hpp"
#include "ortle/json/record/record.hpp"
#include "ortle/project/root/project.hpp"

namespace ortle::document {

struct CueMixView {
    std::string id;
    std::string name;
    std::optional<std::uint16_t> pair;  // the hardware output pair it plays on
    std::vector<CueSourceRow> sources;  // tab tracks, then audio tracks, then MIDI tracks
    friend bool operator==(const CueMixView&, const CueMixView&) = default;
};

// One entry per cue bus, in the order of the arrangement's buses; tab tracks are named by their
// set-up's name when it is not blank, else "Track {n}" counted from 1.
std::vector<CueMixView> cue_mixes(const project::Project& project);

inline auto describe_json(json::Tag<CueMixView>) {
    using C = CueMixView;
    return json::record<C>("CueMixView", json::field("id", &C::id), json::field("name", &C::name),
                           json::field("pair", &C::pair), json::field("sources", &C::sources));
}

}  // namespace ortle::document
