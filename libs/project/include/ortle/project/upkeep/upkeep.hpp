#pragma once
// The upkeep that keeps a project consistent with itself and with its song: unique ids, one
// set-up per tab track, lanes in display order, no stale plug-in states. None of it fails.

#include <cstddef>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "ortle/project/root/project.hpp"

namespace ortle::project {

// Gives every set-up ("t-"), bus ("b-") and audio track ("a-") whose id is empty or repeats an
// earlier one of its list the next free id of its list; references are not rewritten.
void ensure_unique_ids(Project& project);

// Pads the set-ups with default ones or cuts them from the end to exactly `track_count`, then
// makes the ids unique.
void resize_track_setups(Project& project, std::size_t track_count);

// The ids of the set-ups, in track order.
std::vector<std::string> track_setup_ids(const Project& project);

// The lanes in display order: the stored lanes that name an existing record, then a lane for
// every tab track (each followed by the audio tracks linked to it), audio track, MIDI track and
// bus that has none.
std::vector<Lane> sync_lanes(const Arrangement& arrangement, const std::vector<std::string>& tab_ids);

// Moves each tab lane, with the audio and MIDI lanes below it, to its track's new place after
// tracks were moved; bus lanes gather at the end. An empty stored list stays empty.
void reorder_lanes(Arrangement& arrangement, const std::vector<std::string>& old_tab_ids,
                   const std::vector<std::string>& new_tab_ids);

// Adds to `states` the state name of every plug-in effect among `effects` that has one, in
// order; effects without a plug-in, or whose plug-in has no state, are passed over.
void collect_plugin_states(std::span<const EffectSpec> effects, std::set<std::string>& states);

// Drops the plug-in states that no plug-in reference of the project (effects and instrument
// sources alike) names.
void prune_plugin_states(Project& project);

}  // namespace ortle::project
