/*
 * Serves the commands for a MIDI track's effects: listing factory presets, setting one parameter
 * and baking the MIDI effects into the notes. Listing needs no document, setting a parameter goes
 * to the document's shared effect operation, and baking runs as a project edit that answers a new
 * view.
 */
#include "commands/midi/midi_effect_commands.hpp"

#include <algorithm>
#include <utility>

#include "app/document_names.hpp"
#include "dispatch/view_answer.hpp"
#include "effects/factory_presets.hpp"
#include "ortle/base/format.hpp"
#include "ortle/document/effect_changes.hpp"
#include "ortle/document/install.hpp"
#include "ortle/document/project_edit.hpp"
#include "ortle/json/record/codec.hpp"
#include "ortle/project/effects/chain_edits.hpp"
#include "ortle/project/midi_fx/midi_playback.hpp"

namespace ortle::desktop {

namespace {

constexpr std::string_view kNothingToBake = "This MIDI track has no MIDI effects to bake.";

std::string no_midi_track(std::string_view id) { return base::fill("No MIDI track {}.", id); }

}  // namespace

std::vector<MidiEffectPresetEntry> midi_effect_presets(std::string_view kind) {
    std::vector<MidiEffectPresetEntry> entries;
    for (const FactoryPreset& preset : factory_presets(kind))
        entries.push_back(midi_effect_preset_entry(preset.name, preset.params));
    return entries;
}

base::Result<void> set_midi_effect_param(Docs& docs, const std::string& track, std::uint64_t slot,
                                         const std::string& param, float value) {
    // MidiChain names the track whose chain is meant; the checks, the undo step and the message to
    // the engine all happen in the shared operation.
    return document::set_effect_param(docs, MidiChain{track}, slot, param, value);
}

base::Result<DocumentView> bake_midi_effects(Docs& docs, const std::string& id) {
    return edit_project(docs, [&](project::Arrangement& a, const std::vector<std::string>&,
                                  const std::filesystem::path&) -> base::Result<void> {
        const auto found = std::find_if(a.midi_tracks.begin(), a.midi_tracks.end(),
                                        [&](const project::MidiTrack& t) { return t.id == id; });
        // Must come before the bake, which dereferences the iterator; an id that matches no track
        // would leave it at the end.
        if (found == a.midi_tracks.end()) return base::fail(no_midi_track(id));
        // The bake reports false when there was nothing to do. Turning that into a failure gives
        // the user a sentence instead of an edit that changed nothing.
        if (!project::bake_effects_into_clips(*found)) return base::fail(std::string(kNothingToBake));
        return {};
    });
}

void register_midi_effect_commands(CommandSet& commands) {
    using Text = std::string;
    declare(commands, {"midi_effect_presets", Sync, Family::Effects, Plain},
            make_handler([](Text kind) { return midi_effect_presets(kind); }, arg<Text>("kind")));
    // Plain because it answers no document view, yet it changes the project, so WritesProject is
    // stated separately. The slot is read through json::Usize, a codec of its own, not the default
    // one for the type.
    declare(commands, {"set_midi_effect_param", Async, Family::MidiTracks, Plain, WritesProject},
            make_handler([](Docs& docs, Text track, std::uint64_t slot, Text param,
                            float value) { return set_midi_effect_param(docs, track, slot, param, value); },
                         state<Docs>("docs"), arg<Text>("track"), arg<std::uint64_t, json::Usize>("slot"),
                         arg<Text>("param"), arg<float>("value")));
    declare(commands, {"bake_midi_effects", Async, Family::MidiTracks, View},
            make_handler([](Docs& docs, Text id) { return view_answer(bake_midi_effects(docs, id)); },
                         state<Docs>("docs"), arg<Text>("id")));
}

}  // namespace ortle::desktop
