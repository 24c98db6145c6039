/*
 * Moves clips between slots, the timeline and audio files on disk, and writes recorded launches
 * into the arrangement. The functions that need the song's clock get a timeline from the audio
 * side first, build the clock, and then do their work inside one edit_project call. Importing also
 * writes a file, which undoing the edit would not remove, so its path is tracked outside the edit
 * and the file is deleted on failure. The commands are declared here and registered through
 * register_session_commands.
 */
#include "commands/session/session_transfer.hpp"

#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>

#include "app/document_names.hpp"
#include "audio/session_player.hpp"
#include "commands/session/session_layer.hpp"
#include "ortle/audio/timeline/song_clock.hpp"
#include "ortle/audio/wav/imported_take.hpp"
#include "ortle/base/try.hpp"
#include "ortle/document/project_edit.hpp"
#include "ortle/project/automation/lane_writes.hpp"
#include "ortle/project/session/session.hpp"
#include "ortle/project/session/slot_edits.hpp"

namespace ortle::desktop {

namespace {

namespace fs = std::filesystem;
using Tabs = std::vector<std::string>;
using Timeline = std::shared_ptr<const audio::TimelinePair>;

// Answered when the audio side has no timeline to give yet, because positions and lengths cannot
// be converted without its clock.
constexpr const char* kStarting = "Audio is still starting.";

// The sample's take added to the track (through the arrangement's own audio import, whose clip
// is taken away again) and the slot clip of it; the copy's path once it was written.
base::Result<void> import_into_slot(project::Arrangement& w, const fs::path& media, const std::string& track,
                                    std::uint32_t row, const std::string& path, const project::SongClock& clock,
                                    std::optional<fs::path>& copy) {
    // Checked before anything is written, so a wrong track is refused with no file left behind.
    project::AudioTrack* t = project::find_audio_track(w, track);
    if (t == nullptr) return base::fail("Samples go into an audio track's slots.");
    // The old count doubles as the index of the take about to be added. With 3 takes before the
    // import, the list must hold at least 4 afterwards, and takes[3] is the new one; this relies
    // on the import appending at the end.
    const std::size_t takes = t->takes.size();
    // A full copy and not a reference, because the import adds a clip of its own to the same list.
    std::vector<project::AudioClip> clips = t->clips;
    // Places the passing timeline clip that the import creates. That clip is dropped again below,
    // so this position does not reach the slot.
    const double start = project::slot_import_start(*t);
    const fs::path chosen(path);
    // If the import fails, the function returns with copy still empty, and the caller then has no
    // file to remove.
    ORTLE_TAKE(name,
               audio::import_audio_op(w, track, project::resolve_import_path(chosen, media), start, media));
    // Set at once, before any later step can refuse, so that the caller knows about the file on
    // every failing path from here on.
    copy = media / name;
    // Looked up again because the import changes the arrangement, and the earlier pointer may no
    // longer be valid. The size check then guards the indexing below.
    t = project::find_audio_track(w, track);
    if (t == nullptr || t->takes.size() <= takes) return base::fail("The sample could not be read.");
    const project::Take take = t->takes[takes];
    // Puts back the clip list from before the import, which removes the timeline clip. The new
    // take stays on the track, because the slot clip refers to it by id.
    t->clips = std::move(clips);
    // The name comes from the file the user chose, not from the copy in the media folder, and the
    // length is the take's own length converted through the song's clock.
    project::SlotClip clip = project::new_slot_clip(project::imported_slot_name(chosen),
                                                    project::imported_slot_length(take.length, clock),
                                                    project::AudioContent{take.id, 0.0, 0.0f, std::nullopt});
    // A refusal here comes after the file was written; import_slot_audio sees the failed result
    // and deletes the copy.
    ORTLE_TRY(project::set_slot_clip(w.session, track, row, std::move(clip)));
    return {};
}

}  // namespace

std::vector<project::LaunchEvent> launch_events(std::span<const LaunchLogEntry> entries) {
    std::vector<project::LaunchEvent> events;
    events.reserve(entries.size());
    // Makes one event per entry in the log's order; nothing is filtered or sorted.
    for (const LaunchLogEntry& e : entries) events.push_back(project::LaunchEvent{e.track, e.row, e.at, e.time});
    return events;
}

base::Result<std::optional<DocumentView>> record_launches(Docs& docs, Audio& audio, bool on) {
    // Switching on starts the recording in the engine and leaves the document alone, so the answer
    // is null.
    if (on) {
        record_launches_engine(audio);
        return std::optional<DocumentView>();
    }
    std::optional<TakenLaunchLog> log = take_launch_log(audio);
    // Switching off with no log to collect is not an error: the answer is null and no edit is
    // started. A log that exists but has no entries still goes through the edit and answers with
    // the view.
    if (!log) return std::optional<DocumentView>();
    const std::vector<project::LaunchEvent> events = launch_events(log->entries);
    // Uses the timeline that came with the log and not the current one, so the launches are
    // converted by the timeline handed over with them. The log stays alive to the end of the
    // function, and its timeline with it.
    const audio::TimelineClock clock(log->timeline->main);
    auto view = edit_project(docs, [&](project::Arrangement& w, const Tabs&, const fs::path&) -> base::Result<void> {
        project::write_launches_to_arrangement(w, events, log->position, clock);
        return {};
    });
    if (!view) return base::fail(std::move(view).error());
    return std::optional<DocumentView>(std::move(*view));
}

base::Result<DocumentView> import_slot_audio(Docs& docs, Audio& audio, const std::string& track, std::uint32_t row,
                                             const std::string& path) {
    // The shared handle keeps this timeline alive through the whole edit, even if the audio side
    // switches to another one meanwhile.
    const Timeline timeline = song_timeline_handle(audio);
    if (!timeline) return base::fail(kStarting);
    const audio::TimelineClock clock(timeline->main);
    // Filled in by the callback. Holding a path means that a file was written, whatever became of
    // the edit.
    std::optional<fs::path> copy;
    auto view = edit_project(docs, [&](project::Arrangement& w, const Tabs&, const fs::path& media) {
        return import_into_slot(w, media, track, row, path, clock, copy);
    });
    // Both conditions matter: after success the take needs the file, and after an early refusal
    // there is none. The test follows edit_project, so it also covers an edit that fails after the
    // callback itself succeeded.
    if (!view && copy) {
        // The import was refused after its copy was written: nothing refers to the copy.
        std::error_code ec;
        // The error_code form reports a failed removal without throwing. The code is ignored on
        // purpose, so the caller still gets the import's own refusal.
        fs::remove(*copy, ec);
    }
    return view;
}

base::Result<DocumentView> slot_to_arrangement(Docs& docs, Audio& audio, const std::string& track, std::uint32_t row,
                                               double at) {
    const Timeline timeline = song_timeline_handle(audio);
    // Returning before the edit leaves the document untouched, so the command can simply be sent
    // again once audio has started.
    if (!timeline) return base::fail(kStarting);
    const audio::TimelineClock clock(timeline->main);
    return edit_project(docs, [&](project::Arrangement& w, const Tabs&, const fs::path&) {
        return project::slot_to_arrangement(w, track, row, at, clock);
    });
}

base::Result<DocumentView> arrangement_clip_to_slot(Docs& docs, Audio& audio, const std::string& track,
                                                    const std::string& clip, std::uint32_t row) {
    const Timeline timeline = song_timeline_handle(audio);
    if (!timeline) return base::fail(kStarting);
    const audio::TimelineClock clock(timeline->main);
    return edit_project(docs, [&](project::Arrangement& w, const Tabs&, const fs::path&) {
        // The clip is named by its id text and the slot by track and row. The project:: prefix is
        // needed to reach the library function and not this one.
        return project::arrangement_clip_to_slot(w, track, clip, row, clock);
    });
}

// Called from register_session_commands, so a second call elsewhere would declare the same names
// twice.
void register_session_transfer_commands(CommandSet& commands) {
    declare(commands, {"record_launches", Async, Family::ClipLauncher, Plain},
            session_layer::record_launches(&record_launches));
    declare(commands, {"import_slot_audio", Async, Family::ClipLauncher, View},
            session_layer::import_slot_audio(&import_slot_audio));
    declare(commands, {"slot_to_arrangement", Async, Family::ClipLauncher, View},
            session_layer::slot_to_arrangement(&slot_to_arrangement));
    declare(commands, {"arrangement_clip_to_slot", Async, Family::ClipLauncher, View},
            session_layer::arrangement_clip_to_slot(&arrangement_clip_to_slot));
}

}  // namespace ortle::desktop
