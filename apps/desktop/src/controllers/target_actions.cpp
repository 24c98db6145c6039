/*
 * Carries out controller presses and levels on the transport, the open document and the audio
 * engine. An action without a value is a press, one with a value is a level, and
 * `apply_controller_action` picks the operation from that and the target kind. The document
 * operations run inside `controller_change`: they look up the track by id, change the value where
 * that track kind keeps it, and pass the result to the Audio state. A device knob is first turned
 * into an ordinary effect parameter and then takes the same path.
 */
#include "controllers/target_actions.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "audio/controller_actions.hpp"
#include "controllers/controllers_state.hpp"
#include "ortle/base/format.hpp"
#include "ortle/base/numbers.hpp"
#include "ortle/base/try.hpp"
#include "ortle/core/edit/apply.hpp"
#include "ortle/project/mixing/buses.hpp"
#include "ortle/project/upkeep/upkeep.hpp"

namespace ortle::desktop {

namespace {

constexpr std::string_view kPanForAudio = "Pan from a controller is for audio tracks.";
constexpr std::string_view kKnobsForTabAndMidi = "Effect knobs from a controller are for tab and MIDI tracks.";
constexpr std::string_view kEffectNotOnTrack = "That effect isn't on the track.";
constexpr std::string_view kUnknownEffect = "Unknown effect.";
constexpr std::string_view kNoSuchSetting = "No such setting.";
constexpr std::string_view kNotTabOrMidi = "Not a tab or MIDI track.";

base::Unexpected<std::string> no_track(std::string_view track) { return base::fail(core::no_track_sentence(track)); }

// Where a track id is found: tab tracks (by set-up id) first, then audio tracks, then MIDI tracks.
struct Found {
    // `position` indexes a different list for each kind, and with `None` it is 0 without naming
    // any track, so check the kind first.
    enum class Kind { None, Tab, Audio, Midi } kind = Kind::None;
    std::size_t position = 0;
};

// The first match wins, so an id shared by a tab track and a MIDI track resolves to the tab track.
// With `with_audio` false, an audio track's id gives `None`, which is how the effect operations
// turn audio tracks away.
Found find_track(const OpenDocument& d, std::string_view id, bool with_audio = true) {
    const std::vector<std::string> setups = project::track_setup_ids(d.project);
    for (std::size_t i = 0; i < setups.size(); ++i)
        if (setups[i] == id) return {Found::Kind::Tab, i};
    const project::Arrangement& a = d.project.arrangement;
    if (with_audio)
        for (std::size_t j = 0; j < a.audio_tracks.size(); ++j)
            if (a.audio_tracks[j].id == id) return {Found::Kind::Audio, j};
    for (std::size_t k = 0; k < a.midi_tracks.size(); ++k)
        if (a.midi_tracks[k].id == id) return {Found::Kind::Midi, k};
    return {};
}

// Maps a level of 0 to 1 onto the MIDI range: 0 gives 0 and 1 gives 127.
std::uint8_t midi_volume(float value) { return base::round_to<std::uint8_t>(127.0f * value); }

// The mix entry of tab track i: the Audio state's, or a new one with the song track's volume
// (100 when the song has no such track).
MixEntry tab_entry(const OpenDocument& d, Audio& audio, std::size_t i) {
    // Works on a snapshot, so changing the returned entry has no effect until the caller sends it
    // with `set_track_mixes`. Starting from the existing entry keeps the fields the caller does
    // not touch.
    const PracticeState practice = audio.track_mix_snapshot();
    for (const MixEntry& entry : practice.mixes)
        if (entry.track == i) return entry;
    MixEntry entry;
    entry.track = base::saturate_cast<std::uint16_t>(i);
    entry.volume = i < d.song().tracks.size() ? d.song().tracks[i].volume : 100;
    return entry;
}

// Every MIDI track's entry, index = song track count + position, sent in one call.
void send_midi_entries(const OpenDocument& d, Audio& audio) {
    std::vector<MixEntry> entries;
    // MIDI tracks are numbered after the song's tracks: with 3 song tracks, the second MIDI track
    // (k = 1) gets index 4.
    const std::size_t base = d.song().tracks.size();
    const auto& tracks = d.project.arrangement.midi_tracks;
    for (std::size_t k = 0; k < tracks.size(); ++k) {
        MixEntry entry;
        entry.track = base::saturate_cast<std::uint16_t>(base + k);
        entry.mute = tracks[k].mix.mute;
        entry.solo = tracks[k].mix.solo;
        // A track with no stored volume is sent as 100, and a stored one above 127 is capped, so
        // 200 goes out as 127. The document's own value is left alone.
        entry.volume = tracks[k].mix.volume ? std::min<std::uint8_t>(*tracks[k].mix.volume, 127) : 100;
        entries.push_back(entry);
    }
    set_track_mixes(audio, entries);
}

// The common frame: Docs with the stamp guard; on success the document counts as unsaved.
template <class Body>
auto controller_change(Docs& docs, Body&& body) {
    // A failed result leaves `touched` and the revisions as they were, so a body must finish its
    // lookups and checks before it writes anything.
    return with_open_document(docs, [&](OpenDocument& d) {
        auto result = body(d);
        // The mixes and chains changed in place, outside the history: the revisions say so.
        if (result) {
            d.touched = true;
            bump_parts(d);
        }
        return result;
    });
}

// The effect chain of a tab or MIDI track of the id, with the reference that names it.
struct Chain {
    project::EffectChain* effects = nullptr;
    ChainRef ref;
};

// The returned pointer reaches into the document, so use it only inside the `with_open_document`
// callback that supplied `d`.
std::optional<Chain> chain_of(OpenDocument& d, std::string_view track) {
    const Found found = find_track(d, track, false);
    // The position comes from the list of set-up ids, so it is checked against the project's own
    // tracks before indexing. A position beyond them yields no chain.
    if (found.kind == Found::Kind::Tab && found.position < d.project.tracks.size()) {
        project::TrackSetup& setup = d.project.tracks[found.position];
        return Chain{&setup.effects, TabChain{setup.id}};
    }
    if (found.kind == Found::Kind::Midi) {
        project::MidiTrack& midi = d.project.arrangement.midi_tracks[found.position];
        return Chain{&midi.effects, MidiChain{midi.id}};
    }
    return std::nullopt;
}

// The result points into the caller's vector and is valid only as long as that vector lives
// unchanged.
const EffectInfo* catalogue_kind(const std::vector<EffectInfo>& catalogue, std::string_view kind) {
    const auto it = std::find_if(catalogue.begin(), catalogue.end(), [&](const EffectInfo& e) { return e.kind == kind; });
    return it == catalogue.end() ? nullptr : &*it;
}

}  // namespace

float controller_gain_db(float value) {
    // Written as a negated comparison so that NaN also lands on −60 instead of passing through the
    // logarithm.
    if (!(value > 0.001f)) return -60.0f;
    // A value of 1 gives +6 dB, 0.5 about −6 dB and 0.1 gives −34 dB. The lower clamp takes hold
    // at about 0.022, well above the 0.001 cut-off, so the curve has no jump there.
    return std::clamp(40.0f * std::log10(value) + 6.0f, -60.0f, 6.0f);
}

base::Result<void> toggle_track_mute_solo(Docs& docs, Audio& audio, std::string_view track, bool solo) {
    return controller_change(docs, [&](OpenDocument& d) -> base::Result<void> {
        const Found found = find_track(d, track);
        switch (found.kind) {
            case Found::Kind::Tab: {
                // A tab track's mute and solo live in the Audio state, so the flip is made on a
                // copied entry and sent back. For audio and MIDI tracks the document's own mix is
                // flipped.
                MixEntry entry = tab_entry(d, audio, found.position);
                (solo ? entry.solo : entry.mute) = !(solo ? entry.solo : entry.mute);
                set_track_mixes(audio, std::span(&entry, 1));
                return {};
            }
            case Found::Kind::Audio: {
                project::AudioMix& mix = d.project.arrangement.audio_tracks[found.position].mix;
                (solo ? mix.solo : mix.mute) = !(solo ? mix.solo : mix.mute);
                // Gain and pan are passed empty because only the switches change. Both switches
                // are sent, although only one was flipped.
                apply_controller_change(audio, found.position, std::nullopt, std::nullopt, mix.mute, mix.solo);
                return {};
            }
            case Found::Kind::Midi: {
                project::Mix& mix = d.project.arrangement.midi_tracks[found.position].mix;
                (solo ? mix.solo : mix.mute) = !(solo ? mix.solo : mix.mute);
                // The flip is already in the document, and the helper builds its entries from
                // there, so this call must come after it.
                send_midi_entries(d, audio);
                return {};
            }
            case Found::Kind::None: break;
        }
        return no_track(track);
    });
}

// The three kinds keep volume on different scales: tab and MIDI tracks use 0 to 127, an audio
// track uses decibels.
base::Result<void> set_track_volume_from_controller(Docs& docs, Audio& audio, std::string_view track, float value) {
    return controller_change(docs, [&](OpenDocument& d) -> base::Result<void> {
        const Found found = find_track(d, track);
        switch (found.kind) {
            case Found::Kind::Tab: {
                MixEntry entry = tab_entry(d, audio, found.position);
                entry.volume = midi_volume(value);
                set_track_mixes(audio, std::span(&entry, 1));
                return {};
            }
            case Found::Kind::Audio: {
                project::AudioTrack& t = d.project.arrangement.audio_tracks[found.position];
                t.mix.gain_db = controller_gain_db(value);
                // The document stores only the track's own gain; the group's gain is added just
                // for the engine. Storing the sum would count the group again at the next change.
                const float group = project::group_gain_of(d.project.arrangement.groups, t.id);
                // Converts decibels to a linear factor: a track at +6 dB in a group at −6 dB sums
                // to 0 dB, which gives a gain of 1.
                const float gain = std::pow(10.0f, (t.mix.gain_db + group) / 20.0f);
                apply_controller_change(audio, found.position, gain, std::nullopt, std::nullopt, std::nullopt);
                return {};
            }
            case Found::Kind::Midi: {
                d.project.arrangement.midi_tracks[found.position].mix.volume = midi_volume(value);
                send_midi_entries(d, audio);
                return {};
            }
            case Found::Kind::None: break;
        }
        return no_track(track);
    });
}

base::Result<void> set_track_pan_from_controller(Docs& docs, Audio& audio, std::string_view track, float value) {
    return controller_change(docs, [&](OpenDocument& d) -> base::Result<void> {
        auto& tracks = d.project.arrangement.audio_tracks;
        // Only audio tracks are searched, so a tab or MIDI track and an unknown id all get the
        // same sentence.
        const auto it = std::find_if(tracks.begin(), tracks.end(), [&](const auto& t) { return t.id == track; });
        if (it == tracks.end())
            return base::fail(std::string(kPanForAudio));
        // Spreads 0 to 1 over −1 to 1: 0 is −1, 0.5 is the centre at 0, and 1 is 1.
        const float pan = 2.0f * value - 1.0f;
        it->mix.pan = pan;
        apply_controller_change(audio, static_cast<std::size_t>(it - tracks.begin()), std::nullopt, pan, std::nullopt,
                                std::nullopt);
        return {};
    });
}

base::Result<void> set_effect_param_from_controller(Docs& docs, Audio& audio, std::string_view track,
                                                    std::string_view effect, std::string_view param, float value) {
    // A local copy taken before the document is entered; the `info` and `spec` found below point
    // into it.
    const std::vector<EffectInfo> catalogue = docs.engine().catalogue();
    return controller_change(docs, [&](OpenDocument& d) -> base::Result<void> {
        const std::optional<Chain> chain = chain_of(d, track);
        if (!chain) return base::fail(std::string(kKnobsForTabAndMidi));
        auto& effects = *chain->effects;
        const auto it = std::find_if(effects.begin(), effects.end(), [&](const auto& e) { return e.id == effect; });
        if (it == effects.end()) return base::fail(std::string(kEffectNotOnTrack));
        float number = value;
        // A plugin's parameter takes the level as it is, and its id is not checked against the
        // catalogue. Any other kind must have a catalogue entry that lists the parameter.
        if (it->kind != "plugin") {
            const EffectInfo* info = catalogue_kind(catalogue, it->kind);
            if (info == nullptr) return base::fail(std::string(kUnknownEffect));
            const auto spec = std::find_if(info->params.begin(), info->params.end(),
                                           [&](const ParamSpec& p) { return p.id == param; });
            if (spec == info->params.end()) return base::fail(std::string(kNoSuchSetting));
            // Scales the level linearly over the parameter's range: with a minimum of −12 and a
            // maximum of 12, a level of 0.25 gives −6.
            number = spec->min + (spec->max - spec->min) * value;
        }
        it->params[std::string(param)] = number;
        // The engine is addressed by the chain reference and the effect's place in that chain, not
        // by its id. It gets the same scaled number as the document.
        audio.push_effect_param(chain->ref, static_cast<std::size_t>(it - effects.begin()), std::string(param),
                                number);
        return {};
    });
}

base::Result<std::optional<std::string>> focused_effect_kind(Docs& docs, std::string_view track,
                                                             std::string_view effect) {
    // Goes through `with_open_document` directly, not `controller_change`, so that a mere lookup
    // does not mark the document as unsaved.
    return with_open_document(docs, [&](OpenDocument& d) -> base::Result<std::optional<std::string>> {
        const std::optional<Chain> chain = chain_of(d, track);
        if (!chain) return base::fail(std::string(kNotTabOrMidi));
        for (const project::EffectSpec& e : *chain->effects)
            if (e.id == effect) return std::optional<std::string>(e.kind);
        // An absent effect is an empty success, which lets a device knob do nothing when the
        // focused effect has gone from the track.
        return std::optional<std::string>();
    });
}

base::Result<void> apply_controller_action(App& app, const ControllerAction& action) {
    Audio* audio = app.states().find<Audio>();
    Docs* docs = app.states().find<Docs>();
    // Without either state there is nothing to act on, and the action counts as applied.
    if (audio == nullptr || docs == nullptr) return {};
    const Target& target = action.target;
    // The value decides before the target does: a press on a level target, or a level on a press
    // target, falls to a `default` and succeeds without effect.
    if (!action.value) {
        switch (target_kind(target)) {
            case TargetKind::PlayStop: toggle_play_stop(*audio); return {};
            case TargetKind::Play: play_if_stopped(*audio); return {};
            case TargetKind::Stop: stop_from_controller(*audio); return {};
            case TargetKind::ToStart: return_to_start(*audio); return {};
            case TargetKind::Metronome: (void)toggle_metronome(*audio); return {};
            case TargetKind::Mute: return toggle_track_mute_solo(*docs, *audio, std::get<MuteTarget>(target).track, false);
            case TargetKind::Solo: return toggle_track_mute_solo(*docs, *audio, std::get<SoloTarget>(target).track, true);
            default: return {};
        }
    }
    const float value = *action.value;
    switch (target_kind(target)) {
        case TargetKind::Volume:
            return set_track_volume_from_controller(*docs, *audio, std::get<VolumeTarget>(target).track, value);
        case TargetKind::Pan: return set_track_pan_from_controller(*docs, *audio, std::get<PanTarget>(target).track, value);
        case TargetKind::EffectParam: {
            const auto& p = std::get<EffectParamTarget>(target);
            return set_effect_param_from_controller(*docs, *audio, p.track, p.effect, p.param, value);
        }
        case TargetKind::DeviceKnob: {
            const std::uint8_t knob = std::get<DeviceKnobTarget>(target).knob;
            FocusedDevice* focused = app.states().find<FocusedDevice>();
            if (focused == nullptr) return {};
            const auto device = focused_device(*focused);  // its lock is released here
            if (!device) return {};
            ORTLE_TAKE(kind, focused_effect_kind(*docs, device->first, device->second));
            // Knobs count from 1, so 0 addresses nothing. Plugins are left out here because knobs
            // pick parameters by catalogue position; a plugin parameter can still be reached by an
            // `EffectParamTarget` that names it.
            if (!kind || knob == 0 || *kind == "plugin") return {};
            const std::vector<EffectInfo> catalogue = docs->engine().catalogue();
            const EffectInfo* info = catalogue_kind(catalogue, *kind);
            // Knobs beyond the effect's last parameter do nothing: with 4 parameters, knob 4 picks
            // index 3 and knob 5 stops here.
            if (info == nullptr || info->params.size() < knob) return {};
            // Recurses one level only, since the new target is an effect parameter. That call
            // enters the document anew and repeats the track and effect lookups, so a device
            // removed since the kind was read gives an ordinary failure.
            return apply_controller_action(
                app, ControllerAction{EffectParamTarget{device->first, device->second, info->params[knob - 1u].id},
                                      value});
        }
        default: return {};
    }
}

}  // namespace ortle::desktop
