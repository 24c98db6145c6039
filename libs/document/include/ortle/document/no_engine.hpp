#pragma once
// The audio side and the plug-in slots while the program has no audio engine: nothing plays and
// no plug-in runs, but what a document hands over is kept and given back, so that documents
// open, edit and save with nothing lost.

#include <mutex>

#include "ortle/document/document_audio.hpp"
#include "ortle/document/plugin_slots.hpp"

namespace ortle::document {

// Keeps the practice state (settings and mixer entries) it is given and reports it back; every
// other operation sends nothing and finds nothing to warn about.
class NoEngineAudio final : public DocumentAudio {
public:
    void load_new_song(const core::Song&, const AutomationLists&, const MidiSongData&, const SongRevisions&) override {}
    void reload_song(const core::Song&, const AutomationLists&, const MidiSongData&, const SongRevisions&) override {}
    void store_polymeters(const std::vector<project::Polymeter>&) override {}
    void set_track_levels(const std::vector<float>&) override {}
    std::vector<std::string> push_sound_sources(const std::vector<project::SoundSource>&) override { return {}; }
    std::vector<std::string> push_track_chain(const std::vector<project::EffectChain>&) override { return {}; }
    void push_effect_param(const ChainRef&, std::size_t, const std::string&, float) override {}
    void push_effect_bypass(const ChainRef&, std::size_t, bool) override {}
    void push_audio_track_chain(const project::Arrangement&) override {}
    std::vector<std::string> input_monitoring_plan(const std::vector<std::string>&, const std::vector<project::Routing>&,
                                                   const std::filesystem::path&, const project::Arrangement&) override {
        return {};
    }
    void push_session_state(const core::Song&, const project::Project&, const std::filesystem::path&) override {}
    std::optional<std::size_t> live_midi_track() override { return std::nullopt; }
    void set_live_midi_effects(std::optional<std::vector<LiveMidiEffect>>) override {}

    PracticeState track_mix_snapshot() override;
    void restore_practice_state(const PracticeState& state) override;

private:
    std::mutex mutex_;
    PracticeState practice_;
};

// No plug-in runs: the saved states a document hands over are kept and reported as the slots'
// states (a plug-in that never started still has the state it was given), settings remembered
// for a slot join them, and putting a state into a slot or asking a slot for its settings is
// refused. The scanned and shipped plug-ins it is given are kept for the slots to come.
class NoEnginePluginSlots final : public PluginSlots {
public:
    bool update_plugin_refs(project::Project&) override { return false; }
    void hand_over_saved_states(const project::PluginStates& states) override;
    void release_unused_slots(const std::set<std::string>&) override {}
    base::Result<void> set_plugin_state(std::string_view key, std::span<const std::uint8_t> state) override;
    project::PluginStates plugin_states() override;
    base::Result<std::vector<std::uint8_t>> plugin_state(std::string_view key) override;
    void remember_plugin_state(std::string_view key, std::vector<std::uint8_t> state) override;
    void set_known_plugins(std::vector<KnownPlugin> plugins) override;
    void set_shipped_plugins(std::vector<ShippedPluginEntry> plugins) override;
    // What the scan and the start-up handed over, kept as they were given.
    std::vector<KnownPlugin> known_plugins();
    std::vector<ShippedPluginEntry> shipped_plugins();

private:
    std::mutex mutex_;
    project::PluginStates saved_;
    std::vector<KnownPlugin> known_;
    std::vector<ShippedPluginEntry> shipped_;
};

}  // namespace ortle::document
