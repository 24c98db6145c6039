// The open document's way into the audio side: each operation of DocumentAudio is one of the
// pushes to the engine.

#include "audio/audio_state.hpp"
#include "audio/effect_chains.hpp"
#include "audio/engine_queries.hpp"
#include "audio/input_plan.hpp"
#include "audio/param_pushes.hpp"
#include "audio/song_mirror.hpp"
#include "audio/sound_sources.hpp"

namespace ortle::desktop {

void Audio::load_new_song(const core::Song& song, const AutomationLists& automation, const MidiSongData& midi,
                          const SongRevisions& revisions) {
    install_song_in_engine(*this, song, automation, midi, revisions);
}

void Audio::reload_song(const core::Song& song, const AutomationLists& automation, const MidiSongData& midi,
                        const SongRevisions& revisions) {
    send_song_update(*this, song, automation, midi, revisions);
}

void Audio::store_polymeters(const std::vector<project::Polymeter>& regions) {
    // The qualifier is needed: inside the class the plain name finds this one-argument member and
    // looks no further, so the call with *this would not compile. The other forwarders that share
    // a name with their function need it too.
    desktop::store_polymeters(*this, regions);
}

void Audio::set_track_levels(const std::vector<float>& levels) { desktop::set_track_levels(*this, levels); }

std::vector<std::string> Audio::push_sound_sources(const std::vector<project::SoundSource>& sources) {
    return desktop::push_sound_sources(*this, sources);
}

std::vector<std::string> Audio::push_track_chain(const std::vector<project::EffectChain>& chains) {
    // The messages come back with the track's number counted from 1 in front, as in "Track 2: …";
    // without an engine the list is empty.
    return desktop::push_track_chain(*this, chains);
}

void Audio::push_effect_param(const ChainRef& chain, std::size_t effect, const std::string& name, float value) {
    desktop::push_effect_param(*this, chain, effect, name, value);
}

void Audio::push_effect_bypass(const ChainRef& chain, std::size_t effect, bool bypass) {
    desktop::push_effect_bypass(*this, chain, effect, bypass);
}

void Audio::push_audio_track_chain(const project::Arrangement& arrangement) {
    // The messages of this push are not returned here; they are added to the playback warnings in
    // the audio core.
    desktop::push_audio_track_chain(*this, arrangement);
}

std::vector<std::string> Audio::input_monitoring_plan(const std::vector<std::string>& setup_ids,
                                                      const std::vector<project::Routing>& routings,
                                                      const std::filesystem::path& media_folder,
                                                      const project::Arrangement& arrangement) {
    // The arrangement comes last in this method but right after the audio object in the free
    // function, so the arguments are reordered and not just passed on.
    return desktop::input_monitoring_plan(*this, arrangement, setup_ids, routings, media_folder);
}

std::optional<std::size_t> Audio::live_midi_track() {
    const std::optional<std::uint16_t> track = desktop::live_midi_track(*this);
    // The test is for presence, not for the value: track 0 comes back as 0, and only a missing
    // track gives nullopt.
    return track ? std::optional<std::size_t>(*track) : std::nullopt;
}

void Audio::set_live_midi_effects(std::optional<std::vector<LiveMidiEffect>> chain) {
    // An absent chain and an empty list stay distinct on the way through.
    desktop::set_live_midi_effects(*this, std::move(chain));
}

PracticeState Audio::track_mix_snapshot() { return desktop::track_mix_snapshot(*this); }

void Audio::restore_practice_state(const PracticeState& state) { desktop::restore_practice_state(*this, state); }

}  // namespace ortle::desktop
