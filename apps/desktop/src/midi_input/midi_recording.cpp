/*
 * Captures what is played on the open MIDI input and writes it into the document as a clip or as
 * tab notes. Starting throws away leftovers and sets the switches the engine reads. Stopping moves
 * the events out of the selection under the lock, writes them with that lock released, and puts
 * them back if the write fails. Because the selection can change during the write, its serial and
 * take numbers decide whether the events still belong there.
 */
#include "midi_input/midi_recording.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <utility>

#include "app/document_names.hpp"
#include "ortle/base/format.hpp"
#include "ortle/base/try.hpp"
#include "ortle/document/apply_edit_json.hpp"
#include "ortle/document/docs.hpp"
#include "ortle/document/lent.hpp"
#include "ortle/document/project_edit.hpp"
#include "ortle/project/midi/midi_take.hpp"

namespace ortle::desktop {

namespace {

constexpr std::uint8_t kNoteOn = 0x90;

base::Result<void> check_midi_track_exists(Docs& docs, const std::string& id) {
    return with_open_document(docs, [&](OpenDocument& d) -> base::Result<void> {
        const auto& tracks = d.project.arrangement.midi_tracks;
        if (std::none_of(tracks.begin(), tracks.end(), [&](const project::MidiTrack& t) { return t.id == id; }))
            return base::fail(base::fill("No MIDI track {}.", id));
        return {};
    });
}

// What a stop took out of the selection.
struct Gathered {
    std::vector<audio::RecordedMidiEvent> events;  // with song times only
    std::optional<std::uint16_t> track;
    std::optional<std::string> target;
    std::uint64_t serial = 0;
    std::uint64_t take = 0;
};

// Moves the recording out of the selection, so a second stop finds neither events nor target. An
// open input is all it asks for: it succeeds even when no recording was started.
base::Result<Gathered> gather(MidiInput& input) {
    auto lock = input.lock();
    MidiInputCore& core = input.core();
    if (!core.selection) return base::fail("No MIDI input is open.");
    MidiInputSelection& selection = *core.selection;
    // The switches go off before the ring is drained, so that the engine stops adding events once
    // it sees them.
    selection.input.flags->record.store(false);
    selection.input.flags->record_releases.store(false);
    Gathered out;
    // Events the step thread already moved out of the ring are older than those still in it;
    // putting them first keeps the order of playing.
    out.events = std::exchange(selection.recorded, {});
    for (const audio::RecordedMidiEvent& e : audio::collect_recorded_midi(selection.input.recorded))
        out.events.push_back(e);
    // Step notes share the ring and carry NaN as their song time, so they have no place in a
    // recording.
    std::erase_if(out.events, [](const audio::RecordedMidiEvent& e) { return std::isnan(e.song_tick); });
    out.track = selection.track;
    out.target = std::exchange(selection.record_target, std::nullopt);
    out.serial = selection.serial;
    out.take = selection.take;
    return out;
}

// A stop that failed hands the performance back to the recording it came from (unless the input
// was replaced or a new recording started meanwhile), before whatever was gathered since.
void give_back(MidiInput& input, Gathered gathered) {
    auto lock = input.lock();
    MidiInputCore& core = input.core();
    // Events taken as serial 2, take 5 are dropped when the selection now says take 6, since they
    // would otherwise mix into the new recording.
    if (!core.selection || core.selection->serial != gathered.serial || core.selection->take != gathered.take) return;
    MidiInputSelection& selection = *core.selection;
    selection.recorded.insert(selection.recorded.begin(), std::make_move_iterator(gathered.events.begin()),
                              std::make_move_iterator(gathered.events.end()));
    if (!selection.record_target) selection.record_target = std::move(gathered.target);
}

// Needs gathered.target to be set, as it is dereferenced unchecked; stop_midi_recording chooses
// this path on that condition.
base::Result<MidiRecordReply> into_clip(Docs& docs, const Gathered& gathered, const RecordStopChoice& choice) {
    std::vector<project::RecordedMidiEvent> events;
    events.reserve(gathered.events.size());
    for (const audio::RecordedMidiEvent& e : gathered.events)
        events.push_back(project::RecordedMidiEvent{e.song_tick, e.data1, e.data2, e.kind});
    const bool overdub = choice.overdub.value_or(false);
    const project::MidiTake take = project::collect_midi_take(events, overdub, choice.quantize);
    ORTLE_TAKE(bars, song_bar_starts(docs));
    project::WrittenTake written;
    // The callback answers just success or failure, so the counts and the clip leave it through
    // `written`.
    auto view = edit_project(docs, [&](project::Arrangement& a, const std::vector<std::string>&,
                                       const std::filesystem::path&) -> base::Result<void> {
        ORTLE_TAKE(w, project::write_midi_take(a, *gathered.target, take, bars, overdub));
        written = std::move(w);
        return {};
    });
    if (!view) return base::fail(std::move(view).error());
    // Notes of the take that were not written count as skipped: 12 in the take and 10 written give
    // 2.
    return MidiRecordReply{std::move(*view), written.notes, take.notes.size() - written.notes, written.clip};
}

base::Result<MidiRecordReply> into_tab(Docs& docs, const Gathered& gathered, const RecordStopChoice& choice) {
    // A stop without a start can arrive here with no live track, which start_midi_recording would
    // have refused.
    if (!gathered.track) return base::fail("No track to record into.");
    std::vector<TimedNote> notes;
    // The tab gets its notes from note-ons alone, so a note's length is not carried over.
    for (const audio::RecordedMidiEvent& e : gathered.events)
        if (e.kind == kNoteOn) notes.push_back(TimedNote{e.song_tick, e.data1, e.data2});
    ORTLE_TAKE(snapshot, song_snapshot(docs));
    ORTLE_TAKE(tab, recorded_notes_to_tab(snapshot.song, *gathered.track, notes, choice.grid.value_or(1),
                                          choice.remap ? &*choice.remap : nullptr));
    // Counted now because the ops are moved into the edit below.
    const std::uint64_t written = count_set_notes(tab.ops);
    // With nothing to write no edit is made, and the reply carries the view as it stands.
    // Otherwise the limit on ops is lifted, as a long performance can need a great many.
    base::Result<DocumentView> view = tab.ops.empty()
                                          ? current_view(docs)
                                          : apply_edit_json(docs, std::move(tab.ops),
                                                            {.max_ops = std::numeric_limits<std::size_t>::max()});
    if (!view) return base::fail(std::move(view).error());
    return MidiRecordReply{std::move(*view), written, tab.skipped, std::nullopt};
}

}  // namespace

base::Result<void> start_midi_recording(MidiInput& input, Docs& docs, const std::optional<std::string>& target) {
    if (target)
        ORTLE_TRY(check_midi_track_exists(docs, *target));
    auto lock = input.lock();
    MidiInputCore& core = input.core();
    if (!core.selection) return base::fail(std::string(kChooseMidiInputFirst));
    MidiInputSelection& selection = *core.selection;
    if (!selection.track && !target) return base::fail("Choose the track to record into.");
    (void)selection.input.recorded.advance(std::numeric_limits<std::uint64_t>::max());
    selection.recorded.clear();
    // Releases are needed for a clip; the tab path would ignore them.
    selection.input.flags->record_releases.store(target.has_value());
    selection.record_target = target;
    // A stop still writing the take before will find a different number and not give its events
    // back into this one.
    ++selection.take;
    // Capture is switched on last, when the old events are gone and the target and the release
    // switch are in place.
    selection.input.flags->record.store(true);
    return {};
}

base::Result<MidiRecordReply> stop_midi_recording(MidiInput& input, Docs& docs, const RecordStopChoice& choice) {
    ORTLE_TAKE(gathered, gather(input));
    base::Result<MidiRecordReply> reply =
        gathered.target ? into_clip(docs, gathered, choice) : into_tab(docs, gathered, choice);
    // Both writers take `gathered` by const reference, so the events are still whole here after a
    // failure.
    if (!reply) give_back(input, std::move(gathered));
    return reply;
}

}  // namespace ortle::desktop
