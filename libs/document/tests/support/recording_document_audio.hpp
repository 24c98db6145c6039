#pragma once
// A fake audio side for the open document's tests: it records every call with its arguments in
// order (as short texts, and the last value of each kind), answers with the warnings, the live
// MIDI track and the practice state a test sets, and can run a test's hook inside a call.

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ortle/document/document_audio.hpp"

namespace ortle::document::testing {

class RecordingAudio final : public DocumentAudio {
public:
    // ---- what the test sets
    void set_warnings(std::vector<std::string> sources, std::vector<std::string> chains,
                      std::vector<std::string> routing);
    void set_live_midi_track(std::optional<std::size_t> track);
    void set_practice(PracticeState state);
    // Runs inside load_new_song, after it is recorded (without the fake's lock held).
    void on_load_new_song(std::function<void()> hook);

    // ---- what was called
    // One text per call, in order: the operation's name and its arguments in brackets.
    std::vector<std::string> calls() const;
    // Only the operations' names.
    std::vector<std::string> names() const;
    void clear_calls();
    // The song of the last load_new_song or reload_song (the engine's copy), and the others.
    std::optional<core::Song> last_song() const;
    AutomationLists last_automation() const;
    MidiSongData last_midi() const;
    std::vector<project::SoundSource> last_sources() const;
    std::optional<std::vector<LiveMidiEffect>> last_live_chain() const;
    PracticeState practice() const;

    // ---- the interface
    void load_new_song(const core::Song& song, const AutomationLists& automation, const MidiSongData& midi,
                       const SongRevisions& revisions) override;
    void reload_song(const core::Song& song, const AutomationLists& automation, const MidiSongData& midi,
                     const SongRevisions& revisions) override;
    void store_polymeters(const std::vector<project::Polymeter>& regions) override;
    void set_track_levels(const std::vector<float>& levels) override;
    std::vector<std::string> push_sound_sources(const std::vector<project::SoundSource>& sources) override;
    std::vector<std::string> push_track_chain(const std::vector<project::EffectChain>& chains) override;
    // Recorded with the chain as "tab t-1", "audio a-1", "midi m-1", "bus b-1" or "master".
    void push_effect_param(const ChainRef& chain, std::size_t effect, const std::string& name, float value) override;
    void push_effect_bypass(const ChainRef& chain, std::size_t effect, bool bypass) override;
    void push_audio_track_chain(const project::Arrangement& arrangement) override;
    std::vector<std::string> input_monitoring_plan(const std::vector<std::string>& setup_ids,
                                                   const std::vector<project::Routing>& routings,
                                                   const std::filesystem::path& media_folder,
                                                   const project::Arrangement& arrangement) override;
    void push_session_state(const core::Song& song, const project::Project& project,
                            const std::filesystem::path& media_folder) override;
    std::optional<std::size_t> live_midi_track() override;
    void set_live_midi_effects(std::optional<std::vector<LiveMidiEffect>> chain) override;
    PracticeState track_mix_snapshot() override;
    void restore_practice_state(const PracticeState& state) override;

private:
    void record(std::string call);
    void song_call(const char* name, const core::Song& song, const AutomationLists& automation,
                   const MidiSongData& midi);

    mutable std::mutex mutex_;
    std::vector<std::string> calls_;
    std::vector<std::string> source_warnings_;
    std::vector<std::string> chain_warnings_;
    std::vector<std::string> routing_warnings_;
    std::optional<std::size_t> live_track_;
    std::function<void()> load_hook_;
    std::optional<core::Song> song_;
    AutomationLists automation_;
    MidiSongData midi_;
    std::vector<project::SoundSource> sources_;
    std::optional<std::vector<LiveMidiEffect>> live_chain_;
    PracticeState practice_;
};

}  // namespace ortle::document::testing
