#pragma once
// What a time edit of the song does to the arrangement around it: when spaces are inserted or
// deleted at a point, what lies after the point moves with the music and what lay in a deleted
// stretch goes. Audio clips and the automation of audio tracks, buses and the master move in
// seconds; MIDI clips, MIDI automation, sections, lesson chapters and polymeter passages in spaces.

#include "ortle/project/arrangement/arrangement.hpp"

namespace ortle::project {

// One time edit: the point and length in spaces and in seconds, and whether the stretch is
// removed (true) or inserted (false).
struct TimeEdit {
    double at = 0;          // spaces
    double length = 0;      // spaces, 0 or more
    double at_seconds = 0;  // the point's time
    double seconds = 0;     // the stretch's duration, 0 or more
    bool remove = false;
};

// Applies the time edit to the arrangement in place. Inserting splits every clip that crosses the
// point (the parts after it under new ids, in list order) and moves everything at or after it later; deleting cuts the
// stretch out and moves what follows earlier; no position goes below 0. New clip ids follow the
// largest in use. Never fails.
void shift_clips_for_time_edit(Arrangement& arrangement, const TimeEdit& edit);

}  // namespace ortle::project
