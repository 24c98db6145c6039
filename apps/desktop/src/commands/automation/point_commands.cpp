/*
 * Translates the front end's automation edits into the lane references and positions the document
 * layer works with. Tab and MIDI track lanes are addressed by whole-number spaces, while audio,
 * bus, master and send lanes are addressed by time as a double. Each set command passes the new
 * point, its value, its ramp flag and an optional earlier position to set_lane_point; each remove
 * command passes only the lane and the position to remove_lane_point. No state is kept here and no
 * argument is checked here, so results and errors come back unchanged from those calls.
 */
#include <utility>

#include "app/document_names.hpp"
#include "commands/automation/automation_commands.hpp"
#include "ortle/document/lane_points.hpp"
#include "ortle/document/lane_ranges.hpp"

// The twelve point commands name their lane by their own arguments; each builds the lane's
// reference and its position and hands them to the document's one pair (lane_points.hpp). The
// range command's edits carry their lanes' references and go to the document's one replacement
// (lane_ranges.hpp).

namespace ortle::desktop {

namespace {

using project::LaneRef;

// An absent position stays absent, while 0 becomes LaneSpace{0}, a real position. Testing the
// optional rather than its number keeps the two apart.
std::optional<LanePosition> space_from(std::optional<std::uint32_t> from) {
    if (!from) return std::nullopt;
    return LaneSpace{*from};
}
// The counterpart for lanes measured in time. LaneSpace and LaneTime are separate alternatives of
// LanePosition, so a 4 from this function is not the same position as a 4 from space_from.
std::optional<LanePosition> time_from(std::optional<double> from) {
    if (!from) return std::nullopt;
    return LaneTime{*from};
}

}  // namespace

// Tab tracks are named by number here, unlike the other tracks, which are named by a text id.
base::Result<DocumentView> set_automation_point(Docs& docs, std::uint64_t track, std::uint32_t space,
                                                const std::string& effect, const std::string& param, float value,
                                                bool ramp, std::optional<std::uint32_t> from) {
    // effect and param are both strings, so swapping them in the reference would still compile and
    // would address a different lane.
    return set_lane_point(docs, LaneRef(project::TrackLaneRef{track, effect, param}), LaneSpace{space}, value, ramp,
                          space_from(from));
}

// The reference must be built from the same three parts as in set_automation_point, or the removal
// would look in another lane.
base::Result<DocumentView> remove_automation_point(Docs& docs, std::uint64_t track, std::uint32_t space,
                                                   const std::string& effect, const std::string& param) {
    return remove_lane_point(docs, LaneRef(project::TrackLaneRef{track, effect, param}), LaneSpace{space});
}

// Takes spaces like the tab track command, but MidiLaneRef keeps its lanes distinct from those of
// tab tracks.
base::Result<DocumentView> set_midi_automation_point(Docs& docs, const std::string& track, std::uint32_t space,
                                                     const std::string& effect, const std::string& param, float value,
                                                     bool ramp, std::optional<std::uint32_t> from) {
    return set_lane_point(docs, LaneRef(project::MidiLaneRef{track, effect, param}), LaneSpace{space}, value, ramp,
                          space_from(from));
}

base::Result<DocumentView> remove_midi_automation_point(Docs& docs, const std::string& track, std::uint32_t space,
                                                        const std::string& effect, const std::string& param) {
    return remove_lane_point(docs, LaneRef(project::MidiLaneRef{track, effect, param}), LaneSpace{space});
}

// The effect is optional here and comes last among the arguments, yet it goes before the parameter
// in AudioLaneRef.
base::Result<DocumentView> set_audio_automation_point(Docs& docs, const std::string& track, double at,
                                                      const std::string& param, float value, bool ramp,
                                                      std::optional<double> from, const OptText& effect) {
    // Both the point and its earlier position must be times; using space_from here would hand the
    // document a position of the other kind.
    return set_lane_point(docs, LaneRef(project::AudioLaneRef{track, effect, param}), LaneTime{at}, value, ramp,
                          time_from(from));
}

base::Result<DocumentView> remove_audio_automation_point(Docs& docs, const std::string& track, double at,
                                                         const std::string& param, const OptText& effect) {
    return remove_lane_point(docs, LaneRef(project::AudioLaneRef{track, effect, param}), LaneTime{at});
}

// Bus lanes take a required effect string, not the optional one of audio tracks.
base::Result<DocumentView> set_bus_automation_point(Docs& docs, const std::string& bus, double at,
                                                    const std::string& effect, const std::string& param, float value,
                                                    bool ramp, std::optional<double> from) {
    return set_lane_point(docs, LaneRef(project::BusLaneRef{bus, effect, param}), LaneTime{at}, value, ramp,
                          time_from(from));
}

base::Result<DocumentView> remove_bus_automation_point(Docs& docs, const std::string& bus, double at,
                                                       const std::string& effect, const std::string& param) {
    return remove_lane_point(docs, LaneRef(project::BusLaneRef{bus, effect, param}), LaneTime{at});
}

// There is one master, so its lane needs no owner id, only the effect and the parameter.
base::Result<DocumentView> set_master_automation_point(Docs& docs, double at, const std::string& effect,
                                                       const std::string& param, float value, bool ramp,
                                                       std::optional<double> from) {
    return set_lane_point(docs, LaneRef(project::MasterLaneRef{effect, param}), LaneTime{at}, value, ramp,
                          time_from(from));
}

base::Result<DocumentView> remove_master_automation_point(Docs& docs, double at, const std::string& effect,
                                                          const std::string& param) {
    return remove_lane_point(docs, LaneRef(project::MasterLaneRef{effect, param}), LaneTime{at});
}

// A send lane is identified by its source track and its bus alone, so there is no effect or
// parameter to choose.
base::Result<DocumentView> set_send_automation_point(Docs& docs, const std::string& track, const std::string& bus,
                                                     double at, float value, bool ramp, std::optional<double> from) {
    return set_lane_point(docs, LaneRef(project::SendLaneRef{track, bus}), LaneTime{at}, value, ramp,
                          time_from(from));
}

base::Result<DocumentView> remove_send_automation_point(Docs& docs, const std::string& track, const std::string& bus,
                                                        double at) {
    return remove_lane_point(docs, LaneRef(project::SendLaneRef{track, bus}), LaneTime{at});
}

// The edits are passed on as one list in a single call rather than one by one, so the document
// layer sees the whole replacement together.
base::Result<DocumentView> replace_automation_ranges(Docs& docs, const std::vector<project::RangeEdit>& edits) {
    return replace_lane_ranges(docs, edits);
}

}  // namespace ortle::desktop
