/*
 * Brings the audio engine up and keeps it told what the desktop side knows. audio_startup, the
 * body of the start-up thread, prepares folders, loads the fonts and settings, opens a device and
 * hands the engine to start_engine, which installs it and replays the mirror kept in AudioCore.
 * Those replayed commands pass through send_to_engine under the `core` lock, while the larger
 * pushes run after the lock is released because they take it themselves. A separate mutex in
 * `loops` guards the stop and done flags, through which other threads end the start-up or wait for
 * it.
 */
#include "audio/audio_state.hpp"


#include <chrono>
#include <cstdio>
#include <mutex>
#include <system_error>
#include <thread>

#include "app/app.hpp"
#include "audio/effect_chains.hpp"
#include "audio/input_plan.hpp"
#include "audio/sampled_instruments.hpp"
#include "audio/sound_sources.hpp"
#include "audio/section_rigs.hpp"
#include "ortle/audio/dsp/soundfont_instrument.hpp"
#include "ortle/audio/engine/link.hpp"
#include "ortle/audio/midi/midi_clock_port.hpp"
#include "ortle/audio/player/sources.hpp"
#include "ortle/base/utf8.hpp"
#include "ortle/sampler/instrument/assets.hpp"

namespace ortle::desktop {

audio::cmd::SetTransport transport_command(const TransportSettings& s) {
    audio::cmd::SetTransport c;
    // Without a loop the start and end keep the command's own defaults; loop_on tells the engine
    // that they don't count.
    c.loop_on = s.loop.has_value();
    if (s.loop) {
        c.loop_start = s.loop->first;
        c.loop_end = s.loop->second;
    }
    c.speed = s.speed;
    c.count_in_bars = s.count_in_bars;
    c.metronome = s.metronome;
    c.metronome_accent = s.metronome_accent;
    c.ignore_repeats = s.ignore_repeats;
    c.metronome_sound = s.metronome_sound;
    c.stretch_quality = s.stretch;
    c.metronome_volume = s.metronome_volume;
    return c;
}

namespace {

// After this, these five services can be used without a null check. The others stay as given:
// audio_startup uses `opener` unchecked, so the caller must supply one, while the folder
// functions, the MIDI ports and the crash context may be empty.
AudioServices with_stand_ins(AudioServices services) {
    if (!services.plugins) services.plugins = unhosted_plugins();
    if (!services.instruments) services.instruments = sampled_instruments();
    if (!services.aidi) services.aidi = std::make_shared<AidiRenderTable>();
    if (!services.lanes) services.lanes = unplayed_audio_lanes();
    if (!services.rigs) services.rigs = section_rig_planner();
    return services;
}

}  // namespace

Audio::Audio(AudioServices services) : services_(with_stand_ins(std::move(services))) {}

// The caller holds the `core` lock, since the engine pointer and ring_stalled are both read and
// changed here. A refusal by the ring itself is returned at once; only a full ring is tried again,
// with the same command.
base::Result<void> send_to_engine(AudioCore& core, audio::EngineCommand command) {
    if (!core.engine) return base::fail(core.message ? *core.message : std::string(kAudioStarting));
    const auto deadline = std::chrono::steady_clock::now() + kSendWaitBound;
    for (;;) {
        auto queued = audio::try_push_command(*core.engine, command);
        if (!queued) return base::fail(std::move(queued).error());
        if (*queued) {
            core.ring_stalled = false;
            return {};
        }
        // Only the first send into a stalled ring pays the wait. Twenty commands in a row then
        // cost about 250 ms instead of 5 s, since the other nineteen try once and fail. One
        // success clears the flag and restores the full wait.
        if (core.ring_stalled || std::chrono::steady_clock::now() >= deadline) {
            core.ring_stalled = true;
            return base::fail("audio queue full");
        }
        // A block is a few milliseconds; looking again well within one keeps the wait short.
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
}

namespace {

std::string join_warnings(const std::vector<std::string>& warnings) {
    std::string out;
    for (const auto& w : warnings) {
        if (!out.empty()) out += ' ';
        out += w;
    }
    return out;
}

// A missing folder, a missing file and a failed look at the file all give none; the error_code
// form keeps the file system from throwing.
std::optional<std::filesystem::path> existing_file(const std::optional<std::filesystem::path>& folder,
                                                   const char* name) {
    if (!folder) return std::nullopt;
    auto path = *folder / "soundfonts" / name;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
    return path;
}

}  // namespace

std::vector<std::string> start_engine(Audio& audio, std::shared_ptr<audio::Engine> engine) {
    const AudioServices& services = audio.services();
    // Recorded before the engine is installed, so a crash during the replay already names the
    // device.
    if (services.crash != nullptr) {
        services.crash->set_crash_context("audio", std::string(driver_word(engine->setup.driver)) + " \u00b7 " +
                                                       engine->output_device_name + " \u00b7 " +
                                                       std::to_string(engine->sample_rate) + " Hz");
    }
    std::vector<project::SoundSource> sources;
    std::vector<project::EffectChain> chains;
    std::optional<ProjectCopy> project;
    {
        auto core = audio.core.lock();
        // The engine is asked about its font before the next line moves the pointer away.
        core->soundfont_name = engine->has_soundfont() ? core->soundfont_file_name : std::nullopt;
        core->engine = std::move(engine);
        // The flag described the previous engine's ring; left raised, the first send to a full new
        // ring would not wait.
        core->ring_stalled = false;
        if (core->timeline) (void)send_to_engine(*core, audio::cmd::SetTimeline{core->timeline});
        (void)send_to_engine(*core, transport_command(core->transport));
        for (const auto& m : core->track_mixes)
            (void)send_to_engine(*core, audio::cmd::SetTrackMix{m.track, m.mute, m.solo, m.volume, m.pan});
        // True when the send failed, which marks the levels as still owed to this engine.
        core->track_levels_unsent = !send_to_engine(*core, audio::cmd::SetTrackLevels{core->track_levels});
        if (core->live_midi_effects) {
            core->live_midi_effects_unsent =
                !send_to_engine(*core, audio::cmd::SetLiveMidiEffects{live_midi_player(*core->live_midi_effects)});
        }
        if (core->link) (void)send_to_engine(*core, audio::cmd::SetLink{audio::link_session_new(core->link, 4.0)});
        // A new session event ring (the previous one closes); the launch quantise is sent again
        // by the next input plan.
        auto ring = new_session_event_ring();
        (void)send_to_engine(*core, audio::cmd::SessionCommand{audio::cmd::SetSessionEvents{std::move(ring.producer)}});
        core->session_players.session_events = std::move(ring.consumer);
        core->launch_quantise_sent = 255;
        // The sources and chains are taken out and the rest is cleared because later pushes send
        // only differences from the mirror. An entry left over from the old engine would look
        // already sent, and the new engine would never get it. The taken lists are then pushed
        // back in below.
        sources = std::exchange(core->sources, {});
        chains = std::exchange(core->track_chains, {});
        core->chain_meters.clear();
        core->audio_track_chains.clear();
        core->rig_plans_sent.clear();
        core->audio_chain_meters.clear();
        core->bus_chains.clear();
        core->master_chain.reset();
        // Copied, not moved out: the plan is built from it without the lock, and the original
        // stays for the next engine.
        project = core->project_copy;
    }
    // The pushes take the lock themselves; with the mirror empty, every track is sent anew.
    std::vector<std::string> warnings = desktop::push_sound_sources(audio, sources);
    // The warnings keep the order of the pushes: sources, chains, input plan, MIDI clock.
    for (std::string& w : desktop::push_track_chain(audio, chains)) warnings.push_back(std::move(w));
    if (project) {
        for (std::string& w : desktop::input_monitoring_plan(audio, project->arrangement, project->track_ids,
                                                             project->routings, project->media_folder))
            warnings.push_back(std::move(w));
    }
    if (auto clock = push_midi_clock(audio)) warnings.push_back(std::move(*clock));
    return warnings;
}

// Copies what it needs under the lock and opens the port without it, so a slow port doesn't hold
// up other users of the audio state.
std::optional<std::string> push_midi_clock(Audio& audio) {
    std::shared_ptr<audio::Engine> engine;
    std::optional<std::string> port_name;
    std::optional<std::uint8_t> mtc;
    bool no_beats = false;
    {
        auto core = audio.core.lock();
        if (!core->engine) return std::nullopt;
        // The shared pointer keeps this engine alive even if another one is installed in the
        // meantime.
        engine = core->engine;
        port_name = core->config.midi_clock;
        mtc = core->config.mtc_fps;
        no_beats = core->config.no_clock_beats;
    }
    audio::Owned<audio::MidiClock> clock;
    // With no port chosen the clock stays empty, and that empty clock is still sent to the engine.
    if (port_name) {
        const auto& ports = audio.services().midi_ports;
        if (!ports) return "MIDI clock: the ALSA sequencer is not available";
        auto port = audio::open_midi_clock_port(*ports, *port_name);
        if (!port) return "MIDI clock: " + port.error();
        // The clock gets its own cell holding the latency as it is at this moment, not the
        // engine's live value.
        auto latency = std::make_shared<std::atomic<std::uint32_t>>(
            engine->device_status->output_latency_us.load(std::memory_order_relaxed));
        auto started = audio::start_midi_clock(std::move(*port), std::move(latency));
        if (!started) return "MIDI clock: " + started.error();
        clock = std::move(*started);
        clock->clock_beats = !no_beats;
        if (mtc) {
            clock->mtc_mode = audio::kTimecodeNeedsFullFrame;
            // 24 and 25 are kept and every other stored rate becomes 30, so a setting of 29 runs
            // at 30.
            clock->fps = (*mtc == 24 || *mtc == 25) ? *mtc : 30;
        } else {
            clock->mtc_mode = audio::kTimecodeOff;
        }
    }
    (void)audio::push_command(*engine, audio::cmd::SetMidiClock{std::move(clock)});
    return std::nullopt;
}

std::pair<std::shared_ptr<const audio::TimelinePair>, std::uint8_t> shared_timeline(Audio& audio) {
    auto core = audio.core.lock();
    // 2 is no variant: it tells the caller that there is no timeline, so the pointer must not be
    // used.
    if (!core->timeline) return {nullptr, 2};
    const bool second = core->transport.loop.has_value() || core->transport.ignore_repeats;
    return {core->timeline, second ? 1 : 0};
}

std::optional<std::filesystem::path> soundfont_path(const AudioServices& services) {
    // The folder function may itself be empty, which counts as an unknown folder.
    return existing_file(services.resource_folder ? services.resource_folder() : std::nullopt, kGeneralMidiFontName);
}

std::optional<std::filesystem::path> clean_soundfont_path(const AudioServices& services) {
    return existing_file(services.resource_folder ? services.resource_folder() : std::nullopt, kCleanFontName);
}

audio::DeviceSetup device_setup(const AudioSetupJson& setup) {
    audio::DeviceSetup d;
    d.driver = driver_code(setup.driver);
    d.device_name = setup.device;
    d.sample_rate = setup.sample_rate;
    d.buffer_frames = setup.buffer_frames;
    return d;
}

// Don't call this with the `core` lock held: the start-up needs that lock to go on, so the wait
// could last its whole minute.
void wait_for_audio_startup(Audio& audio) {
    std::unique_lock lock(audio.loops.mutex);
    if (!audio.loops.started) return;
    // The condition is also checked before sleeping, so a start-up that has already finished is
    // not waited for.
    audio.loops.wake.wait_for(lock, std::chrono::minutes(1),
                              [&] { return audio.loops.startup_done || audio.loops.stop; });
}

namespace {

// Whether the audio side was told to stop: the start-up then ends after the step it is in.
bool startup_told_to_stop(Audio& audio) {
    // `stop` is a plain flag, so it is read only under the mutex.
    std::lock_guard lock(audio.loops.mutex);
    return audio.loops.stop;
}

}  // namespace

void audio_startup(App& app, Audio& audio) {
    // Whatever waits for the start-up is let go when it ends.
    struct Done {
        Audio& audio;
        // Runs on every way out, early returns included; otherwise a start-up that was stopped
        // would leave its waiters to their timeout. The mutex is released before the notification
        // so that a woken thread can take it at once.
        ~Done() {
            {
                std::lock_guard lock(audio.loops.mutex);
                audio.loops.startup_done = true;
            }
            audio.loops.wake.notify_all();
        }
    } done{audio};
    const AudioServices& services = audio.services();
    const auto data = services.data_folder ? services.data_folder() : std::nullopt;
    // 1–3: the instruments folder (made when missing) and the recording folder (not made here).
    std::optional<std::filesystem::path> instruments;
    if (data) {
        std::error_code ec;
        std::filesystem::create_directories(*data / "instruments", ec);
        // A folder that already exists is no error, so the path stays none only when it could not
        // be made.
        if (!ec) instruments = *data / "instruments";
    }
    {
        auto core = audio.core.lock();
        core->instruments_dir = instruments;
        core->recording_dir = data ? std::optional(*data / "Recording") : std::nullopt;
    }
    if (startup_told_to_stop(audio)) return;
    // The shipped tape instruments' samples, when the resource folder holds them.
    if (const auto resources = services.resource_folder ? services.resource_folder() : std::nullopt) {
        std::error_code ec;
        if (std::filesystem::is_directory(*resources / "tape", ec)) sampler::sampler_assets_ready(*resources);
    }
    // 4–6: the SoundFonts (each a long read, so the stop is looked at before each).
    if (startup_told_to_stop(audio)) return;
    const auto general = soundfont_path(services);
    if (const auto clean = clean_soundfont_path(services)) {
        auto font = audio::load_soundfont(*clean);
        // This font is optional: a failure goes to stderr and never into the status message.
        if (font) audio::set_shared_soundfont(std::move(*font));
        else std::fprintf(stderr, "Clean guitar font not loaded: %s\n", font.error().c_str());
    }
    std::shared_ptr<const audio::SoundFont> soundfont;
    std::optional<std::string> warning;
    if (startup_told_to_stop(audio)) return;
    if (!general) {
        // The start-up goes on without a font; the device is then opened with an empty one.
        warning = "Built-in SoundFont not found; playback will be silent.";
    } else if (auto font = audio::load_soundfont(*general)) {
        soundfont = std::move(*font);
    } else {
        warning = "SoundFont: " + font.error();
    }
    // 7–8: the settings; the path is kept whenever the folder resolved.
    AudioConfig config;
    std::optional<std::filesystem::path> settings_path;
    if (data) {
        std::error_code ec;
        std::filesystem::create_directories(*data, ec);
        settings_path = *data / kAudioSettingsFile;
        // If the folder could not be made, this simply yields the defaults.
        config = load_audio_settings(*settings_path);
    }
    {
        auto core = audio.core.lock();
        core->soundfont = soundfont;
        // The name is stored only for a font that really loaded. It and the configuration must be
        // in place before start_engine, which copies the name for the status and reads the MIDI
        // clock options.
        core->soundfont_file_name =
            soundfont && general ? std::optional(base::decode_utf8_lossy(general->filename().native())) : std::nullopt;
        core->config = config;
        core->settings_path = settings_path;
    }
    // 9–10: the chosen device, else the system's audio.
    if (startup_told_to_stop(audio)) return;
    std::optional<std::string> error;
    std::shared_ptr<audio::Engine> engine;
    if (auto opened = services.opener->open(soundfont, device_setup(config.setup))) {
        engine = std::move(*opened);
    } else if (config.setup == AudioSetupJson{}) {
        // The set-up that failed was already the default one, so there is nothing else to fall
        // back to.
        error = opened.error();
    } else if (!startup_told_to_stop(audio)) {
        // There is room for one text only, so this replaces an earlier SoundFont warning.
        warning = "Couldn't open the chosen audio device (" + opened.error() + "); using the system's audio (ALSA).";
        // When this fails too, `engine` stays empty and the sends that follow are refused with the
        // stored message.
        if (auto fallback = services.opener->open_default(soundfont)) engine = std::move(*fallback);
        else error = fallback.error();
    }
    // An engine opened while the program began to end closes here, never installed.
    if (startup_told_to_stop(audio)) return;
    // 11–12.
    if (engine) {
        const auto warnings = start_engine(audio, std::move(engine));
        // Warnings from the replay replace the earlier one; without any, the earlier one stands.
        if (!warnings.empty()) warning = join_warnings(warnings);
    }
    {
        auto core = audio.core.lock();
        // An error wins over a warning, and with neither the old message is cleared.
        core->message = error ? error : warning;
    }
    // 13, unless the windows are going.
    if (!startup_told_to_stop(audio)) app.emit(kAudioStatus);
}

std::optional<std::filesystem::path> program_resource_folder() {
    std::error_code ec;
    // The link leads to the running program's real path, whatever the current folder is. For
    // /opt/app/bin/prog the folders tried are /opt/app/bin/resources and then
    // /opt/app/share/tunvale.
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return std::nullopt;
    const auto beside = exe.parent_path() / "resources";
    if (std::filesystem::is_directory(beside, ec)) return beside;
    const auto shared = exe.parent_path().parent_path() / "share" / "tunvale";
    if (std::filesystem::is_directory(shared, ec)) return shared;
    return std::nullopt;
}

}  // namespace ortle::desktop
