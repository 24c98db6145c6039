// GCC 12 at -O3 takes the members of the session sub-command variant, moved into the engine
// command, for maybe uninitialized: a known false positive of its inliner.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "audio/session_player.hpp"

#include <algorithm>
#include <cmath>
#include <utility>
#include <variant>

#include "audio/audio_state.hpp"
#include "ortle/audio/session/session_clip.hpp"
#include "ortle/audio/timeline/lookups.hpp"
#include "ortle/audio/timeline/timeline.hpp"
#include "ortle/base/format.hpp"
#include "ortle/core/song/play_order.hpp"
#include "ortle/core/song/queries.hpp"
#include "ortle/project/midi_fx/midi_playback.hpp"
#include "ortle/project/root/media_folder.hpp"
#include "ortle/project/session/session.hpp"
#include "ortle/project/session/slot_edits.hpp"
#include "ortle/project/upkeep/upkeep.hpp"

namespace ortle::desktop {

namespace {

using audio::cmd::TrackRef;

std::uint8_t engine_quantise(const std::optional<project::Quantise>& quantise) {
    return quantise ? static_cast<std::uint8_t>(*quantise) : audio::kUseDefaultQuantise;
}

// Where a track id points among the project's tracks, in the order tab, MIDI, audio.
struct FoundTrack {
    project::SessionTrackKind kind;
    std::size_t index;
};
std::optional<FoundTrack> find_track(const project::Project& project, std::string_view track) {
    const std::optional<project::TrackKindIndex> found = project::track_kind_index(project, track);
    if (!found) return std::nullopt;
    return FoundTrack{found->kind, found->index};
}

// The MIDI channel the engine timeline gives the part, 0 when it has no such part.
std::uint8_t timeline_channel(const audio::Timeline& timeline, std::size_t part) {
    if (part >= timeline.part_channels.size()) return 0;
    const audio::PartChannels& channels = timeline.part_channels[part];
    return channels.count > 0 ? channels.channels[0] : 0;
}

// A slot clip of a MIDI track as the engine's clip: the track's playback of one clip that holds
// the slot's notes, cut at the slot's length.
SlotLaunch midi_material(const SlotLaunchInputs& in, const project::MidiTrack& track, std::size_t index,
                         const project::SlotClip& clip, const project::MidiContent& content) {
    const std::uint8_t channel = timeline_channel(in.timeline.main, in.project.tracks.size() + index);
    project::MidiTrack copy = track;
    project::MidiClip slot;
    slot.id = "slot";
    slot.start = 0;
    slot.length = clip.length;
    slot.notes = content.notes;
    slot.cc = content.cc;
    copy.clips.clear();
    copy.clips.push_back(std::move(slot));
    const project::MidiPlaybackTrack played = project::midi_track_playback(copy, channel);
    std::vector<audio::ClipEvent> control;
    control.reserve(played.events.size());
    for (const project::TimedEvent& e : played.events)
        control.push_back({double(e.tick), static_cast<std::uint8_t>(e.kind), e.data1, e.data2, 0, played.channel});
    std::vector<audio::ClipNote> notes;
    notes.reserve(played.notes.size());
    for (const project::TimedNote& n : played.notes) notes.push_back({double(n.start), double(n.end), n.key, n.velocity, 0});
    return audio::build_midi_clip(played.channel, control, notes, clip.length * core::kGridSpaceTicks);
}

base::Result<SlotLaunch> audio_material(const SlotLaunchInputs& in, const project::AudioTrack& track,
                                        const project::SlotClip& clip, const project::AudioContent& content) {
    const auto take = std::find_if(track.takes.begin(), track.takes.end(),
                                   [&](const project::Take& t) { return t.id == content.take; });
    if (take == track.takes.end()) return base::fail(base::fill("{}: the clip's take is missing.", track.name));
    // A take's file comes from the project (or a shared one): it is read only when it names a
    // file inside the media folder.
    if (take->file.empty() || !project::stays_inside_folder(take->file))
        return base::fail(base::fill("The take file {} points outside the song's audio folder, so it was not loaded.",
                                     take->file));
    auto loaded = audio::load_take_audio(in.take_cache, in.media_folder / take->file, in.sample_rate);
    if (!loaded) return base::fail(std::move(loaded).error());
    const double tempo = content.bpm && std::isfinite(*content.bpm) && *content.bpm > 0
                             ? *content.bpm
                             : audio::tempo_at(in.timeline.main, 0);
    const double offset = std::round(content.offset * double(in.sample_rate));
    const auto start = static_cast<std::uint64_t>(std::isfinite(offset) && offset > 0 ? offset : 0.0);
    SlotLaunch material =
        audio::build_audio_clip(loaded->samples, loaded->channels, start, 0, clip.length * core::kGridSpaceTicks);
    std::get<audio::AudioClipContent>(material->content).gain =
        static_cast<float>(std::pow(10.0, double(content.gain_db) / 20.0));
    const double own = tempo * double(in.timeline.main.render.ticks_per_quarter) / 60.0;
    if (own > 0 && std::isfinite(own)) material->own_tempo = own;
    return material;
}

bool any_section_rigs(const project::Arrangement& arrangement) {
    for (const project::Section& s : arrangement.sections)
        if (!s.rigs.empty()) return true;
    for (const project::TrackSlots& t : arrangement.session.tracks)
        for (const project::SectionSlot& s : t.sections)
            if (!s.rigs.empty()) return true;
    return false;
}

// The section position the audio tracks' rigs follow while a tab section plays.
std::optional<double> section_rig_position(const SlotLaunchInputs& in, std::string_view track, std::uint32_t start) {
    const project::Arrangement& arrangement = in.project.arrangement;
    if (const std::optional<double> number = project::section_rig_number(arrangement.session, track, start)) return number;
    if (!any_section_rigs(arrangement)) return std::nullopt;
    const double tick = double(start) * core::kGridSpaceTicks;
    const audio::Timeline& main = in.timeline.main;
    const double played = core::first_played_time(main.render.play_order, tick).value_or(tick);
    return audio::ticks_to_seconds(main, played);
}

// The slot's material with its own looping, launch mode and quantise, or none for an empty slot.
base::Result<std::optional<SlotLaunch>> slot_material(const SlotLaunchInputs& in, std::string_view track,
                                                      std::uint32_t row) {
    const std::optional<FoundTrack> found = find_track(in.project, track);
    if (!found) return base::fail(std::string(kNoSuchTrack));
    const project::Arrangement& arrangement = in.project.arrangement;
    const bool tab = found->kind == project::SessionTrackKind::Tab;
    const project::SlotState state =
        project::slot_state_at(arrangement.session, track, tab, row, arrangement.sections, in.space_count);
    if (std::holds_alternative<project::EmptySlot>(state)) return std::optional<SlotLaunch>();
    const auto part = static_cast<std::uint16_t>(found->index);
    if (const auto* range = std::get_if<project::SectionRange>(&state)) {
        const std::optional<project::SectionSlot> slot =
            project::section_slot_at(arrangement.session, track, row, arrangement.sections, in.space_count);
        SlotLaunch clip = audio::build_tab_clip(in.timeline.written, part, double(range->start) * core::kGridSpaceTicks,
                                                double(range->end) * core::kGridSpaceTicks);
        clip->looping = 1;
        if (slot) {
            clip->launch_mode = static_cast<std::uint8_t>(slot->launch_mode);
            clip->quantise = engine_quantise(slot->quantise);
        }
        clip->rig_position = section_rig_position(in, track, range->start);
        return std::optional<SlotLaunch>(std::move(clip));
    }
    const project::SlotClip& slot = std::get<project::SlotClip>(state);
    SlotLaunch clip;
    switch (found->kind) {
        case project::SessionTrackKind::Tab: {
            const auto* content = std::get_if<project::TabContent>(&slot.content);
            if (content == nullptr) return base::fail(std::string(kTabClipKind));
            clip = audio::build_tab_clip(in.timeline.written, part, double(content->start) * core::kGridSpaceTicks,
                                         double(content->end) * core::kGridSpaceTicks);
            break;
        }
        case project::SessionTrackKind::Midi: {
            const auto* content = std::get_if<project::MidiContent>(&slot.content);
            if (content == nullptr) return base::fail(std::string(kMidiClipKind));
            clip = midi_material(in, arrangement.midi_tracks[found->index], found->index, slot, *content);
            break;
        }
        case project::SessionTrackKind::Audio: {
            const auto* content = std::get_if<project::AudioContent>(&slot.content);
            if (content == nullptr) return base::fail(std::string(kAudioClipKind));
            auto made = audio_material(in, arrangement.audio_tracks[found->index], slot, *content);
            if (!made) return base::fail(std::move(made).error());
            clip = std::move(*made);
            break;
        }
    }
    clip->looping = slot.looping ? 1 : 0;
    clip->launch_mode = static_cast<std::uint8_t>(slot.launch_mode);
    clip->quantise = engine_quantise(slot.quantise);
    return std::optional<SlotLaunch>(std::move(clip));
}

}  // namespace

SessionTrackIds session_track_ids(const project::Arrangement& arrangement, const std::vector<std::string>& tab_ids) {
    SessionTrackIds ids;
    ids.tab = tab_ids;
    ids.midi.reserve(arrangement.midi_tracks.size());
    for (const project::MidiTrack& t : arrangement.midi_tracks) ids.midi.push_back(t.id);
    ids.audio.reserve(arrangement.audio_tracks.size());
    for (const project::AudioTrack& t : arrangement.audio_tracks) ids.audio.push_back(t.id);
    return ids;
}

std::optional<TrackRef> find_session_track(const SessionTrackIds& ids, std::string_view track) {
    const auto place = [&](const std::vector<std::string>& list) -> std::optional<std::size_t> {
        const auto it = std::find(list.begin(), list.end(), track);
        if (it == list.end()) return std::nullopt;
        return static_cast<std::size_t>(it - list.begin());
    };
    // Indexes past the engine's players still name the track; the engine ignores them.
    const auto index = [](std::size_t i) { return static_cast<std::uint16_t>(std::min<std::size_t>(i, 0xFFFF)); };
    if (const auto i = place(ids.tab)) return TrackRef::tab(index(*i));
    if (const auto i = place(ids.midi)) return TrackRef::tab(index(ids.tab.size() + *i));
    if (const auto i = place(ids.audio)) return TrackRef::audio(index(*i));
    return std::nullopt;
}

base::Result<std::optional<SlotLaunch>> build_slot_launch(const SlotLaunchInputs& in, std::string_view track,
                                                          std::uint32_t row) {
    const project::Arrangement& arrangement = in.project.arrangement;
    // The chain is built row by row: each launch that goes on to the next row gets that row's
    // launch as its follow-on, up to the first row that does not go on or holds nothing.
    std::vector<SlotLaunch> chain;
    for (std::uint32_t r = row;; ++r) {
        auto material = slot_material(in, track, r);
        if (!material) return base::fail(std::move(material).error());
        if (!*material) break;
        SlotLaunch clip = std::move(**material);
        const project::SlotPractice practice =
            project::slot_practice_at(arrangement.session, track, r, arrangement.sections, in.space_count);
        if (practice.speed) clip->playback_rate = *practice.speed / 100.0;
        if (clip->looping != 0 && practice.loop_count) clip->loop_limit = *practice.loop_count;
        clip->head.count_in_bars = practice.count_in;
        const bool next = practice.after_loops == project::AfterLoops::Next && clip->looping != 0 &&
                          practice.loop_count.has_value();
        clip->follow_up_id = static_cast<std::int32_t>(next ? r + 1 : r);
        chain.push_back(std::move(clip));
        // Rows at or past the cap hold nothing, so a chain ends there at the latest.
        if (!next || r + 1 >= project::max_scene_rows) break;
    }
    if (chain.empty()) return std::optional<SlotLaunch>();
    for (std::size_t i = chain.size() - 1; i > 0; --i) chain[i - 1]->follow_up = chain[i];
    return std::optional<SlotLaunch>(std::move(chain.front()));
}

SessionPlayerContext session_player_context(AudioCore& core) {
    SessionPlayerContext context{core.armed, core.session_players, core.take_cache, nullptr, core.timeline};
    double record = 0;
    if (const std::optional<LatencyRecord> saved = find_latency_record(core.config, core.engine.get()))
        record = saved->seconds;
    double frames = 0;
    if (core.engine) {
        context.engine = core.engine;
        context.sample_rate = core.engine->sample_rate;
        frames = double(core.engine->player_status->total_latency.load(std::memory_order_relaxed));
    }
    context.latency = record + (context.sample_rate > 0 ? frames / double(context.sample_rate) : 0.0);
    context.practice_speed = core.transport.speed;
    context.midi_input_target = core.live_input_track;
    return context;
}

base::Result<std::optional<PreparedLaunch>> prepare_slot_launch(SessionPlayerContext& context,
                                                                const SessionDocument& document,
                                                                std::string_view track, std::uint32_t row) {
    if (!context.timeline) return base::fail(std::string(kAudioStarting));
    const project::Project& project = document.project;
    const SessionTrackIds ids = session_track_ids(project.arrangement, project::track_setup_ids(project));
    const std::optional<TrackRef> ref = find_session_track(ids, track);
    if (!ref) return base::fail(std::string(kNoSuchTrack));
    const SlotLaunchInputs in{project,
                              core::song_space_count(document.song),
                              *context.timeline,
                              document.media_folder,
                              context.take_cache,
                              context.sample_rate};
    auto launch = build_slot_launch(in, track, row);
    if (!launch) return base::fail(std::move(launch).error());
    if (!*launch) return std::optional<PreparedLaunch>();
    return std::optional<PreparedLaunch>(PreparedLaunch{*ref, std::move(**launch)});
}

base::Result<void> send_to_session_players(AudioCore& core, audio::cmd::SessionSubCommand command,
                                           std::span<const SlotLaunch> launches) {
    auto& kept = core.session_players.kept_launches;
    for (const SlotLaunch& launch : launches) {
        for (std::shared_ptr<const audio::SessionClip> link = launch; link; link = link->follow_up) {
            kept.push_back(link);
            while (kept.size() > kKeptLaunches) kept.pop_front();
        }
    }
    if (!core.engine) return base::fail(std::string(kAudioStarting));
    return send_to_engine(core, audio::EngineCommand(audio::cmd::SessionCommand{std::move(command)}));
}

namespace {

// The Audio lock for a session-player operation; a lock left by a failing holder refuses.
template <class Body>
auto with_session_audio(Audio& audio, Body&& body) -> decltype(body(std::declval<AudioCore&>())) {
    auto core = audio.core.lock();
    if (core.poisoned()) return base::fail(std::string(kAudioBroken));
    return body(*core);
}

std::optional<audio::SessionTrackStatus> track_status(const audio::Engine& engine, TrackRef ref) {
    return audio::session_track_status(engine.player_status->session_status, ref.is_audio() ? 1 : 0, ref.index());
}

std::optional<TrackRef> resolve(const SessionDocument& document, std::string_view track) {
    const project::Project& project = document.project;
    return find_session_track(session_track_ids(project.arrangement, project::track_setup_ids(project)), track);
}

}  // namespace

base::Result<void> launch_clip_engine(Audio& audio, const SessionDocument& document, std::string_view track,
                                      std::uint32_t row, std::optional<bool> down) {
    return with_session_audio(audio, [&](AudioCore& core) -> base::Result<void> {
        SessionPlayerContext context = session_player_context(core);
        auto prepared = prepare_slot_launch(context, document, track, row);
        if (!prepared) return base::fail(std::move(prepared).error());
        const bool pressed = down.value_or(true);
        if (*prepared) {
            const SlotLaunch launches[] = {(*prepared)->launch};
            audio::cmd::LaunchClip launch{(*prepared)->launch, (*prepared)->track, row,
                                          static_cast<std::uint16_t>(pressed ? 1 : 0)};
            return send_to_session_players(core, std::move(launch), launches);
        }
        if (!pressed) return {};
        const std::optional<TrackRef> ref = resolve(document, track);
        if (!ref) return base::fail(std::string(kNoSuchTrack));
        return send_to_session_players(core, audio::cmd::StopTrack{*ref}, {});
    });
}

base::Result<void> launch_scene_engine(Audio& audio, const SessionDocument& document, std::uint32_t row) {
    return with_session_audio(audio, [&](AudioCore& core) -> base::Result<void> {
        SessionPlayerContext context = session_player_context(core);
        const project::Project& project = document.project;
        const project::Arrangement& arrangement = project.arrangement;
        const std::vector<project::SceneRow> scenes =
            project::scene_list(arrangement.session, arrangement.sections, core::song_space_count(document.song));
        const auto scene = std::find_if(scenes.begin(), scenes.end(), [&](const project::SceneRow& s) { return s.row == row; });
        if (scene == scenes.end()) return base::fail(std::string(kNoSuchScene));
        const SessionTrackIds ids = session_track_ids(arrangement, project::track_setup_ids(project));
        audio::cmd::LaunchScene command;
        std::vector<SlotLaunch> launches;
        for (const std::vector<std::string>* list : {&ids.tab, &ids.midi, &ids.audio}) {
            for (const std::string& track : *list) {
                const std::optional<TrackRef> ref = find_session_track(ids, track);
                if (!ref) continue;
                auto prepared = prepare_slot_launch(context, document, track, row);
                if (!prepared) return base::fail(std::move(prepared).error());
                audio::cmd::SceneEntry entry;
                entry.kind = ref->is_audio() ? 1 : 0;
                entry.index = ref->index();
                if (*prepared) {
                    entry.launch_id = row;
                    entry.clip = (*prepared)->launch;
                    launches.push_back((*prepared)->launch);
                }
                command.entries.push_back(std::move(entry));
            }
        }
        if (scene->tempo) {
            command.kind = 1;
            command.tempo = *scene->tempo;
        }
        if (scene->time_signature) {
            command.meter_change = true;
            command.numerator = scene->time_signature->first;
            command.denominator = scene->time_signature->second;
        }
        return send_to_session_players(core, std::move(command), launches);
    });
}

base::Result<void> stop_clip_engine(Audio& audio, const SessionDocument& document, std::string_view track,
                                    std::uint32_t row) {
    return with_session_audio(audio, [&](AudioCore& core) -> base::Result<void> {
        const SessionPlayerContext context = session_player_context(core);
        const std::optional<TrackRef> ref = resolve(document, track);
        if (!ref) return base::fail(std::string(kNoSuchTrack));
        if (!context.engine) return {};
        const std::optional<audio::SessionTrackStatus> status = track_status(*context.engine, *ref);
        if (!status) return {};
        const auto id = static_cast<std::int32_t>(row);
        // A recording waiting for its start is this slot's only when it waits to record into this
        // row: a stop of another row must not cancel it.
        const bool ours = (status->playing && status->playing_id == id) ||
                          (status->recording && status->recording_id == id) ||
                          ((status->flags & audio::kStatusRecordPending) != 0 && status->record_pending_id == id) ||
                          (status->pending == audio::PendingState::Clip && status->pending_id == id);
        if (!ours) return {};
        return send_to_session_players(core, audio::cmd::StopTrack{*ref}, {});
    });
}

base::Result<void> stop_track_engine(Audio& audio, const SessionDocument& document, std::string_view track) {
    return with_session_audio(audio, [&](AudioCore& core) -> base::Result<void> {
        const std::optional<TrackRef> ref = resolve(document, track);
        if (!ref) return base::fail(std::string(kNoSuchTrack));
        return send_to_session_players(core, audio::cmd::StopTrack{*ref}, {});
    });
}

base::Result<void> stop_all_engine(Audio& audio) {
    return with_session_audio(audio, [&](AudioCore& core) -> base::Result<void> {
        return send_to_session_players(core, audio::cmd::StopAll{}, {});
    });
}

base::Result<void> back_to_arrangement_engine(Audio& audio) {
    return with_session_audio(audio, [&](AudioCore& core) -> base::Result<void> {
        return send_to_session_players(core, audio::cmd::BackToArrangement{}, {});
    });
}

namespace {

void refresh_locked(AudioCore& core, const SessionDocument& document) {
    SessionPlayerContext context = session_player_context(core);
    if (!context.engine) return;
    const project::Project& project = document.project;
    const SessionTrackIds ids = session_track_ids(project.arrangement, project::track_setup_ids(project));
    for (const std::vector<std::string>* list : {&ids.tab, &ids.midi, &ids.audio}) {
        for (const std::string& track : *list) {
            const std::optional<TrackRef> ref = find_session_track(ids, track);
            if (!ref) continue;
            const std::optional<audio::SessionTrackStatus> status = track_status(*context.engine, *ref);
            if (!status || !status->playing || status->playing_id < 0) continue;
            const auto row = static_cast<std::uint32_t>(status->playing_id);
            auto prepared = prepare_slot_launch(context, document, track, row);
            if (!prepared || !*prepared) continue;
            const SlotLaunch launches[] = {(*prepared)->launch};
            (void)send_to_session_players(core, audio::cmd::UpdateClips{(*prepared)->launch, row, *ref}, launches);
        }
    }
}

}  // namespace

void refresh_playing_slots(Audio& audio, const SessionDocument& document) {
    auto core = audio.core.lock();
    if (core.poisoned()) return;
    refresh_locked(*core, document);
}

std::shared_ptr<const audio::TimelinePair> song_timeline_handle(Audio& audio) {
    auto core = audio.core.lock();
    if (core.poisoned()) return nullptr;
    return core->timeline;
}

// The document layer's push: the players' track lists follow the project, and every playing
// slot gets its rebuilt launch.
void Audio::push_session_state(const core::Song& song, const project::Project& project,
                               const std::filesystem::path& media_folder) {
    auto core = this->core.lock();
    if (core.poisoned()) return;
    SessionTrackIds ids = session_track_ids(project.arrangement, project::track_setup_ids(project));
    SessionPlayers& players = core->session_players;
    players.tab_tracks = std::move(ids.tab);
    players.midi_tracks = std::move(ids.midi);
    players.audio_tracks = std::move(ids.audio);
    refresh_locked(*core, SessionDocument{song, project, media_folder});
}

}  // namespace ortle::desktop
