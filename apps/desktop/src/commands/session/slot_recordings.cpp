/*
 * Turns finished slot recordings into clips of the project and reports what the session's tracks
 * are doing during playback. session_tick takes the finished recordings, moves each into a
 * SlotRecording and runs commit_session_recording inside a project edit, where audio becomes a WAV
 * file with a take and MIDI becomes notes and controller events. If that fails, the audio is kept
 * on disk where possible and its path joins the message; either way an event carries the outcome.
 * session_play_state is independent of this path and only reads the engine's status table.
 * LauncherSessionHooks connects both to the app.
 */
#include "commands/session/slot_recordings.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "app/app.hpp"
#include "app/document_names.hpp"
#include "app/folders.hpp"
#include "audio/session_player.hpp"
#include "audio/slot_recording.hpp"
#include "commands/session/session_transfer.hpp"
#include "ortle/audio/engine/engine.hpp"
#include "ortle/audio/record/float_wav.hpp"
#include "ortle/audio/session/session.hpp"
#include "ortle/audio/session/session_clip.hpp"
#include "ortle/audio/timeline/lookups.hpp"
#include "ortle/audio/timeline/song_clock.hpp"
#include "ortle/audio/timeline/timeline.hpp"
#include "ortle/base/safe_file.hpp"
#include "ortle/base/try.hpp"
#include "ortle/core/song/play_order.hpp"
#include "ortle/document/docs.hpp"
#include "ortle/document/project_edit.hpp"
#include "ortle/json/record/io.hpp"
#include "ortle/json/record/record.hpp"
#include "ortle/project/clips/clip_edits.hpp"
#include "ortle/project/clips/recorded_takes.hpp"
#include "ortle/project/root/media_folder.hpp"
#include "ortle/project/session/session.hpp"
#include "ortle/project/session/slot_edits.hpp"

namespace ortle::desktop {

namespace fs = std::filesystem;

namespace {

// The least length a recorded note gets, so that a press and release on the same tick does not
// give a note of length zero.
constexpr double kShortestNote = 1.0 / 240.0;  // one tick, in spaces
constexpr std::size_t kStemCharacters = 100;
// The numbered names tried after the first before the folder is taken to be unusable.
constexpr std::uint32_t kNameAttempts = 100000;


// The samples from the recording's start for its nominal count, within what was held.
std::span<const float> recorded_frames(const SlotRecording& recording) {
    // Both bounds are clamped to what was held, so a recording that ended early gives fewer
    // frames, or none. With 1000 samples held, a start of 200 and a count of 900, the result is
    // the 800 samples from 200 on.
    const std::uint64_t held = recording.samples.size();
    const std::uint64_t begin = std::min(recording.start_frame, held);
    const std::uint64_t count = std::min(recording.frames, held - begin);
    return std::span<const float>(recording.samples).subspan(static_cast<std::size_t>(begin),
                                                             static_cast<std::size_t>(count));
}

// The row is counted from one, in 64 bits so that the highest row does not wrap to 0. Stem "Bass"
// and row 2 give "Bass clip 3.wav" for k = 1 and "Bass clip 3 (2).wav" for k = 2.
std::string clip_file_name(std::string_view stem, std::uint32_t row, std::uint32_t k) {
    const std::uint64_t number = std::uint64_t{row} + 1;
    if (k < 2) return fmt::format("{} clip {}.wav", stem, number);
    return fmt::format("{} clip {} ({}).wav", stem, number, k);
}

}  // namespace

// The samples are moved, not copied, so `finished` is spent afterwards. Without a buffer only
// track, row and length are filled in: an audio commit then refuses with "Nothing was recorded.",
// while a MIDI commit makes an empty clip.
SlotRecording slot_recording(FinishedSlotRecording&& finished) {
    SlotRecording r;
    r.track = std::move(finished.track);
    r.row = finished.row;
    // Both start from the same tick count but serve different ends: `length` sizes the clip,
    // `ticks` gives the tempo of recorded audio.
    r.length = finished.at;
    r.ticks = finished.at;
    if (finished.recording) {
        audio::RecordingBuffer& buffer = *finished.recording;
        r.samples = std::move(buffer.samples);
        // The samples before this frame precede the recording's nominal start; recorded_frames
        // skips them.
        r.start_frame = buffer.latency_frames;
        r.frames = buffer.length_frames;
        r.events.reserve(buffer.notes.size());
        for (const audio::RecordedNote& n : buffer.notes) r.events.push_back({n.tick, n.status, n.data1, n.data2});
        r.cut = buffer.full;
    }
    return r;
}

// Pairs presses with releases in a single pass, so the events must come in time order. Ticks
// become spaces on the way: at 240 ticks to a space, a press at tick 480 and a release at 720 give
// a note at 2 with length 1.
project::MidiContent recorded_midi_content(std::span<const RecordedMidi> events, double length) {
    struct Held {
        double start;
        std::uint8_t key;
        std::uint8_t velocity;
    };
    const auto velocity = [](std::uint8_t v) { return std::clamp<std::uint8_t>(v, 1, 127); };
    project::MidiContent content;
    std::vector<Held> held;
    for (const RecordedMidi& e : events) {
        double t = e.tick / core::kGridSpaceTicks;
        if (!(t >= 0)) t = 0;  // before the start, or not a number
        // The whole status byte is compared: 176, 144 and 128 are control change, note on and note
        // off on MIDI's first channel. Events with other values are ignored.
        if (e.status == 176) {
            if (t < length) content.cc.push_back({t, e.data1, e.data2});
        } else if (e.status == 144 && e.data2 != 0) {
            // A press at or after the clip's end is dropped, as a controller event is. A press
            // with velocity 0 never gets here, since MIDI defines it as a release.
            if (t < length) held.push_back({t, e.data1, e.data2});
        } else if (e.status == 128 || e.status == 144) {
            // The earliest held press of the key is the one released, so two presses of a key
            // without a release between them end in the order they began. A release with no held
            // press is ignored.
            const auto it = std::find_if(held.begin(), held.end(), [&](const Held& h) { return h.key == e.data1; });
            if (it == held.end()) continue;
            // A release past the end is cut to it: in a clip of length 4, a note from 3.5 released
            // at 5 gets length 0.5.
            content.notes.push_back(
                {it->start, std::max(std::min(t, length) - it->start, kShortestNote), it->key, velocity(it->velocity)});
            held.erase(it);
        }
    }
    // Keys still down when the recording stopped sound until the clip's end.
    for (const Held& h : held) content.notes.push_back({h.start, std::max(length - h.start, kShortestNote), h.key, velocity(h.velocity)});
    // Notes were added in order of release, not of start: one held from 0 to 4 comes after one
    // held from 1 to 2. Sorting puts them in order of start, then key, and equal ones keep their
    // order.
    std::stable_sort(content.notes.begin(), content.notes.end(), [](const project::MidiNote& a, const project::MidiNote& b) {
        if (a.at != b.at) return a.at < b.at;
        return a.key < b.key;
    });
    return content;
}

// Shortens by characters rather than bytes, so that no UTF-8 sequence is split: the string is cut
// where character 101 begins. A name of 100 two-byte letters keeps all its 200 bytes.
std::string slot_file_stem(std::string_view track_name) {
    std::string safe = project::file_safe_name(track_name);
    std::size_t characters = 0;
    for (std::size_t i = 0; i < safe.size(); ++i) {
        // A byte that does not continue a UTF-8 sequence starts a character.
        if ((static_cast<unsigned char>(safe[i]) & 0xC0) == 0x80) continue;
        if (characters == kStemCharacters) {
            safe.resize(i);
            break;
        }
        ++characters;
    }
    return safe;
}

// Returns the bare file name, which is what a take stores, not the path. The data is written once,
// before a final name is taken, so each further number tried costs a rename and not another write.
base::Result<std::string> write_slot_wav(const fs::path& folder, std::string_view stem, std::uint32_t row,
                                         std::span<const float> samples, std::uint32_t sample_rate) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return base::fail(fmt::format("Could not create {}: {}", folder.string(), base::os_error_text(ec.value())));
    const std::string first = clip_file_name(stem, row, 1);
    auto writer = base::SafeFileWriter::open_unique(folder / first);
    if (!writer) return base::fail(fmt::format("Could not write {}: {}", first, writer.error()));
    const std::vector<std::uint8_t> bytes = audio::mono_wav_bytes(sample_rate, samples);
    if (auto written = writer->write(bytes); !written)
        return base::fail(fmt::format("Could not write {}: {}", first, written.error()));
    // The name is taken by the rename itself, which never replaces a file: a name that exists,
    // or appears meanwhile, moves on to the next number.
    for (std::uint32_t k = 1; k <= kNameAttempts; ++k) {
        const std::string name = clip_file_name(stem, row, k);
        auto placed = writer->commit_new(folder / name);
        // Three answers are possible: an error ends the search, false means the name is in use and
        // the next number is tried, true means the file is in place.
        if (!placed) return base::fail(fmt::format("Could not write {}: {}", name, placed.error()));
        if (*placed) return name;
    }
    // Every number was in use, so the written data is given up rather than left behind without a
    // final name.
    writer->discard();
    return base::fail(fmt::format("Could not write {}: {}", first, base::os_error_text(EEXIST)));
}

// Refusals before the WAV is written leave nothing on disk. A failure after that leaves the file
// there, and `trace` tells the caller its name. The id may belong to an audio or a MIDI track; any
// other, such as a tab track's, is refused.
base::Result<void> commit_session_recording(project::Arrangement& working, const fs::path& media_folder,
                                            const SlotRecording& recording, std::uint32_t sample_rate,
                                            CommitTrace* trace) {
    const double length = recording.length / core::kGridSpaceTicks;
    const auto audio_track = std::find_if(working.audio_tracks.begin(), working.audio_tracks.end(),
                                          [&](const project::AudioTrack& t) { return t.id == recording.track; });
    const auto midi_track = std::find_if(working.midi_tracks.begin(), working.midi_tracks.end(),
                                         [&](const project::MidiTrack& t) { return t.id == recording.track; });
    if (audio_track == working.audio_tracks.end() && midi_track == working.midi_tracks.end())
        return base::fail("Only audio and MIDI tracks record clips.");

    project::SlotContent content;
    if (audio_track != working.audio_tracks.end()) {
        const std::span<const float> frames = recorded_frames(recording);
        if (frames.empty()) return base::fail("Nothing was recorded.");
        ORTLE_TAKE(file, write_slot_wav(media_folder, slot_file_stem(audio_track->name), recording.row, frames, sample_rate));
        // Noted as soon as the file exists, so that if a later step fails session_tick can report
        // this file instead of writing the audio again.
        if (trace != nullptr) trace->file = file;
        const std::string id = project::next_take_id("take-", working.audio_tracks);
        project::Take take;
        take.id = id;
        take.file = file;
        take.start = 0;
        // In seconds, from the frames really written, which can be fewer than the nominal count.
        take.length = sample_rate > 0 ? double(frames.size()) / double(sample_rate) : 0.0;
        take.sample_rate = sample_rate;
        take.channels = 1;
        take.source = project::RecordedTake{};
        take.ai = false;
        take.created = project::utc_timestamp();
        audio_track->takes.push_back(std::move(take));
        project::AudioContent audio_content{id, 0, 0, std::nullopt};
        // Quarter notes per minute at 960 ticks to a quarter: 7680 ticks over 192000 frames at
        // 48000 Hz are 8 quarters in 4 seconds, so 120. The nominal frame count is used because it
        // belongs to the same span as `ticks`; frames.size() would raise the tempo of a recording
        // that was cut short. Zero values are kept out of the division.
        if (recording.ticks > 0 && recording.frames != 0 && sample_rate > 0)
            audio_content.bpm = recording.ticks / (double(recording.frames) / double(sample_rate)) * 60.0 / 960.0;
        content = std::move(audio_content);
    } else {
        content = recorded_midi_content(recording.events, length);
    }

    (void)project::discard_slot_clip(working.session, recording.track, recording.row);  // an empty slot is fine
    // The slot is cleared only once the new content is ready, so the refusals above return with
    // the old clip still in its place.
    project::SlotClip clip = project::new_slot_clip(fmt::format("Clip {}", std::uint64_t{recording.row} + 1), length,
                                                    std::move(content));
    clip.row = recording.row;
    ORTLE_TRY(project::set_slot_clip(working.session, recording.track, recording.row, std::move(clip)));
    return {};
}

// A recording that was cut short still counts as recorded, with the flag passed on. A refusal
// carries the error text and leaves the flag out.
SessionRecordOutcome session_recorded(const std::string& track, std::uint32_t row, const base::Result<void>& outcome,
                                      bool cut) {
    if (outcome) return SessionRecorded{track, row, cut};
    return SessionRecordRefused{track, row, outcome.error()};
}

namespace {

// A refused audio recording's file, written where the commit would have put it (else into the
// unsaved-audio folder): the full path, or none when there was nothing to keep or no folder took it.
std::optional<fs::path> keep_refused_audio(const SlotRecording& recording, std::uint32_t sample_rate,
                                           const std::optional<fs::path>& media_folder, const fs::path& unsaved_audio,
                                           std::string_view track_name) {
    const std::span<const float> frames = recorded_frames(recording);
    if (frames.empty()) return std::nullopt;
    // The name is empty when no song is open, when the edit failed before its callback ran, or
    // when the track is not an audio track; the track's id then stands in for it.
    const std::string stem = slot_file_stem(track_name.empty() ? std::string_view(recording.track) : track_name);
    std::vector<fs::path> folders;
    if (media_folder) folders.push_back(*media_folder);
    // Skipped when it is the same as the media folder, so that a folder that has just failed is
    // not tried again.
    if (!unsaved_audio.empty() && (!media_folder || *media_folder != unsaved_audio)) folders.push_back(unsaved_audio);
    for (const fs::path& folder : folders) {
        // An error here is dropped on purpose of the fallback: the next folder gets its turn, and
        // the caller still has the refusal's own message.
        auto file = write_slot_wav(folder, stem, recording.row, frames, sample_rate);
        if (file) return folder / *file;
    }
    return std::nullopt;
}

}  // namespace

// Each recording gets its own edit and its own event, so one that is refused does not hold up the
// rest. Without an Audio state there is nothing to take; without Docs the recordings are still
// taken, so that their audio can be kept.
void session_tick(App& app, const fs::path& unsaved_audio) {
    Audio* audio = app.states().find<Audio>();
    if (audio == nullptr) return;
    std::vector<FinishedSlotRecording> finished = take_slot_recordings(*audio);
    if (finished.empty()) return;
    Docs* docs = app.states().find<Docs>();
    for (FinishedSlotRecording& f : finished) {
        const std::uint32_t rate = engine_sample_rate(*audio);
        const SlotRecording recording = slot_recording(std::move(f));
        CommitTrace trace;
        // Set inside the edit's callback and read after it. Both stay empty when the callback
        // never ran, which keep_refused_audio allows for.
        std::optional<fs::path> media;
        std::string track_name;
        base::Result<void> outcome;
        if (docs == nullptr) {
            outcome = base::fail(std::string(kNoSongOpen));
        } else {
            auto view = edit_project(*docs, [&](project::Arrangement& working, const std::vector<std::string>&,
                                                const fs::path& media_folder) -> base::Result<void> {
                media = media_folder;
                for (const project::AudioTrack& t : working.audio_tracks)
                    if (t.id == recording.track) {
                        track_name = t.name;
                        break;
                    }
                return commit_session_recording(working, media_folder, recording, rate, &trace);
            });
            if (!view) outcome = base::fail(std::move(view).error());
        }
        if (!outcome) {
            std::optional<fs::path> kept;
            // With a trace the commit has already written the file, so its path is reported as it
            // is. Only without one is the audio written here.
            if (trace.file && media) kept = *media / *trace.file;
            else kept = keep_refused_audio(recording, rate, media, unsaved_audio, track_name);
            if (kept) outcome = base::fail(fmt::format("{} The recording was kept as {}.", outcome.error(), kept->string()));
        }
        app.emit(kSessionRecorded, session_recorded(recording.track, recording.row, outcome, recording.cut));
    }
}

// Lists the tracks that have something to show, in the order tab, MIDI, audio. The answer is none
// when no track is listed and the table reports nothing off the arrangement, so a returned state
// always has `active` set.
std::optional<SessionPlayState> session_play_state(const SessionTrackIds& ids, const audio::SessionStatusTable& table,
                                                   const audio::Timeline& timeline, double position, double speed) {
    SessionPlayState state;
    bool active = table.off_arrangement_any.load(std::memory_order_relaxed) != 0;
    // The floor of 1 keeps the division below from dividing by zero; the floor of 0.01 on the
    // speed does the same for the waiting time.
    const double ticks_per_quarter = std::max<double>(audio::ticks_per_beat(timeline), 1.0);
    const double now_seconds = audio::ticks_to_seconds(timeline, position);
    const double pace = std::max(speed, 0.01);
    for (const std::vector<std::string>* list : {&ids.tab, &ids.midi, &ids.audio}) {
        for (const std::string& id : *list) {
            const std::optional<audio::cmd::TrackRef> ref = find_session_track(ids, id);
            if (!ref) continue;
            // Kind 0 from 64 on and kind 1 from 128 on have no row.
            const std::optional<audio::SessionTrackStatus> s =
                audio::session_track_status(table, ref->is_audio() ? 1 : 0, ref->index());
            if (!s) continue;
            const bool off = (s->flags & audio::kStatusOffArrangement) != 0;
            const bool record_queued = (s->flags & audio::kStatusRecordPending) != 0;
            const bool queued = s->pending != audio::PendingState::None;
            // An idle track that follows the arrangement is left out of the list altogether.
            if (!s->playing && !queued && !off && !s->recording && !record_queued) continue;
            active = true;
            SessionTrackState entry;
            entry.track = id;
            if (s->playing) entry.playing = static_cast<std::uint32_t>(s->playing_id);
            // The share of the clip already played: position 6 in a length of 8 gives 0.75. A
            // length of zero gives 0 rather than a division by it.
            entry.progress = s->length > 0 ? std::clamp(s->position / s->length, 0.0, 1.0) : 0.0;
            if (!(entry.progress >= 0)) entry.progress = 0;  // NaN
            if (queued) {
                // A due time already passed counts as now, so the wait does not turn negative.
                const double at = std::max(s->due, position);
                SessionQueued q;
                if (s->pending == audio::PendingState::Clip) q.row = static_cast<std::uint32_t>(s->pending_id);
                // With 960 ticks to a quarter, a change due at 4800 seen from 2880 is 2 beats
                // away.
                q.beats = std::max((at - position) / ticks_per_quarter, 0.0);
                // Taken as the difference of two timeline times rather than from the beats, then
                // stretched by the speed: one second of the song lasts two at half speed.
                const double seconds = (audio::ticks_to_seconds(timeline, at) - now_seconds) / pace;
                q.seconds = seconds > 0 ? seconds : 0.0;
                entry.queued = q;
            }
            entry.off_arrangement = off;
            if (s->recording) entry.recording = static_cast<std::uint32_t>(s->recording_id);
            entry.record_queued = record_queued;
            // Raised to zero before the cast, since -1 as an unsigned number would read as
            // 4294967295.
            entry.pass = static_cast<std::uint32_t>(std::max(s->passes, 0));
            state.tracks.push_back(std::move(entry));
        }
    }
    if (state.tracks.empty() && !active) return std::nullopt;
    state.active = active;
    // The engine holds the rate the session's clips set for the transport; the tempo it plays
    // at is the song's tempo there at that rate.
    if (const std::optional<double> rate = audio::session_value(table))
        state.tempo = audio::tempo_at(timeline, position) * *rate;
    return state;
}

// The form for normal running: it looks up the unsaved-audio folder from the app's environment on
// each call, where the other form takes the folder from its caller.
void session_tick(App& app) { session_tick(app, project::unsaved_audio_folder(local_data_folder(app.environment()))); }

void LauncherSessionHooks::session_tick(App& app) { desktop::session_tick(app); }

std::optional<SessionPlayState> LauncherSessionHooks::session_play_state(const AudioCore& core, audio::Engine& engine,
                                                                         const audio::TimelinePair& timeline,
                                                                         double position, double speed) {
    const SessionPlayers& players = core.session_players;
    const SessionTrackIds ids{players.tab_tracks, players.midi_tracks, players.audio_tracks};
    const audio::PlayerStatus& status = *engine.player_status;
    // The position has to be read against the timeline being played, or the beats, seconds and
    // tempo would come from the wrong one; the engine's flag says which of the pair that is.
    const audio::Timeline& played =
        status.second_timeline.load(std::memory_order_relaxed) != 0 ? timeline.written : timeline.main;
    return desktop::session_play_state(ids, status.session_status, played, position, speed);
}

// The log entries go through launch_events first, because the launch writer takes its own event
// type. The clock is built on the main timeline.
void LauncherSessionHooks::record_into_slots(project::Arrangement& arrangement, const std::vector<LaunchLogEntry>& entries,
                                             double position, const audio::TimelinePair& timeline) {
    const audio::TimelineClock clock(timeline.main);
    project::write_launches_to_arrangement(arrangement, launch_events(entries), position, clock);
}

// The static is created on the first call and lives until the program ends, so the returned
// reference stays valid for callers that keep it.
SessionHooks& launcher_session_hooks() {
    static LauncherSessionHooks hooks;
    return hooks;
}

}  // namespace ortle::desktop
