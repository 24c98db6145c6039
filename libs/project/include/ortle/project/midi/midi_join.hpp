#pragma once
// Splitting a MIDI clip in two and joining MIDI clips of one track into one, and the orders a
// clip keeps its notes and controller moves in.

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

// Cuts the clip at song position `at` (more than 1e-6 inside it at both ends): the clip keeps
// its id, the part before the cut and the notes starting before it (cut at the cut); the part
// after, under a new "mc-" id which it answers, takes the notes and controller moves from the
// cut on (1e-9 early counts as at the cut, placed at 0). Both keep the muted flag and the lists'
// order. Sentences: "No MIDI clip {}.", "Split inside the clip.".
base::Result<std::string> split_midi_clip_at(Arrangement& arrangement, const std::string& id, double at);

// Sorts notes by `at` (total order of floats), then by key, stably.
void insertion_sort_notes(std::vector<MidiNote>& notes);
// Sorts controller moves by `at` (total order of floats), stably.
void sort_midi_cc(std::vector<MidiCc>& cc);

}  // namespace ortle::project
