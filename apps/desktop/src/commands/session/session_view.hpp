#pragma once
// The session view that get_session answers: the scene rows, one column per tab, audio and MIDI
// track in lane order (buses have none), each with one cell per scene row, and the session's
// launch quantise. Written compactly with the keys in the order given.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "answers/payloads.hpp"
#include "ortle/json/record/record.hpp"
#include "ortle/project/root/project.hpp"
#include "ortle/project/session/session.hpp"

namespace ortle::desktop {

// One scene row: its label, colour, section range, tempo and time signature, and the names of
// the rigs of the arrangement section that starts at its section start (left out when none).
struct SceneRowView {
    std::uint32_t row = 0;
    std::string name;
    std::optional<std::string> color;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> section;  // [start, end) in spaces
    std::optional<double> tempo;
    std::optional<project::SceneMeter> time_signature;
    std::vector<std::string> rigs;
    friend bool operator==(const SceneRowView&, const SceneRowView&) = default;
};

inline auto describe_json(json::Tag<SceneRowView>) {
    using R = SceneRowView;
    return json::record<R>("SceneRow", json::field("row", &R::row), json::field("name", &R::name),
                           json::field("color", &R::color), json::field("section", &R::section),
                           json::field("tempo", &R::tempo), json::field("timeSignature", &R::time_signature),
                           json::field("rigs", &R::rigs).omit_when_empty());
}

struct SessionView {
    project::Quantise launch_quantise = project::Quantise::Bar;
    std::vector<SceneRowView> scenes;
    std::vector<TrackColumn> tracks;
    friend bool operator==(const SessionView&, const SessionView&) = default;
};

inline auto describe_json(json::Tag<SessionView>) {
    return json::record<SessionView>("SessionView", json::field("launchQuantise", &SessionView::launch_quantise),
                                     json::field("scenes", &SessionView::scenes),
                                     json::field("tracks", &SessionView::tracks));
}

// One cell per scene row of the track's column: its clip, else on a tab track the section row
// (kind "section", the row's label and colour, the section slot's settings and rigs), else none.
std::vector<std::optional<SlotCell>> track_slot_views(const project::Session& session, std::string_view track,
                                                      std::string_view kind,
                                                      const std::vector<project::SceneRow>& scenes);

// The view of the project's session; `song_spaces` closes the last section.
SessionView session_payload(const project::Project& project, std::uint32_t song_spaces);

// The compact text of that view (the bytes json::write_compact(session_payload(...)) gives),
// written cell by cell without holding the grid: get_session's answer.
std::string session_json(const project::Project& project, std::uint32_t song_spaces);

}  // namespace ortle::desktop
