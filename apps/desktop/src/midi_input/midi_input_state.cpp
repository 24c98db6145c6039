#include "midi_input/midi_input_state.hpp"

#include <utility>

#include "app/document_names.hpp"
#include "audio/audio_state.hpp"
#include "audio/engine_queries.hpp"
#include "audio/input_plan.hpp"
#include "ortle/base/try.hpp"
#include "ortle/document/docs.hpp"
#include "ortle/document/engine_forms.hpp"

namespace ortle::desktop {

namespace {

// The live MIDI effects of the live track: the chain of the MIDI track it names (past the tab
// tracks), none for a tab track, no track, an index past the MIDI tracks or an empty chain, as
// the document's push has it. "No song is open." without a song.
base::Result<std::optional<std::vector<LiveMidiEffect>>> live_track_midi_effects(Docs& docs, Audio& audio) {
    return with_open_document(docs, [&](OpenDocument& d) -> std::optional<std::vector<LiveMidiEffect>> {
        const std::optional<std::uint16_t> track = live_midi_track(audio);
        const std::size_t tabs = d.song().tracks.size();
        const auto& midi = d.project.arrangement.midi_tracks;
        if (!track || *track < tabs || *track - tabs >= midi.size()) return std::nullopt;
        std::vector<LiveMidiEffect> chain = live_midi_effects(midi[*track - tabs].midi_effects);
        if (chain.empty()) return std::nullopt;
        return chain;
    });
}

}  // namespace

MidiInput::~MidiInput() { stop_threads(); }

void MidiInput::keep_thread(base::Thread thread) {
    std::lock_guard lock(threads_mutex_);
    for (base::Thread& ended : threads_)
        if (ended.joinable()) (void)ended.join();
    threads_.clear();
    threads_.push_back(std::move(thread));
}

void MidiInput::stop_threads() {
    {
        std::lock_guard lock(mutex_);
        core_.selection.reset();
    }
    std::vector<base::Thread> threads;
    {
        std::lock_guard lock(threads_mutex_);
        threads.swap(threads_);
    }
    for (base::Thread& thread : threads)
        if (thread.joinable()) (void)thread.join();
}

MidiInputState midi_input_state_of(const MidiInputCore& core) {
    if (!core.selection) return MidiInputState{};
    const MidiInputSelection& s = *core.selection;
    constexpr auto relaxed = std::memory_order_relaxed;
    return MidiInputState{s.port, s.track ? std::optional<std::uint64_t>(*s.track) : std::nullopt,
                          s.input.flags->record.load(relaxed), s.input.flags->step_entry.load(relaxed)};
}

MidiInputState midi_input_snapshot(MidiInput& input) {
    auto lock = input.lock();
    return midi_input_state_of(input.core());
}

base::Result<MidiInputState> set_midi_input(MidiInput& input, Docs& docs, Audio& audio,
                                            const std::optional<std::string>& port,
                                            std::optional<std::uint16_t> track) {
    auto lock = input.lock();
    MidiInputCore& core = input.core();
    // Closing first: the port is free again for the new connection, and the switches the engine
    // still holds are off, so nothing more is recorded for the old selection.
    if (core.selection) {
        core.selection->input.flags->record.store(false);
        core.selection->input.flags->step_entry.store(false);
        core.selection->input.flags->record_releases.store(false);
    }
    core.selection.reset();
    set_live_midi_input(audio, nullptr);
    if (port) {
        ORTLE_TAKE(connected,
                   audio::connect_midi_input(input.ports(), *port, track ? 1 : 0, track.value_or(0)));
        set_live_midi_input(audio, std::move(connected.engine));
        MidiInputSelection selection;
        selection.track = track;
        selection.port = *port;
        selection.input = std::move(connected.desk);
        selection.connection = std::move(connected.connection);
        selection.serial = ++core.openings;
        core.selection = std::move(selection);
    }
    auto effects = live_track_midi_effects(docs, audio);
    audio.set_live_midi_effects(effects ? std::move(*effects) : std::nullopt);
    return midi_input_state_of(core);
}

}  // namespace ortle::desktop
