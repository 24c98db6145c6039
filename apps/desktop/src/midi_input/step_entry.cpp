/*
 * Gathers step notes from the engine's ring into chords on a thread of its own, and turns a chord
 * into edit ops at the cursor. The thread and set_step_mode share the step_entry switch and the
 * step_thread_running marker, and handle both under the MidiInput lock so that one thread runs at
 * a time. A finished chord is emitted after the lock is released. Writing is a separate call:
 * step_chord_ops plans on a snapshot of the song, and write_step_chord applies the plan as one
 * edit.
 */
#include "midi_input/step_entry.hpp"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <utility>

#include "app/document_names.hpp"
#include "ortle/base/format.hpp"
#include "ortle/base/try.hpp"
#include "ortle/core/edit/apply.hpp"
#include "ortle/core/song/play_order.hpp"
#include "ortle/core/song/queries.hpp"
#include "ortle/document/apply_edit_json.hpp"
#include "ortle/document/docs.hpp"
#include "ortle/document/lent.hpp"

namespace ortle::desktop {

namespace ej = core::editjson;

namespace {

constexpr std::int64_t kTickNs = std::chrono::nanoseconds(kStepTick).count();
constexpr std::int64_t kChordNs = std::chrono::nanoseconds(kChordWindow).count();
// Tick positions are floating point; this slack lets a space whose start falls a hair before the
// target still count as reached.
constexpr double kStepEpsilon = 0.000001;
constexpr std::uint8_t kDefaultVelocity = 100;

// Sorts the notes as pairs before splitting them, so that entry i of both lists stays the same
// note.
StepChord sorted_chord(std::vector<ChordNote> notes) {
    std::sort(notes.begin(), notes.end(), [](const ChordNote& a, const ChordNote& b) {
        return a.key != b.key ? a.key < b.key : a.velocity < b.velocity;
    });
    StepChord chord;
    chord.keys.reserve(notes.size());
    chord.velocities.reserve(notes.size());
    for (const ChordNote& n : notes) {
        chord.keys.push_back(n.key);
        chord.velocities.push_back(n.velocity);
    }
    return chord;
}

// The lowest fret above 0 of the nearest space before `space` that holds one: where the hand is.
std::uint32_t hand_position(const core::SongTrack& track, std::uint64_t space) {
    // The unsigned counter is tested before it is lowered: from space 3 the loop visits 2, 1 and
    // 0, and from space 0 none. Spaces with open strings alone are passed over, as they do not
    // tell where the hand is.
    for (std::uint64_t s = space; s-- > 0;) {
        const std::vector<std::uint32_t> frets = core::space_nonzero_frets(track, s, 0, track.strings);
        if (!frets.empty()) return *std::min_element(frets.begin(), frets.end());
    }
    return 0;
}

}  // namespace

void add_to_pending_chord(PendingChord& chord, std::uint8_t key, std::uint8_t velocity, std::int64_t now_ns) {
    // The first note fixes the start and later ones do not move it, so a steady stream of notes
    // cannot hold a chord open.
    if (!chord.start_ns) chord.start_ns = now_ns;
    // The bitset has a bit for each value of a byte, so any key can be tested; it must change
    // together with `notes`.
    if (chord.keys.test(key)) return;
    chord.keys.set(key);
    chord.notes.push_back(ChordNote{key, velocity});
}

StepTick step_tick(MidiInput& input, PendingChord& chord, std::int64_t now_ns) {
    {
        auto lock = input.lock();
        MidiInputCore& core = input.core();
        if (!core.selection || !core.selection->input.flags->step_entry.load()) {
            // Cleared under the same lock as the check. Switching on again therefore either finds
            // this thread still running and keeps it, or finds the marker off and starts a new
            // one.
            core.step_thread_running = false;
            return StepTick{true, std::nullopt};
        }
        MidiInputSelection& selection = *core.selection;
        // Read once, so that one pass treats its events alike.
        const bool recording = selection.input.flags->record.load();
        // One pass over what is in the ring now; the engine may add more meanwhile, which waits
        // for the next tick.
        audio::RingConsumer<audio::RecordedMidiEvent>& ring = selection.input.recorded;
        std::uint64_t waiting = ring.item_count();
        std::vector<audio::RecordedMidiEvent>& kept = selection.recorded;
        // At least doubling keeps a long recording from reallocating at each tick: with capacity
        // 100, 98 events kept and 5 waiting, room for 200 is reserved.
        if (recording && kept.capacity() < kept.size() + waiting)
            kept.reserve(std::max(2 * kept.capacity(), kept.size() + waiting));
        // The loop reads the popped event field by field from a non-const optional (the binding
        // names every field, so a field added to the event fails to compile here rather than
        // being dropped). Copying the event or the optional whole, or making it const, has the
        // compiler store it to the stack in pieces and load it back in wider ones: a load that
        // waits on every event and costs three times the drain itself. A key already in the
        // chord is passed over without a call, as most are on a busy ring.
        for (; waiting > 0; --waiting) {
            std::optional<audio::RecordedMidiEvent> event = ring.pop();
            if (!event.has_value()) break;
            const auto& [song_tick, played_tick, key, value, kind] = *event;
            // A step note is known by its NaN song time, and its chord time is the tick that
            // drained it, not the moment it was played.
            if (std::isnan(song_tick)) {
                if (!chord.keys.test(key)) add_to_pending_chord(chord, key, value, now_ns);
                else if (!chord.start_ns) chord.start_ns = now_ns;
            } else if (recording) {
                kept.push_back(audio::RecordedMidiEvent{song_tick, played_tick, key, value, kind});
            }
        }
    }
    // Checked after the drain, so notes found in the closing tick still join. A chord started at 0
    // ms goes out at the first tick from 60 ms on, even if no further note arrives.
    if (chord.start_ns && now_ns - *chord.start_ns >= kChordNs) {
        std::vector<ChordNote> notes = std::move(chord.notes);
        // The start and the key set must go along with the notes; a key left in the set would be
        // ignored in the next chord.
        chord = PendingChord{};
        return StepTick{false, sorted_chord(std::move(notes))};
    }
    return StepTick{};
}

void midi_step_loop(App& app, MidiInput& input, base::Clock& clock) {
    PendingChord chord;
    // Deadlines are counted from the one before and not from the wake-up time, so small delays do
    // not add up.
    std::int64_t deadline = clock.now_ns();
    for (;;) {
        deadline += kTickNs;
        clock.sleep_until(deadline);
        // Waking 3 ms late keeps the old deadline and shortens the next wait. Waking 12 ms late
        // moves the deadline to now, so that missed ticks are not run in a burst.
        const std::int64_t now = clock.now_ns();
        // A tick that fell far behind (a stalled machine) starts the rhythm afresh.
        if (now - deadline > kTickNs) deadline = now;
        StepTick tick = step_tick(input, chord, now);
        // A chord still being gathered is lost here.
        if (tick.end) return;
        if (tick.chord) {
            try {
                app.emit(kMidiStep, *tick.chord);
            } catch (const std::exception&) {
                // A window that cannot be told misses this chord.
            }
        }
    }
}

base::Result<MidiInputState> set_step_mode(App& app, MidiInput& input, bool on, base::Clock& clock) {
    auto lock = input.lock();
    MidiInputCore& core = input.core();
    if (!core.selection) return base::fail(std::string(kChooseMidiInputFirst));
    core.selection->input.flags->step_entry.store(on);
    if (on && !core.step_thread_running) {
        // The thread keeps references to app, input and clock, so all three must outlive it. Its
        // first tick waits for the lock held here and so sees the marker set below.
        auto thread = base::start_thread("midi-step", [&app, &input, &clock] { midi_step_loop(app, input, clock); });
        if (!thread) {
            // Without a thread nothing would gather the step notes, so the switch goes back off.
            core.selection->input.flags->step_entry.store(false);
            return base::fail(std::move(thread).error());
        }
        core.step_thread_running = true;
        // Earlier threads are waited for while the lock is held. That works because each cleared
        // the marker in its last locked pass and does not need the lock again.
        input.keep_thread(std::move(*thread));
    }
    return midi_input_state_of(core);
}

base::Result<StepOps> step_chord_ops(const core::Song& song, std::uint64_t track_index, std::uint64_t space,
                                     const std::vector<std::uint8_t>& keys,
                                     const std::optional<std::vector<std::uint8_t>>& velocities,
                                     std::uint32_t step, const KeyRemap* remap) {
    if (track_index >= song.tracks.size()) return base::fail(core::no_track_sentence(track_index));
    const core::SongTrack& track = song.tracks[track_index];
    if (space >= track.space_count) return base::fail("The cursor is past the end of the song.");
    const bool drum = core::is_drum_track(track);

    std::vector<ChordNote> chord;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        // A velocity list shorter than the keys is allowed; the keys left over get the default.
        const std::uint8_t velocity = velocities && i < velocities->size() ? (*velocities)[i] : kDefaultVelocity;
        const std::uint8_t key = remapped_key(keys[i], remap, drum);
        // Compared after remapping, since two different keys can be mapped to one. The first keeps
        // its velocity.
        if (std::none_of(chord.begin(), chord.end(), [&](const ChordNote& c) { return c.key == key; }))
            chord.push_back(ChordNote{key, velocity});
    }

    StepOps out;
    // The clear must come before the notes in the list, or it would wipe them.
    out.ops.emplace_back(ej::Clear({track_index}, space, space + 1, false));
    std::uint32_t hint = drum ? 0 : hand_position(track, space);
    out.skipped = place_chord_on_strings(track, track_index, space, std::move(chord), hint, out.ops);

    const std::vector<double> ticks = core::track_space_ticks(track);
    // The step is measured in ticks and not in space numbers, so where spaces differ in length the
    // cursor still moves by the same musical time. A step of 0 counts as 1.
    const double target = ticks[space] + double(step == 0 ? 1 : step) * core::kGridSpaceTicks;
    const auto spaces_end = ticks.begin() + static_cast<std::ptrdiff_t>(track.space_count);
    const auto next = std::lower_bound(ticks.begin(), spaces_end, target - kStepEpsilon);
    if (next != spaces_end) {
        out.next = static_cast<std::uint64_t>(next - ticks.begin());
    } else {
        // Bars of 16 spaces are added until the target fits. Running 3 spaces past the last tick
        // adds 1 bar and puts the cursor at space_count + 3; running 18 past adds 2 bars. A
        // negative value still adds one bar, with the cursor on its first space.
        const double extra = (target - ticks.back()) / core::kGridSpaceTicks;
        const double bars = extra < 0 ? 1.0 : std::floor(extra / 16.0) + 1.0;
        out.ops.emplace_back(ej::AddBars{{static_cast<std::uint32_t>(std::min<double>(bars, UINT32_MAX)), 16}});
        out.next = track.space_count + static_cast<std::uint64_t>(std::max(0.0, std::round(extra)));
    }
    return out;
}

base::Result<StepWriteReply> write_step_chord(Docs& docs, std::uint64_t track, std::uint64_t space,
                                              const std::vector<std::uint8_t>& keys,
                                              const std::optional<std::vector<std::uint8_t>>& velocities,
                                              std::uint32_t step, const std::optional<KeyRemap>& remap) {
    // An empty chord would otherwise just clear the space.
    if (keys.empty()) return base::fail("No notes to write.");
    ORTLE_TAKE(snapshot, song_snapshot(docs));
    ORTLE_TAKE(planned, step_chord_ops(snapshot.song, track, space, keys, velocities, step, remap ? &*remap : nullptr));
    auto view = apply_edit_json(docs, std::move(planned.ops), {.max_ops = std::numeric_limits<std::size_t>::max()});
    if (!view) return base::fail(std::move(view).error());
    return StepWriteReply{std::move(*view), planned.next, planned.skipped};
}

}  // namespace ortle::desktop
