#pragma once
// A recorded performance of launches written into the arrangement, and the moves of material
// between the session's slots and the arrangement's timeline.
//
// Every audio or MIDI slot clip that played becomes clips on its own track for the stretch it
// played, replacing what lay there, and every launch is added to the session's launch log. The
// slot moves copy one slot clip onto the timeline, one arrangement clip into a slot, or describe
// a sample imported into a slot. All of them work on a working copy of the arrangement and read
// the song's played timeline (tempo map and play order) through `SongClock`, which the engine's
// timeline provides.

#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "ortle/base/result.hpp"
#include "ortle/project/arrangement/arrangement.hpp"

namespace ortle::project {

// The song's played timeline (repeats and jumps played out, 240 ticks a space), read-only.
class SongClock {
public:
    virtual ~SongClock() = default;
    // Seconds at a played tick.
    virtual double seconds_at(double tick) const = 0;
    // The played tick at a time, never below 0.
    virtual double ticks_at(double seconds) const = 0;
    // The song space heard at a time.
    virtual double spaces_at(double seconds) const = 0;
    // Beats per minute at a played tick.
    virtual double tempo_at(double tick) const = 0;
    // The song tick heard at a played tick.
    virtual double song_tick_at(double played_tick) const = 0;
    // The first played tick at which a song tick is heard; none when it never is.
    virtual std::optional<double> first_played_tick(double song_tick) const = 0;
};

// A launch or stop as the session player recorded it: the track (empty when every track stopped
// at once), the row of a launch (none for a stop), the played tick and the time in seconds (NaN
// or infinite when the player had none).
struct LaunchEvent {
    std::string track;
    std::optional<std::uint32_t> row;
    double ticks = 0;
    double seconds = std::numeric_limits<double>::quiet_NaN();
};

// The most passes of one looping slot clip written for one play span: a very short clip over a
// long span would otherwise write a clip per pass without bound. The span is cut where the last
// written pass ends, so nothing is cleared that no pass replaces.
inline constexpr std::uint64_t kMaxLaunchPasses = 65536;
// The most notes and controller events one span of one MIDI slot clip writes: 1,048,576 (32 MB).
// Each pass lays every note of the clip, so a clip of many notes made very short would write
// billions within the pass cap, where a real loop of a bar of a hundred notes over an hour writes
// some two hundred thousand. The span is then cut where the last whole pass that fits ends.
inline constexpr std::uint64_t kMaxLaunchNotes = std::uint64_t{1} << 20;

// Appends a launch record per event with a track to the session's launch log, then writes the
// play span of every launched audio or MIDI slot clip into its track (tracks in ascending byte
// order of their ids; a span closes at the next event of its track or of every track, the last
// at `end`, in ticks). A clip shorter than a tick counts as one tick long; a non-looping clip
// writes one clip length at most, and clears that much on a MIDI track but the whole span on an
// audio track. Missing slots, tracks and takes, tab content and empty spans write and clear
// nothing. Never fails.
void write_launches_to_arrangement(Arrangement& working, std::span<const LaunchEvent> events, double end,
                                   const SongClock& clock);

// Where a sample imported into a track's slot goes on the timeline before its clip is taken away
// again: 1 second past the end of the track's last clip (ends that are no number ignored).
double slot_import_start(const AudioTrack& track);

// The file a path names: an absolute path as given; a relative one as given when the file system
// can report on it from the working folder, else inside the media folder.
std::filesystem::path resolve_import_path(const std::filesystem::path& path, const std::filesystem::path& media_folder);

// The length in spaces of a slot clip of a sample lasting `seconds`: whole beats of four spaces
// nearest to the sample's length at the song's tempo (halves away from zero), at least one.
double imported_slot_length(double seconds, const SongClock& clock);

// The name of a slot clip made from a sample file: the file stem as text (U+FFFD for bytes that
// are no UTF-8), "Sample" when the path has none.
std::string imported_slot_name(const std::filesystem::path& path);

// Copies the slot clip at that row of the track onto the track's timeline at song position `at`
// (spaces; below 0 and NaN give 0), at the first time that position is played, for one clip
// length, replacing what lay there; leaves no launch record. "That slot is empty."
base::Result<void> slot_to_arrangement(Arrangement& working, std::string_view track, std::uint32_t row, double at,
                                       const SongClock& clock);

// Copies an arrangement clip of an audio or MIDI track into the empty slot at that row of the
// same track; the clip stays. An audio clip's slot length is its span on the song grid rounded to
// quarter spaces (at least 0.25) and its tempo the song's at its start; fades, mute and reverse
// are not carried. A MIDI clip's slot clip is named after its track. "No such clip.", "Only audio
// and MIDI clips go into slots (a tab track's slots are its sections).", or the slot's refusal.
base::Result<void> arrangement_clip_to_slot(Arrangement& working, std::string_view track, std::string_view clip,
                                            std::uint32_t row, const SongClock& clock);

}  // namespace ortle::project
