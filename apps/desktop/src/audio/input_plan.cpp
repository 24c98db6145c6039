#include "audio/input_plan.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

#include "audio/effect_chains.hpp"
#include "audio/sound_sources.hpp"
#include "audio/effect_build.hpp"
#include "ortle/audio/dsp/effect_kinds.hpp"
#include "ortle/audio/dsp/wsola.hpp"
#include "ortle/audio/graph/audio_tracks.hpp"
#include "ortle/audio/graph/routing_builder.hpp"
#include "ortle/audio/player/live_midi.hpp"
#include "ortle/audio/wav/take_reader.hpp"
#include "ortle/base/format.hpp"
#include "ortle/base/safe_file.hpp"
#include "ortle/project/audio/audio_memory.hpp"
#include "ortle/project/root/media_folder.hpp"

namespace ortle::desktop {

namespace {

constexpr std::uint64_t kMemoryWarningBytes = 3'000'000'000ull;

// The clip-launcher players' tracks: the tab tracks' set-up ids, the MIDI tracks' and the audio
// tracks' ids.
void store_session_track_ids(SessionPlayers& players, const project::Arrangement& arrangement,
                             const std::vector<std::string>& track_ids) {
    players.tab_tracks = track_ids;
    players.midi_tracks.clear();
    for (const project::MidiTrack& t : arrangement.midi_tracks) players.midi_tracks.push_back(t.id);
    players.audio_tracks.clear();
    for (const project::AudioTrack& t : arrangement.audio_tracks) players.audio_tracks.push_back(t.id);
}

// The engine's form of one live MIDI effect.
audio::LiveMidiEffect engine_record(const LiveMidiEffect& effect) {
    audio::LiveMidiEffect r;
    struct Visit {
        audio::LiveMidiEffect& r;
        void operator()(const LiveChord& c) const {
            r.kind = audio::LiveMidiEffect::kChord;
            r.intervals = {c.shift1, c.shift2, c.shift3};
            r.chord_velocity = c.velocity;
        }
        void operator()(const LiveScale& s) const {
            r.kind = audio::LiveMidiEffect::kScale;
            r.root = s.root;
            r.mask = s.mask;
        }
        void operator()(const LiveVelocity& v) const {
            r.kind = audio::LiveMidiEffect::kVelocity;
            r.minimum = v.low;
            r.maximum = v.high;
            r.curve = v.curve;
            r.random = v.random;
        }
        void operator()(const LiveArpeggiator& a) const {
            r.kind = audio::LiveMidiEffect::kArpeggiator;
            r.mode = a.mode;
            r.octaves = a.octaves;
            r.step_length = a.rate;  // spaces, the player's step unit
            r.gate = a.gate;
        }
    };
    std::visit(Visit{r}, effect);
    return r;
}

// One chain list of the mirror (audio tracks or buses): each chain that differs from the entry
// the engine holds is built and sent by `send`; an entry whose send failed keeps what the engine
// holds. The meters of what was sent go to `on_sent`.
template <class Owner, class Send, class OnSent>
std::vector<std::optional<project::EffectChain>> push_chain_list(
    AudioCore& core, const AudioServices& services, const std::vector<Owner>& owners,
    const std::vector<std::optional<project::EffectChain>>& held, std::span<const std::string> bus_ids,
    std::vector<std::string>& messages, Send&& send, OnSent&& on_sent) {
    std::vector<std::optional<project::EffectChain>> mirror(owners.size());
    const std::uint32_t rate = core.engine->sample_rate;
    for (std::size_t k = 0; k < owners.size(); ++k) {
        const project::EffectChain& chain = owners[k].effects;
        const std::optional<project::EffectChain>* old = k < held.size() ? &held[k] : nullptr;
        if (old != nullptr && old->has_value() && project::effect_chain_eq(**old, chain)) {
            mirror[k] = **old;
            continue;
        }
        BuiltChain built = build_effect_chain(chain, rate, live_chain_context(*services.plugins), bus_ids);
        for (const std::string& t : built.warnings) messages.push_back(base::fill("{}: {}", owners[k].name, t));
        std::vector<EffectMeter> meters = chain_meter_cells(chain, *built.chain);
        if (send(k, audio::Owned<audio::EffectChain>(std::move(built.chain)))) {
            mirror[k] = clone_effect_chain(chain);
            on_sent(k, std::move(meters));
        } else if (old != nullptr) {
            mirror[k] = *old;
        }
    }
    return mirror;
}


// The problems the lanes would give for the clips' recordings, found without decoding them: for
// each clip that plays (not muted, its take on its track), a take whose file is no bare name, or
// a file whose time cannot be queried or that is no WAV file the take reader opens, in the
// lanes' own words ("{track}: {sentence}"). What opening a project says of its audio while no
// engine runs to load it.
std::vector<std::string> take_file_problems(const project::Arrangement& arrangement,
                                            const std::filesystem::path& media_folder) {
    std::vector<std::string> problems;
    for (const project::AudioTrack& track : arrangement.audio_tracks) {
        for (const project::AudioClip& clip : track.clips) {
            if (clip.muted) continue;
            // The take the clip names (the first of that id), as the lanes find it.
            const auto found = std::find_if(track.takes.begin(), track.takes.end(),
                                            [&](const project::Take& t) { return t.id == clip.take; });
            if (found == track.takes.end()) continue;
            const project::Take* take = &*found;
            if (!project::is_bare_file_name(take->file)) {
                problems.push_back(project::not_a_media_file(track.name, take->file));
                continue;
            }
            const std::filesystem::path path = media_folder / take->file;
            std::error_code ec;
            (void)std::filesystem::last_write_time(path, ec);
            if (ec) {
                problems.push_back(base::fill("{}: {}: {}", track.name, path.string(), base::os_error_text(ec.value())));
                continue;
            }
            if (auto reader = audio::WavFileReader::open(path.string()); !reader)
                problems.push_back(track.name + ": " + reader.error());
        }
    }
    return problems;
}

}  // namespace

std::optional<std::string> memory_warning(std::uint64_t bytes) {
    if (bytes <= kMemoryWarningBytes) return std::nullopt;
    return fmt::format(
        "This song's audio needs about {:.1f} GB of memory to play. If the computer slows down, bounce or delete "
        "takes you don't use, or mute clips.",
        double(bytes) / 1e9);
}

std::vector<std::optional<std::string>> instrument_inputs(std::span<const project::SoundSource> sources) {
    std::vector<std::optional<std::string>> inputs;
    inputs.reserve(sources.size());
    for (const project::SoundSource& source : sources) {
        const auto* plugin = std::get_if<project::Plugin>(&source);
        inputs.push_back(plugin != nullptr ? plugin->input_from : std::nullopt);
    }
    return inputs;
}

void resolve_effect_lanes(AudioLanePlan& plan, const project::Arrangement& arrangement) {
    for (std::size_t k = 0; k < plan.lanes.size() && k < arrangement.audio_tracks.size(); ++k) {
        const project::EffectChain& effects = arrangement.audio_tracks[k].effects;
        for (EffectAutomationLane& e : plan.lanes[k].effect_lanes) {
            e.param_index = e.effect_index < effects.size()
                                ? audio::builtin_param_index(effects[e.effect_index].kind, e.param)
                                : audio::kNoParam;
        }
    }
}

std::shared_ptr<audio::AudioTrackSet> lane_track_set(const AudioLanePlan& plan, std::size_t tab_tracks) {
    auto set = std::make_shared<audio::AudioTrackSet>();
    set->tracks.reserve(plan.lanes.size());
    set->lanes.reserve(plan.lanes.size());
    for (std::size_t i = 0; i < plan.lanes.size(); ++i) {
        const EngineAudioLane& lane = plan.lanes[i];
        audio::AudioTrackEntry entry;
        entry.volume_points = lane.gain_points;
        entry.pan_points = lane.pan_points;
        for (const EffectAutomationLane& e : lane.effect_lanes) {
            audio::ParamLane p;
            p.name = e.param;
            p.points = e.points;
            p.has_default = e.value.has_value();
            p.default_value = e.value.value_or(0.0f);
            p.effect = e.effect_index;
            p.param_index = e.param_index;
            entry.param_lanes.push_back(std::move(p));
        }
        entry.input_kind = lane.input ? 1 : 0;
        entry.input_channel = lane.input.value_or(0);
        entry.gain = lane.gain;
        entry.pan = lane.pan;
        entry.muted = lane.mute;
        entry.soloed = lane.solo;
        set->tracks.push_back(std::move(entry));

        std::vector<audio::AudioLaneClip> clips;
        clips.reserve(lane.clips.size());
        for (const EngineLaneClip& c : lane.clips)
            clips.push_back({c.audio, c.start, c.length, c.channels, c.offset_frames, c.fade_in, c.fade_out, c.gain,
                             c.reversed});
        std::stable_sort(clips.begin(), clips.end(),
                         [](const audio::AudioLaneClip& a, const audio::AudioLaneClip& b) { return a.start < b.start; });
        set->lanes.push_back(std::move(clips));
    }
    set->silenced.resize(tab_tracks);
    for (const GuideMute& mute : plan.guide_mutes) {
        if (mute.tab_track >= set->silenced.size()) set->silenced.resize(mute.tab_track + 1);
        for (const auto& [from, to] : mute.ranges) set->silenced[mute.tab_track].push_back({from, to});
    }
    set->stretchers.resize(plan.lanes.size());
    set->clip_stretchers.resize(plan.lanes.size());
    return set;
}

std::shared_ptr<const audio::AudioTrackSet> audio_track_set(AudioCore& core, const AudioLanePlan& plan,
                                                            std::size_t tab_tracks, std::uint32_t sample_rate) {
    const std::uint8_t quality = std::min<std::uint8_t>(core.transport.stretch, 2);
    if (core.stretcher_rate != sample_rate || core.stretcher_quality != quality) {
        // Stretchers in use by the engine stay with the description that holds them.
        core.lane_stretchers.clear();
        core.clip_stretchers.clear();
        core.stretcher_rate = sample_rate;
        core.stretcher_quality = quality;
    }
    const auto make = [&](std::size_t i) {
        auto stretcher = std::make_shared<audio::WsolaStretcher>(
            audio::wsola_new(static_cast<audio::StretchQuality>(quality), double(sample_rate)));
        // Track i's stretcher starts its frames an eighth of a hop later per track (i mod 8), so
        // that the stretchers' heavy steps fall into different blocks from the first block on.
        audio::wsola_set_stagger(*stretcher, static_cast<std::uint8_t>(i));
        audio::wsola_reset(*stretcher);
        return stretcher;
    };
    while (core.lane_stretchers.size() < plan.lanes.size()) core.lane_stretchers.push_back(make(core.lane_stretchers.size()));
    while (core.clip_stretchers.size() < plan.lanes.size()) core.clip_stretchers.push_back(make(core.clip_stretchers.size()));

    std::shared_ptr<audio::AudioTrackSet> set = lane_track_set(plan, tab_tracks);
    set->stretchers.assign(core.lane_stretchers.begin(), core.lane_stretchers.begin() + plan.lanes.size());
    set->clip_stretchers.assign(core.clip_stretchers.begin(), core.clip_stretchers.begin() + plan.lanes.size());
    return set;
}

std::vector<std::string> input_monitoring_plan(Audio& audio, const project::Arrangement& arrangement,
                                               const std::vector<std::string>& track_ids,
                                               const std::vector<project::Routing>& routings,
                                               const std::filesystem::path& media_folder) {
    const AudioServices& services = audio.services();
    // 1. Plug-in effects of the audio tracks, the buses and the master start without the lock.
    std::vector<project::PluginRef> plugins;
    for (const project::AudioTrack& t : arrangement.audio_tracks)
        for (const project::EffectSpec& e : t.effects)
            if (e.plugin) plugins.push_back(*e.plugin);
    for (const project::Bus& b : arrangement.buses)
        for (const project::EffectSpec& e : b.effects)
            if (e.plugin) plugins.push_back(*e.plugin);
    for (const project::EffectSpec& e : arrangement.master.effects)
        if (e.plugin) plugins.push_back(*e.plugin);
    start_plugins_unlocked(audio, plugins);

    // 2–3. Everything else under one hold; the basis is kept first, for the next engine.
    auto core = audio.core.lock();
    core->project_copy = ProjectCopy{arrangement, track_ids, routings, media_folder};
    store_session_track_ids(core->session_players, arrangement, track_ids);

    // 4. The launch quantise, remembered only once it reached the engine.
    const auto quantise = static_cast<std::uint8_t>(arrangement.session.launch_quantise);
    if (quantise != core->launch_quantise_sent &&
        send_to_engine(*core, audio::cmd::SessionCommand{audio::cmd::SetLaunchQuantise{quantise}}))
        core->launch_quantise_sent = quantise;

    // 5. Without an engine nothing is loaded or sent; a recording that cannot be played is still
    // named (a project opened before its audio starts, or with no device, says what it lacks).
    std::vector<std::string> messages;
    if (!core->engine) {
        { const auto released = std::move(core); }  // the files are looked at without the lock
        return take_file_problems(arrangement, media_folder);
    }
    const std::uint32_t rate = core->engine->sample_rate;

    // 6. The lanes.
    AudioLanePlan plan = services.lanes->audio_lanes_for_engine(arrangement, track_ids, media_folder, rate,
                                                                core->take_cache, core->armed);
    messages = plan.problems;
    resolve_effect_lanes(plan, arrangement);

    // 7. The memory the audio takes.
    if (auto warning = memory_warning(project::audio_memory_bytes(arrangement, rate))) messages.push_back(*warning);

    // 8. An input that carries the interface's own mix back is never monitored.
    if (const std::optional<LatencyRecord> record = find_latency_record(core->config, core->engine.get())) {
        const std::size_t n = std::min(plan.lanes.size(), arrangement.audio_tracks.size());
        for (std::size_t k = 0; k < n; ++k) {
            if (plan.lanes[k].input != record->input) continue;
            plan.lanes[k].input.reset();
            messages.push_back(base::fill("{}: input {} carries the interface's own mix back, so it can't be monitored "
                                          "(it would feed back). Choose your instrument's input.",
                                          arrangement.audio_tracks[k].name, record->input + 1));
        }
    }

    // 9.
    core->playback_warnings = messages;
    std::shared_ptr<const audio::AudioTrackSet> lanes = audio_track_set(*core, plan, track_ids.size(), rate);
    core->audio_lanes = lanes;
    core->audio_lane_count = plan.lanes.size();
    core->take_buffers.clear();
    for (const EngineAudioLane& lane : plan.lanes)
        for (const EngineLaneClip& clip : lane.clips)
            if (clip.audio && std::find(core->take_buffers.begin(), core->take_buffers.end(), clip.audio) ==
                                  core->take_buffers.end())
                core->take_buffers.push_back(clip.audio);
    (void)send_to_engine(*core, audio::cmd::SetAudioTracks{lanes});

    // 10.
    std::vector<std::string> bus_ids;
    for (const project::Bus& bus : arrangement.buses) bus_ids.push_back(bus.id);

    // 11. The audio tracks' chains.
    core->audio_track_chains = push_chain_list(
        *core, services, arrangement.audio_tracks, core->audio_track_chains, bus_ids, messages,
        [&](std::size_t k, audio::Owned<audio::EffectChain> chain) {
            return static_cast<bool>(send_to_engine(*core, audio::cmd::SetAudioChain{k, std::move(chain)}));
        },
        [&](std::size_t k, std::vector<EffectMeter> meters) {
            if (core->audio_chain_meters.size() < k + 1) core->audio_chain_meters.resize(k + 1);
            std::vector<AudioEffectMeter>& row = core->audio_chain_meters[k];
            row.clear();
            for (EffectMeter& m : meters) row.push_back({arrangement.audio_tracks[k].id, m.effect, std::move(m.cell)});
        });
    if (core->audio_chain_meters.size() > arrangement.audio_tracks.size())
        core->audio_chain_meters.resize(arrangement.audio_tracks.size());
    for (std::size_t k = 0; k < core->audio_chain_meters.size(); ++k)
        for (AudioEffectMeter& m : core->audio_chain_meters[k]) m.track = arrangement.audio_tracks[k].id;

    // 12. The section rigs.
    for (std::string& m : push_audio_rigs(*core, arrangement, rate, services, bus_ids)) messages.push_back(std::move(m));

    // 13. The bus graph; a routing that cannot be ordered plays as if there were no buses.
    audio::BusGraph graph;
    if (auto prepared = audio::prepare_bus_graph(arrangement, routings)) graph = std::move(*prepared);
    else messages.push_back(prepared.error());
    audio::BuiltBusGraph built =
        audio::build_bus_graph(std::move(graph), arrangement, track_ids, instrument_inputs(core->sources));
    for (std::string& w : built.warnings) messages.push_back(std::move(w));
    (void)send_to_engine(*core,
                         audio::cmd::SetBuses{std::make_shared<const audio::BusGraph>(std::move(built.graph))});

    // 14. The buses' chains.
    core->bus_chains = push_chain_list(
        *core, services, arrangement.buses, core->bus_chains, bus_ids, messages,
        [&](std::size_t m, audio::Owned<audio::EffectChain> chain) {
            return static_cast<bool>(send_to_engine(*core, audio::cmd::SetBusChain{m, std::move(chain)}));
        },
        [](std::size_t, std::vector<EffectMeter>) {});

    // 15. The master chain.
    const project::EffectChain& master = arrangement.master.effects;
    if (core->master_chain && project::effect_chain_eq(*core->master_chain, master)) return messages;
    BuiltChain chain = build_effect_chain(master, rate, live_chain_context(*services.plugins), bus_ids);
    for (const std::string& t : chain.warnings) messages.push_back("Master: " + t);
    std::vector<EffectMeter> meters = chain_meter_cells(master, *chain.chain);
    if (send_to_engine(*core, audio::cmd::SetMasterChain{audio::Owned<audio::EffectChain>(std::move(chain.chain))})) {
        core->master_chain_meters = std::move(meters);
        core->master_chain = clone_effect_chain(master);
    }
    return messages;
}

void set_track_levels(Audio& audio, const std::vector<float>& levels) {
    auto core = audio.core.lock();
    // Vectors of floats compare by value: a NaN level is never equal and is sent again.
    if (!core->track_levels_unsent && core->track_levels == levels) return;
    core->track_levels = levels;
    core->track_levels_unsent = false;
    if (core->engine) core->track_levels_unsent = !send_to_engine(*core, audio::cmd::SetTrackLevels{levels});
}

bool midi_effect_records_equal(std::span<const LiveMidiEffect> a, std::span<const LiveMidiEffect> b) {
    // Each kind holds only the fields that count for it; == compares floats by value.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!(a[i] == b[i])) return false;
    return true;
}

audio::Owned<audio::LivePlayer> live_midi_player(const std::vector<LiveMidiEffect>& records) {
    std::vector<audio::LiveMidiEffect> engine;
    engine.reserve(records.size());
    for (const LiveMidiEffect& r : records) engine.push_back(engine_record(r));
    return audio::Owned<audio::LivePlayer>(std::make_unique<audio::LivePlayer>(audio::new_live_midi_player(engine, 240.0)));
}

void set_live_midi_effects(Audio& audio, std::optional<std::vector<LiveMidiEffect>> records) {
    auto core = audio.core.lock();
    const bool same = (!records && !core->live_midi_effects) ||
                      (records && core->live_midi_effects && midi_effect_records_equal(*records, *core->live_midi_effects));
    if (same && !(core->engine && core->live_midi_effects_unsent)) return;
    core->live_midi_effects = records;
    audio::Owned<audio::LivePlayer> player = records ? live_midi_player(*records) : audio::Owned<audio::LivePlayer>();
    // Without an engine the send fails and the stored value is what the next engine gets.
    const bool sent = static_cast<bool>(send_to_engine(*core, audio::cmd::SetLiveMidiEffects{std::move(player)}));
    core->live_midi_effects_unsent = core->engine && !sent;
}

}  // namespace ortle::desktop
