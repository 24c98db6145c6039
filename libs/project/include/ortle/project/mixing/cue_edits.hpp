#pragma once
// Cue (headphone) mixes: a bus of kind cue playing to a hardware output pair other than the
// first, fed by a pre-fader send from every tab, audio and MIDI track. These change the given
// copies and may leave part of a change there when they refuse (callers work on copies).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ortle/base/result.hpp"
#include "ortle/project/arrangement/arrangement.hpp"
#include "ortle/project/mixing/buses.hpp"
#include "ortle/project/tracks/track_setup.hpp"

namespace ortle::project {

// A new cue bus on pair 1..7 ("Choose an output pair other than 1–2 (that's the main mix)."
// otherwise, before anything else), named by the trimmed name or "Cue {n}" (n = one more than
// the cue buses there are), without a lane, its output "hw:{pair}"; every track without a send
// to it gets one at 0 dB, pre-fader. Answers the new id.
base::Result<std::string> add_cue_bus(Arrangement& arrangement, std::vector<TrackSetup>& setups,
                                      std::string_view name, std::uint16_t pair);

// The first send of the track to the cue bus, appended at 0 dB, pre-fader, when it has none.
// "No cue mix {}." when no bus of kind cue has the id, then "No track {}.".
base::Result<BusSend*> ensure_cue_send(Arrangement& arrangement, std::vector<TrackSetup>& setups,
                                       std::string_view cue, std::string_view source);

// The source's level and mute in the cue mix, each when given. A level above +12 dB (as a 32-bit
// float: one beyond its range counts as above) is refused before anything is looked up with
// "Cue levels go up to +12 dB (not {})." (the level in plain decimal); there is no lower bound.
base::Result<void> set_cue_level(Arrangement& arrangement, std::vector<TrackSetup>& setups, std::string_view cue,
                                 std::string_view source, std::optional<double> level_db, std::optional<bool> mute);

// The source at 0 dB in the cue mix and every other track at minus the amount (kept to 0..40);
// every track ends with a send to it. "No track {}." for an unknown source comes first.
base::Result<void> cue_more_me(Arrangement& arrangement, std::vector<TrackSetup>& setups, std::string_view cue,
                               std::string_view source, double amount_db);

}  // namespace ortle::project
