#pragma once
// Joining MIDI clips of one track into one, and the order a clip keeps its notes in.

#include <string>
#include <vector>

#include "ortle/base/result.hpp"
#include "ortle/project/arrangement/arrangement.hpp"

namespace ortle::project {

// Replaces the named clips (an id named twice counts once) by one clip under the first id,
// spanning from the earliest start to the latest end, muted only when all of them are; a muted
// clip gives no content to an unmuted join. Each clip's notes and controller events before its
// end move to their place in the join (notes sounding past its end end with it); the gathered
// notes are put in note order. Answers the joined clip's id. Sentences, in this order: "Choose
// two clips or more to join.", "No MIDI clip {}.", "Only clips on the same track can be joined.",
// "Another clip lies between those: choose it too, or move it."; the arrangement is then unchanged.
base::Result<std::string> join_midi_clip_list(Arrangement& arrangement, const std::vector<std::string>& ids);

// Sorts notes by `at` (total order of floats), then by key, stably.
void insertion_sort_notes(std::vector<MidiNote>& notes);

}  // namespace ortle::project
