// Rendering thread: no lock; no allocation except growing a list past its reserved room.
#include "ortle/audio/engine/apply_command.hpp"

#include <algorithm>
#include <type_traits>
#include <utility>

#include "ortle/audio/dsp/effect.hpp"
#include "ortle/audio/player/chain_calls.hpp"

namespace ortle::audio {
namespace {

struct Applier {
    RenderState& state;
    SourceRack& rack;

    // ---- tablature slots ----
    void operator()(cmd::SetSource& c) {
        state.sources_changed = true;
        rack.rack_set_source(c.slot, c.source);
    }
    void operator()(cmd::SetTrackChain& c) {
        state.sources_changed = true;
        rack.rack_set_chain(c.slot, c.chain);
    }
    void operator()(cmd::SetTrackEffectParam& c) { rack.rack_set_param(c.slot, c.effect, c.name, c.value); }
    void operator()(cmd::SetTrackEffectBypass& c) { rack.rack_set_bypass(c.slot, c.effect, c.bypassed); }

    // ---- audio tracks ----
    EffectChain* audio_chain(std::uint64_t track) const {
        return track < state.audio_chains.size() ? state.audio_chains[track].get() : nullptr;
    }
    void reselect_rigs(std::uint64_t track) {
        if (track < state.rig_switchers.size()) state.rig_switchers[track].selection = RigSwitcher::Selection::Reselect;
    }
    void operator()(cmd::SetAudioChain& c) {
        if (c.track >= kAudioTracks) return;
        state.sources_changed = true;
        const auto track = static_cast<std::size_t>(c.track);
        if (state.audio_chains.size() < track + 1) state.audio_chains.resize(track + 1);
        swap(state.audio_chains[track], c.chain);
        reselect_rigs(c.track);
    }
    void operator()(cmd::SetAudioEffectParam& c) {
        if (EffectChain* chain = audio_chain(c.track); chain != nullptr && c.effect < chain_effect_count(*chain)) {
            chain_effect(*chain, c.effect).set_param(c.name, c.value);
        }
    }
    void operator()(cmd::SetAudioEffectBypass& c) {
        if (EffectChain* chain = audio_chain(c.track)) chain_set_bypass(*chain, c.effect, c.bypassed);
    }
    void operator()(cmd::TouchAudioEffectParam& c) {
        AudioTouchList& list = state.audio_touches;
        std::size_t found = list.count;
        for (std::size_t i = 0; i < list.count; ++i) {
            const AudioTouch& t = list.entries[i];
            if (t.track == c.track && t.effect == c.effect && t.name == c.name) found = i;
        }
        if (!c.touching && found < list.count) {
            // The last entry takes the freed place; the ended entry's name goes back in the command.
            std::swap(list.entries[found], list.entries[list.count - 1]);
            std::swap(list.entries[list.count - 1].name, c.name);
            --list.count;
        } else if (c.touching && found == list.count && list.count < list.entries.size()) {
            AudioTouch& entry = list.entries[list.count++];
            entry.track = c.track;
            entry.effect = c.effect;
            std::swap(entry.name, c.name);
        }
    }
    void operator()(cmd::SetAudioRigs& c) {
        if (c.track >= kAudioTracks || !c.rigs) return;
        const auto track = static_cast<std::size_t>(c.track);
        if (state.rig_switchers.size() < track + 1) state.rig_switchers.resize(track + 1);
        rig_set_rigs(state.rig_switchers[track], *c.rigs, 0);
    }
    void operator()(cmd::SetAudioRigSections& c) {
        if (c.track < state.rig_switchers.size()) {
            rig_set_sections(state.rig_switchers[static_cast<std::size_t>(c.track)], c.default_entry, c.sections);
        }
    }

    // ---- the master ----
    void operator()(cmd::SetMasterChain& c) {
        state.sources_changed = true;
        swap(state.master_chain, c.chain);
        state.master_chain_changed = true;
    }
    void operator()(cmd::SetMasterEffectParam& c) {
        if (state.master_chain && c.effect < chain_effect_count(*state.master_chain)) {
            chain_effect(*state.master_chain, c.effect).set_param(c.name, c.value);
        }
    }

    // ---- owned players and links ----
    void operator()(cmd::SetMidiInput& c) { swap(state.midi_input, c.input); }
    void operator()(cmd::SetLiveMidiEffects& c) {
        rack.rack_notes_off(false);
        swap(state.live_player, c.player);
    }
    void operator()(cmd::SetPlayAlong& c) { swap(state.play_along, c.link); }
    void operator()(cmd::SetLink& c) {
        swap(state.link, c.session);
        state.synced_start.state = SyncedStart::State::None;
        state.link_start = false;
    }

    // Commands whose state belongs to parts of the engine not wired here yet change nothing.
    template <class Other>
    void operator()(Other&) {}
};

}  // namespace

void apply_engine_command(RenderState& state, EngineCommand& command, SourceRack& rack) {
    std::visit(Applier{state, rack}, command.payload);
}

}  // namespace ortle::audio
