#include "audio/song_mirror.hpp"

#include <algorithm>
#include <limits>
#include <utility>

#include "audio/transport_snapshot.hpp"
#include "ortle/core/song/queries.hpp"
#include "ortle/project/songfiles/song_exports.hpp"

namespace ortle::desktop {

namespace {

std::vector<audio::TrackAutomation> engine_automation(const AutomationLists& lists) {
    std::vector<audio::TrackAutomation> out;
    out.reserve(lists.size());
    for (const auto& list : lists) {
        audio::TrackAutomation track;
        track.reserve(list.size());
        for (const EngineAutomationPoint& p : list) {
            audio::AutomationPoint point;
            point.space = p.space;
            if (p.effect_slot >= 0) point.effect = static_cast<std::uint64_t>(p.effect_slot);
            point.param = p.param;
            point.value = p.value;
            point.ramp = p.ramp;
            point.param_index = p.param_index;
            track.push_back(std::move(point));
        }
        out.push_back(std::move(track));
    }
    return out;
}

std::vector<std::vector<std::uint16_t>> open_strings_of(const core::Song& song) {
    std::vector<std::vector<std::uint16_t>> out;
    out.reserve(song.tracks.size());
    for (const core::SongTrack& track : song.tracks) {
        std::vector<std::uint16_t> pitches;
        for (const std::int16_t p : core::open_pitches_played(track, 0, track.strings))
            pitches.push_back(static_cast<std::uint16_t>(std::max<std::int16_t>(p, 0)));
        out.push_back(std::move(pitches));
    }
    return out;
}

std::vector<std::int32_t> bar_starts_of(const core::Song& song) {
    const std::vector<core::BarLine> lines = core::bar_line_map(song);
    std::vector<std::int32_t> starts;
    if (lines.size() < 2) return starts;
    starts.reserve(lines.size() - 1);
    for (std::size_t i = 0; i + 1 < lines.size(); ++i)
        starts.push_back(static_cast<std::int32_t>(
            std::min<std::uint32_t>(lines[i].space, std::numeric_limits<std::int32_t>::max())));
    return starts;
}

audio::cmd::SetTrackMix mix_command(const MixEntry& m) { return {m.track, m.mute, m.solo, m.volume, m.pan}; }

}  // namespace

std::vector<audio::PolymeterRegion> polymeter_regions(const std::vector<project::Polymeter>& regions) {
    std::vector<audio::PolymeterRegion> out;
    out.reserve(regions.size());
    for (const project::Polymeter& r : regions) {
        audio::PolymeterRegion region{r.start, r.end, {}};
        for (const project::TrackMeter& m : r.meters) {
            // A bar of beats/unit is 16 × beats / unit sixteenths; a beat 16 / unit. A unit of 0
            // gives no clicks.
            const std::uint32_t step = m.unit == 0 ? 0 : 16u / m.unit;
            const std::uint32_t bar = m.unit == 0 ? 0 : 16u * m.beats / m.unit;
            region.meters.push_back({bar, step});
        }
        out.push_back(std::move(region));
    }
    return out;
}

std::shared_ptr<const audio::TimelinePair> prepare_song_timeline(AudioCore& core, const core::Song& song,
                                                                 const AutomationLists& automation,
                                                                 const MidiSongData& midi) {
    core.timeline_generation += 1;
    std::vector<core::RenderedTrack> parts;
    parts.reserve(midi.size());
    for (const project::MidiPlaybackTrack& track : midi) parts.push_back(project::rendered_midi_track(track));
    audio::TimelinePair pair = audio::new_timeline(core.timeline_generation, song, engine_automation(automation), parts);
    audio::apply_polymeter_clicks(pair, song, polymeter_regions(core.polymeters));
    auto shared = std::make_shared<const audio::TimelinePair>(std::move(pair));
    core.open_strings = open_strings_of(song);
    core.bar_starts = bar_starts_of(song);
    core.timeline = shared;
    return shared;
}

void install_song_in_engine(Audio& audio, const core::Song& song, const AutomationLists& automation,
                            const MidiSongData& midi) {
    {
        auto core = audio.core.lock();
        core->transport.loop.reset();
        core->track_mixes.clear();
        core->play_tracks.reset();
        std::shared_ptr<const audio::TimelinePair> timeline = prepare_song_timeline(*core, song, automation, midi);
        const std::size_t n = song.tracks.size() + midi.size();
        if (core->sources.size() > n) core->sources.resize(n);
        if (core->track_chains.size() > n) core->track_chains.resize(n);
        if (core->chain_meters.size() > n) core->chain_meters.resize(n);
        (void)send_to_engine(*core, audio::cmd::SetTimeline{std::move(timeline)});
    }
    // The render table has its own lock, never held together with the Audio lock.
    audio.services().aidi->clear_aidi_renders();
}

void send_song_update(Audio& audio, const core::Song& song, const AutomationLists& automation,
                      const MidiSongData& midi) {
    auto core = audio.core.lock();
    std::optional<double> position;
    if (const auto at = transport_position(*core); at && at->playing && !at->counting_in) position = at->space * 240.0;
    std::shared_ptr<const audio::TimelinePair> timeline = prepare_song_timeline(*core, song, automation, midi);
    if (!core->engine) return;
    // Each of these goes again with every edit, so one that did not reach the engine is sent by
    // the next push as it stands then.
    (void)send_to_engine(*core, audio::cmd::SetTimeline{std::move(timeline)});
    (void)send_to_engine(*core, transport_command(core->transport));
    for (const MixEntry& m : core->track_mixes) (void)send_to_engine(*core, mix_command(m));
    if (position) (void)send_to_engine(*core, audio::cmd::Play{*position, core->play_tracks});
}

void store_polymeters(Audio& audio, const std::vector<project::Polymeter>& regions) {
    audio.core.lock()->polymeters = regions;
}

PracticeState track_mix_snapshot(Audio& audio) {
    auto core = audio.core.lock();
    const TransportSettings& t = core->transport;
    PracticeState s;
    s.loop = t.loop;
    s.speed = t.speed;
    s.count_in_bars = t.count_in_bars;
    s.metronome = t.metronome;
    s.metronome_accent = t.metronome_accent;
    s.metronome_sound = t.metronome_sound;
    s.ignore_repeats = t.ignore_repeats;
    s.stretch = static_cast<SlowDownQuality>(std::min<std::uint8_t>(t.stretch, 2));
    s.metronome_volume = t.metronome_volume;
    s.mixes = core->track_mixes;
    return s;
}

void restore_practice_state(Audio& audio, const PracticeState& s) {
    auto core = audio.core.lock();
    TransportSettings& t = core->transport;
    t.loop = s.loop;
    t.speed = s.speed;
    t.count_in_bars = s.count_in_bars;
    t.metronome = s.metronome;
    t.metronome_accent = s.metronome_accent;
    t.metronome_sound = s.metronome_sound;
    t.ignore_repeats = s.ignore_repeats;
    t.stretch = static_cast<std::uint8_t>(s.stretch);
    t.metronome_volume = s.metronome_volume;
    core->track_mixes = s.mixes;
    if (!core->engine) return;
    (void)send_to_engine(*core, transport_command(t));
    for (const MixEntry& m : core->track_mixes) (void)send_to_engine(*core, mix_command(m));
}

void forget_engine_mirror(Audio& audio) {
    auto core = audio.core.lock();
    std::fill(core->sources.begin(), core->sources.end(), project::SoundSource(project::BuiltIn{}));
    for (project::EffectChain& chain : core->track_chains) chain.clear();
    core->audio_track_chains.clear();
    core->rig_plans_sent.clear();
    core->bus_chains.clear();
    core->master_chain.reset();
}

void forget_track_source(Audio& audio, std::size_t track) {
    auto core = audio.core.lock();
    if (track < core->sources.size()) core->sources[track] = project::BuiltIn{};
}

}  // namespace ortle::desktop
