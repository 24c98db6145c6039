/*
 * Keeps the desktop's copy of what the engine plays in step with the song. Both installing a song
 * and sending an edit go through prepare_song_timeline, which rebuilds the changed tracks, takes
 * the others from the last build and stores the result in AudioCore before anything is sent.
 * Practice settings and mixes live in the same state, so they can be saved, restored and sent
 * again. The forget functions change only this copy and send nothing. The shared state is reached
 * under the Audio lock, which prepare_song_timeline expects its caller to hold.
 */
#include "audio/song_mirror.hpp"

#include <algorithm>
#include <limits>
#include <utility>

#include "audio/transport_snapshot.hpp"
#include "ortle/core/song/labels.hpp"
#include "ortle/core/song/queries.hpp"
#include "ortle/core/song/render.hpp"
#include "ortle/document/slot_keys.hpp"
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
            // A negative slot leaves the effect unset, since the cast would turn -1 into a huge
            // index.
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
        // Negative pitches become 0 before the cast; -1 would otherwise wrap to 65535.
        for (const std::int16_t p : core::open_pitches_played(track, 0, track.strings))
            pitches.push_back(static_cast<std::uint16_t>(std::max<std::int16_t>(p, 0)));
        out.push_back(std::move(pitches));
    }
    return out;
}

// The last line of the map closes the final bar and starts none, so 5 lines give 4 starts, and
// fewer than two lines give an empty list.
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
            // Counted in sixteenths: 7/8 gives a bar of 16 × 7 / 8 = 14 with a step of 2, and 6/4
            // a bar of 24 with a step of 4. The product comes before the division so that rounding
            // down happens once.
            const std::uint32_t bar = m.unit == 0 ? 0 : 16u * m.beats / m.unit;
            region.meters.push_back({bar, step});
        }
        out.push_back(std::move(region));
    }
    return out;
}

// Builds in two passes. The first gathers tempo changes per track, because the merged song tempo
// must be known before the second can decide which tracks of the last build still fit. Reuse needs
// the same document, head and tempos as well as an unchanged track; a null entry in `kept` marks a
// track with nothing to reuse.
std::shared_ptr<const audio::TimelinePair> prepare_song_timeline(AudioCore& core, const core::Song& song,
                                                                 const AutomationLists& automation,
                                                                 const MidiSongData& midi,
                                                                 const SongRevisions& revisions) {
    core.timeline_generation += 1;
    std::vector<core::RenderedTrack> parts;
    parts.reserve(midi.size());
    for (const project::MidiPlaybackTrack& track : midi) parts.push_back(project::rendered_midi_track(track));

    KeptTimeline& k = core.kept_timeline;
    // Revisions are compared only within one document, so another document empties the cache.
    if (k.document != revisions.document) k = KeptTimeline{};
    const std::size_t n = song.tracks.size();
    // A revision of 0 never counts as a match, here or per track, so a caller without revisions
    // gets a full rebuild.
    const bool same_head = revisions.document != 0 && revisions.head != 0 && k.head == revisions.head;
    const auto revision_at = [&](std::size_t i) { return i < revisions.tracks.size() ? revisions.tracks[i] : 0; };
    // Cuts the entries of removed tracks and gives added ones a blank entry.
    k.tracks.resize(n);
    audio::TimelineKept kept;
    kept.tempo_shares.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        KeptTimeline::Track& t = k.tracks[i];
        const std::uint64_t revision = revision_at(i);
        if (revision == 0 || !same_head || t.tempo_revision != revision) {
            t.tempo = core::track_tempo_changes(song, song.tracks[i]);
            t.tempo_revision = revision;
        }
        kept.tempo_shares.push_back(t.tempo);
    }
    std::vector<core::SongTempo> tempos = core::song_tempo_changes(song, kept.tempo_shares);
    // One track's tempo edit can change the merged list, and then no track is reused, even those
    // whose own revision stayed the same.
    const bool same_context = same_head && tempos == k.tempos;
    const std::vector<std::uint8_t> channels = core::used_midi_channels(song);
    kept.main.assign(n, nullptr);
    kept.written.assign(n, nullptr);
    for (std::size_t i = 0; i < n; ++i) {
        KeptTimeline::Track& t = k.tracks[i];
        const std::uint64_t revision = revision_at(i);
        std::string label = core::track_label(song.tracks[i], i);
        // Label and channel are compared besides the revision because they don't come from the
        // track alone: the label also takes its index, and the channels are worked out over the
        // whole song.
        const bool same = same_context && revision != 0 && t.revision == revision &&
                          t.transpose == song.tracks[i].transpose && t.label == label && t.channel == channels[i];
        // The size tests cover a first build and added tracks, for which the last build has no
        // entry.
        if (same && i < k.made.main.size() && i < k.made.written.size()) {
            kept.main[i] = k.made.main[i];
            kept.written[i] = k.made.written[i];
        }
        t.revision = revision;
        t.transpose = song.tracks[i].transpose;
        t.label = std::move(label);
        t.channel = channels[i];
    }
    // These point into the timeline still held by core.timeline, so that must not be replaced
    // until new_timeline has returned.
    if (core.timeline != nullptr) {
        kept.main_before = &core.timeline->main;
        kept.written_before = &core.timeline->written;
    }
    audio::TimelineMade made;
    audio::TimelinePair pair =
        audio::new_timeline(core.timeline_generation, song, engine_automation(automation), parts, kept, made);
    k.document = revisions.document;
    k.head = revisions.head;
    k.tempos = std::move(tempos);
    k.made = std::move(made);

    // Clicks are added while the pair can still be changed; once shared it is const. They come
    // from the stored regions, so store_polymeters has to run before the build that should sound
    // them.
    audio::apply_polymeter_clicks(pair, song, polymeter_regions(core.polymeters));
    auto shared = std::make_shared<const audio::TimelinePair>(std::move(pair));
    core.open_strings = open_strings_of(song);
    core.bar_starts = bar_starts_of(song);
    core.timeline = shared;
    return shared;
}

// Starts a song afresh: loop, mixes, the choice of tracks to play and the timeline cache are
// dropped before the build, while the other transport settings, such as speed, stay.
void install_song_in_engine(Audio& audio, const core::Song& song, const AutomationLists& automation,
                            const MidiSongData& midi, const SongRevisions& revisions) {
    {
        auto core = audio.core.lock();
        core->transport.loop.reset();
        core->track_mixes.clear();
        core->play_tracks.reset();
        core->kept_timeline = KeptTimeline{};
        std::shared_ptr<const audio::TimelinePair> timeline =
            prepare_song_timeline(*core, song, automation, midi, revisions);
        const std::size_t n = song.tracks.size() + midi.size();
        // Lists longer than the new track count are cut, shorter ones left alone: going from 5
        // tracks to 3 drops the last two sources, going from 3 to 5 adds none.
        if (core->sources.size() > n) core->sources.resize(n);
        if (core->track_chains.size() > n) core->track_chains.resize(n);
        if (core->chain_meters.size() > n) core->chain_meters.resize(n);
        (void)send_to_engine(*core, audio::cmd::SetTimeline{std::move(timeline)});
    }
    // The render table has its own lock, never held together with the Audio lock.
    audio.services().aidi->clear_aidi_renders();
}

void send_song_update(Audio& audio, const core::Song& song, const AutomationLists& automation,
                      const MidiSongData& midi, const SongRevisions& revisions) {
    auto core = audio.core.lock();
    std::optional<double> position;
    // Taken before the new timeline is built and sent, so playback can go on from where it was. A
    // stopped or counting-in transport gives no position, and no Play is sent for it.
    if (const auto at = transport_position(*core); at && at->playing && !at->counting_in) position = at->space * 240.0;
    std::shared_ptr<const audio::TimelinePair> timeline =
        prepare_song_timeline(*core, song, automation, midi, revisions);
    // Without an engine the new timeline is already stored in the core, so only the sending is
    // skipped.
    if (!core->engine) return;
    // Each of these goes again with every edit, so one that did not reach the engine is sent by
    // the next push as it stands then.
    (void)send_to_engine(*core, audio::cmd::SetTimeline{std::move(timeline)});
    (void)send_to_engine(*core, transport_command(core->transport));
    for (const MixEntry& m : core->track_mixes) (void)send_to_engine(*core, mix_command(m));
    // Queued last, so that the timeline, transport settings and mixes are ahead of it in the
    // queue.
    if (position) (void)send_to_engine(*core, audio::cmd::Play{*position, core->play_tracks});
}

// Only stores the regions; they reach the engine with the next timeline built.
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
    // Values above 2 are lowered to 2 before the cast, so a stored 7 becomes quality 2.
    s.stretch = static_cast<SlowDownQuality>(std::min<std::uint8_t>(t.stretch, 2));
    s.metronome_volume = t.metronome_volume;
    s.mixes = core->track_mixes;
    return s;
}

// The inverse of track_mix_snapshot. The settings are stored even without an engine, and are sent
// at once when one runs.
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

// Per-track sources and chains are blanked in place, so these lists keep their length and their
// track indexes; the remaining lists are emptied.
void forget_engine_mirror(Audio& audio) {
    auto core = audio.core.lock();
    std::fill(core->sources.begin(), core->sources.end(), project::SoundSource(project::BuiltIn{}));
    for (project::EffectChain& chain : core->track_chains) chain.clear();
    core->audio_track_chains.clear();
    core->rig_plans_sent.clear();
    core->bus_chains.clear();
    core->master_chain.reset();
}

// Forgets just the entries that use the plugin with this key. A chain holding it is forgotten
// whole, along with its other effects.
void forget_engine_mirror_of(Audio& audio, std::string_view key) {
    const auto holds = [key](const project::EffectChain& chain) {
        return std::any_of(chain.begin(), chain.end(), [key](const project::EffectSpec& spec) {
            // Effects without a plugin are passed over before the key is read.
            return spec.plugin && document::slot_key_of(*spec.plugin) == key;
        });
    };
    const auto forget = [&](std::optional<project::EffectChain>& chain) {
        if (chain && holds(*chain)) chain.reset();
    };
    auto core = audio.core.lock();
    for (project::SoundSource& source : core->sources) {
        const auto* plugin = std::get_if<project::Plugin>(&source);
        if (plugin != nullptr && document::slot_key_of(plugin->plugin) == key) source = project::BuiltIn{};
    }
    for (project::EffectChain& chain : core->track_chains)
        if (holds(chain)) chain.clear();
    for (std::optional<project::EffectChain>& chain : core->audio_track_chains) forget(chain);
    // One matching chain drops the whole plan, including chains that don't use the plugin.
    for (std::optional<RigPlan>& plan : core->rig_plans_sent) {
        if (plan && std::any_of(plan->chains.begin(), plan->chains.end(), holds)) plan.reset();
    }
    for (std::optional<project::EffectChain>& chain : core->bus_chains) forget(chain);
    forget(core->master_chain);
}

void forget_track_source(Audio& audio, std::size_t track) {
    auto core = audio.core.lock();
    // An index past the list is ignored, as the list may be shorter than the song's tracks.
    if (track < core->sources.size()) core->sources[track] = project::BuiltIn{};
}

}  // namespace ortle::desktop
