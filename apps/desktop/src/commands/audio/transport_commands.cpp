/*
 * Drives playback: start and stop, transport settings, track mixes, input levels and single-note
 * previews. The audio core, behind one lock, keeps the settings, the mixes and the track list of
 * the last play request. Commands that change these store them first and then send the engine a
 * message, so settings and mixes can be changed before an engine exists. Start and loop positions
 * arrive in a unit 240 times larger than the one stored and sent, and are converted on the way in
 * and out.
 */
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "app/document_names.hpp"
#include "commands/audio/audio_commands.hpp"
#include "dispatch/handler.hpp"
#include "ortle/audio/record/take_recording.hpp"
#include "ortle/base/debug.hpp"
#include "ortle/base/try.hpp"
#include "ortle/document/docs.hpp"
#include "ortle/project/payloads/practice_payloads.hpp"
#include "ortle/project/payloads/track_patches.hpp"

namespace ortle::desktop {
namespace {

// The reply of transport_settings.
struct TransportReply {
    double speed = 1.0;
    // Empty when looping is off; otherwise in the caller's unit, not the stored one.
    std::optional<project::LoopRange> loop;
    bool metronome = false;
    std::uint8_t metronome_volume = 96;
    bool metronome_accent = true;
    std::string metronome_sound;
    std::uint32_t count_in_bars = 0;
    bool ignore_repeats = false;
    std::string stretch;
};

inline auto describe_json(json::Tag<TransportReply>) {
    using T = TransportReply;
    return json::record<T>("TransportReply", json::field("speed", &T::speed), json::field("loop", &T::loop),
                           json::field("metronome", &T::metronome),
                           json::field("metronomeVolume", &T::metronome_volume),
                           json::field("metronomeAccent", &T::metronome_accent),
                           json::field("metronomeSound", &T::metronome_sound),
                           json::field("countInBars", &T::count_in_bars),
                           json::field("ignoreRepeats", &T::ignore_repeats), json::field("stretch", &T::stretch));
}

// The index of a name is the code kept in the settings, so reordering the names changes what
// stored codes mean. The lookup loops and the limits in reply_of count on exactly three entries in
// both tables.
constexpr const char* kSoundNames[] = {"beep", "sideStick", "woodblock"};
constexpr const char* kStretchNames[] = {"fast", "balanced", "best"};

// The match is exact and case-sensitive: "sideStick" gives 1, "sidestick" gives nothing and is
// refused by transport_settings.
std::optional<std::uint8_t> sound_code(const std::string& name) {
    for (std::uint8_t i = 0; i < 3; ++i)
        if (name == kSoundNames[i]) return i;
    return std::nullopt;
}

std::optional<std::uint8_t> stretch_code(const std::string& name) {
    // A second name for code 1. A patch that sets "good" is therefore answered with "balanced".
    if (name == "good") return 1;
    for (std::uint8_t i = 0; i < 3; ++i)
        if (name == kStretchNames[i]) return i;
    return std::nullopt;
}

TransportReply reply_of(const TransportSettings& t) {
    TransportReply r;
    r.speed = t.speed;
    // Undoes the conversion made when the loop was stored: 960 to 1920 is reported as 4.0 to 8.0.
    if (t.loop) r.loop = project::LoopRange{t.loop->first / 240.0, t.loop->second / 240.0};
    r.metronome = t.metronome;
    r.metronome_volume = t.metronome_volume;
    r.metronome_accent = t.metronome_accent;
    // Limiting the code keeps the index inside the table: a code of 7 would read as "woodblock"
    // rather than past the end.
    r.metronome_sound = kSoundNames[std::min<std::uint8_t>(t.metronome_sound, 2)];
    r.count_in_bars = t.count_in_bars;
    r.ignore_repeats = t.ignore_repeats;
    r.stretch = kStretchNames[std::min<std::uint8_t>(t.stretch, 2)];
    return r;
}

base::Result<void> transport_play(Audio& audio, double from_space, std::optional<std::vector<std::uint16_t>> tracks) {
    auto core = audio.core.lock();
    // Copied, because the list itself is moved into the Play message below. A request without a
    // list replaces an earlier list with none.
    core->play_tracks = tracks;
    // A start before the song or one that is not a number starts at the beginning.
    const double start = from_space > 0.0 ? from_space * 240.0 : 0.0;
    return send_to_engine(*core, audio::cmd::Play{start, std::move(tracks)});
}

// The whole patch is checked before anything changes, so a refused patch changes nothing.
base::Result<TransportReply> transport_settings(Audio& audio, const project::SettingsPatch& patch) {
    std::optional<std::uint8_t> sound;
    if (patch.metronome_sound) {
        sound = sound_code(*patch.metronome_sound);
        if (!sound)
            return base::fail("Unknown metronome sound " + base::debug_str(*patch.metronome_sound) +
                              " (beep, sideStick or woodblock).");
    }
    std::optional<std::uint8_t> stretch;
    if (patch.stretch) {
        stretch = stretch_code(*patch.stretch);
        if (!stretch)
            return base::fail("Unknown slow-down quality " + base::debug_str(*patch.stretch) +
                              " (fast, balanced or best).");
    }
    auto core = audio.core.lock();
    TransportSettings& t = core->transport;
    // Numbers outside a range are limited rather than refused, unlike unknown names: a speed of
    // 3.0 is stored as 2.0.
    if (patch.speed) t.speed = std::clamp(*patch.speed, 0.25, 2.0);
    // The loop has three cases: null turns it off, a range replaces it, and a patch that leaves it
    // out keeps the current one.
    if (patch.loop.is_null()) {
        t.loop.reset();
    } else if (patch.loop.is_set()) {
        // For example, -2 to 4 is stored as 0 to 960, while -3 to -1 becomes 0 to -1, which is
        // empty.
        const double start = std::max(patch.loop.value().start, 0.0);
        const double end = patch.loop.value().end;
        // A range that is empty once its start is kept at the song's start turns the loop off.
        if (start < end) t.loop = std::pair(start * 240.0, end * 240.0);
        else t.loop.reset();
    }
    if (patch.metronome) t.metronome = *patch.metronome;
    if (patch.metronome_volume) t.metronome_volume = std::min<std::uint8_t>(*patch.metronome_volume, 127);
    if (patch.metronome_accent) t.metronome_accent = *patch.metronome_accent;
    if (sound) t.metronome_sound = *sound;
    if (patch.count_in_bars) t.count_in_bars = std::min<std::uint32_t>(*patch.count_in_bars, 8);
    if (patch.ignore_repeats) t.ignore_repeats = *patch.ignore_repeats;
    if (stretch) t.stretch = *stretch;
    // The message is built from the complete settings, not just the patched fields. Without an
    // engine, storing them is enough.
    if (core->engine) {
        ORTLE_TRY(send_to_engine(*core, transport_command(t)));
    }
    // Built from the stored settings, so the caller sees the limited values and the fields it did
    // not patch.
    return reply_of(t);
}

base::Result<void> transport_track_mix(Docs& docs, Audio& audio, const project::MixArgs& mix) {
    touch_document(docs);
    auto core = audio.core.lock();
    // A mix without a pan keeps the track's earlier one. It has to be looked up before the old
    // entry is erased below; if there is none, the pan stays absent in the entry and in the
    // message.
    std::optional<std::uint8_t> pan;
    if (mix.pan) {
        pan = std::min<std::uint8_t>(*mix.pan, 127);
    } else {
        for (const auto& m : core->track_mixes)
            if (m.track == mix.track) pan = m.pan;
    }
    // Erasing before adding leaves one entry for the track, however often its mix is set.
    std::erase_if(core->track_mixes, [&](const MixEntry& m) { return m.track == mix.track; });
    const MixEntry entry{mix.track, mix.mute, mix.solo, std::min<std::uint8_t>(mix.volume, 127), pan};
    core->track_mixes.push_back(entry);
    if (core->engine) return send_to_engine(*core, audio::cmd::SetTrackMix{entry.track, entry.mute, entry.solo,
                                                                           entry.volume, entry.pan});
    return {};
}

std::vector<float> input_levels(Audio& audio) {
    // The engine pointer is copied under the lock and the levels are read after its release, so
    // reading them does not hold up other commands. The shared pointer keeps the engine alive even
    // if the core drops it meanwhile.
    std::shared_ptr<audio::Engine> engine;
    {
        auto core = audio.core.lock();
        engine = core->engine;
    }
    if (!engine) return {};
    return audio::engine_input_levels(*engine);
}

base::Result<void> preview_note(Audio& audio, std::uint16_t track, std::uint64_t string, std::uint8_t fret) {
    auto core = audio.core.lock();
    // The track is tested first, so the string count is only read from a list that exists.
    if (track >= core->open_strings.size() || string >= core->open_strings[track].size())
        return base::fail("No such track or string.");
    // Added as int so that the sum cannot wrap in a byte, then limited: an open string at 64 with
    // fret 3 gives 67, and 120 with fret 20 gives 127 rather than 140.
    const int pitch = std::clamp(static_cast<int>(core->open_strings[track][string]) + fret, 0, 127);
    return send_to_engine(*core, audio::cmd::PreviewNote{static_cast<std::uint8_t>(pitch),
                                                         static_cast<std::uint8_t>(string & 0xFF), track});
}

}  // namespace

// Each handler's parameters are filled by position from the bindings listed after it, so the two
// lists must change together. The quoted keys are what callers send and need not match the
// parameter names.
void register_transport_commands(CommandSet& commands) {
    declare(commands, {"transport_play", Sync, Family::AudioControl, Plain},
            make_handler(
                [](Audio& audio, double from_space, std::optional<std::vector<std::uint16_t>> tracks) {
                    return transport_play(audio, from_space, std::move(tracks));
                },
                state<Audio>("audio"), arg<double>("fromSpace"), opt<std::vector<std::uint16_t>>("tracks")));
    declare(commands, {"transport_stop", Sync, Family::AudioControl, Plain},
            make_handler(
                [](Audio& audio) {
                    auto core = audio.core.lock();
                    return send_to_engine(*core, audio::cmd::Stop{});
                },
                state<Audio>("audio")));
    declare(commands, {"transport_settings", Sync, Family::AudioControl, Plain},
            make_handler(
                [](Audio& audio, project::SettingsPatch patch) { return transport_settings(audio, patch); },
                state<Audio>("audio"), arg<project::SettingsPatch>("settings")));
    declare(commands, {"transport_track_mix", Sync, Family::AudioControl, Plain},
            make_handler([](Docs& docs, Audio& audio,
                            project::MixArgs mix) { return transport_track_mix(docs, audio, mix); },
                         state<Docs>("docs"), state<Audio>("audio"), arg<project::MixArgs>("mix")));
    declare(commands, {"input_levels", Sync, Family::AudioControl, Plain},
            make_handler([](Audio& audio) { return input_levels(audio); }, state<Audio>("audio")));
    declare(commands, {"preview_note", Sync, Family::AudioControl, Plain},
            make_handler([](Audio& audio, std::uint16_t track, std::uint64_t string,
                            std::uint8_t fret) { return preview_note(audio, track, string, fret); },
                         state<Audio>("audio"), arg<std::uint16_t>("track"), arg<std::uint64_t>("string"),
                         arg<std::uint8_t>("fret")));
}

}  // namespace ortle::desktop
