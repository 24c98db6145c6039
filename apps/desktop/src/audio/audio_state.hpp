#pragma once
// The managed state `Audio`: the desktop side of the audio engine. It holds the running engine,
// the settings of audio-settings.json, the practice transport and the engine mirror (what the
// engine was last told, so that later pushes send only differences and a new engine can be told
// everything again). Its lock `core` guards the AudioCore; every engine command the desktop side
// sends goes through send_to_engine with that lock held, so the commands of one operation reach
// the audio thread together and in order.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/document_names.hpp"
#include "app/events.hpp"
#include "audio/audio_settings.hpp"
#include "audio/engine_neighbours.hpp"
#include "audio/engine_opener.hpp"
#include "audio/launch_log.hpp"
#include "audio/render_table.hpp"
#include "ortle/audio/dsp/effect.hpp"
#include "ortle/audio/engine/engine.hpp"
#include "ortle/audio/midi/midi_ports.hpp"
#include "ortle/audio/wav/take_cache.hpp"
#include "ortle/base/clock.hpp"
#include "ortle/base/guarded.hpp"
#include "ortle/base/thread.hpp"
#include "ortle/document/crash_context.hpp"
#include "ortle/document/document_audio.hpp"
#include "ortle/document/engine_forms.hpp"
#include "ortle/json/record/record.hpp"
#include "ortle/project/arrangement/arrangement.hpp"
#include "ortle/project/effects/effect_spec.hpp"
#include "ortle/project/sources/sound_source.hpp"

namespace ableton {
class Link;
}
namespace ortle::audio {
struct TimelinePair;
struct LivePlayer;
class WsolaStretcher;
}  // namespace ortle::audio

namespace ortle::desktop {

class App;
class Audio;

// The practice transport, sent whole as one engine command.
struct TransportSettings {
    std::optional<std::pair<double, double>> loop;  // ticks, 240 a space; none: off
    double speed = 1.0;                             // 0.25 to 2.0
    std::uint32_t count_in_bars = 0;                // 0 to 8
    bool metronome = false;
    bool metronome_accent = true;
    bool ignore_repeats = false;
    std::uint8_t metronome_sound = 0;  // 0 beep, 1 side stick, 2 woodblock
    std::uint8_t stretch = 1;          // 0 fast, 1 balanced, 2 best
    std::uint8_t metronome_volume = 96;
    friend bool operator==(const TransportSettings&, const TransportSettings&) = default;
};

audio::cmd::SetTransport transport_command(const TransportSettings& settings);

// The clip-launcher session's play state as the transport event shows it.
struct SessionQueued {
    std::optional<std::uint32_t> row;  // none: a stop is queued
    double beats = 0.0;
    double seconds = 0.0;
    friend bool operator==(const SessionQueued&, const SessionQueued&) = default;
};
struct SessionTrackState {
    std::string track;
    std::optional<std::uint32_t> playing;
    double progress = 0.0;
    std::optional<SessionQueued> queued;
    bool off_arrangement = false;
    std::optional<std::uint32_t> recording;
    bool record_queued = false;
    std::uint32_t pass = 0;
    friend bool operator==(const SessionTrackState&, const SessionTrackState&) = default;
};
struct SessionPlayState {
    bool active = false;
    std::optional<double> tempo;
    std::vector<SessionTrackState> tracks;
    friend bool operator==(const SessionPlayState&, const SessionPlayState&) = default;
};

inline auto describe_json(json::Tag<SessionQueued>) {
    return json::record<SessionQueued>("SessionQueued", json::field("row", &SessionQueued::row),
                                       json::field("beats", &SessionQueued::beats),
                                       json::field("seconds", &SessionQueued::seconds));
}
inline auto describe_json(json::Tag<SessionTrackState>) {
    using S = SessionTrackState;
    return json::record<S>("SessionTrackState", json::field("track", &S::track), json::field("playing", &S::playing),
                           json::field("progress", &S::progress), json::field("queued", &S::queued),
                           json::field("offArrangement", &S::off_arrangement),
                           json::field("recording", &S::recording), json::field("recordQueued", &S::record_queued),
                           json::field("pass", &S::pass));
}
inline auto describe_json(json::Tag<SessionPlayState>) {
    return json::record<SessionPlayState>("SessionPlayState", json::field("active", &SessionPlayState::active),
                                          json::field("tempo", &SessionPlayState::tempo),
                                          json::field("tracks", &SessionPlayState::tracks));
}

// What the last timeline build of a document keeps for the next one (song_mirror.cpp): each
// tablature track's share of both Timelines with what it was built from beside the track (its
// revision, its transpose as sent, its name and channel), each track's share of the tempo list
// by its revision, and the song's tempo list and head revision of the build.
struct KeptTimeline {
    struct Track {
        std::uint64_t revision = 0;  // 0: nothing kept
        std::int8_t transpose = 0;
        std::string label;
        std::uint8_t channel = 0;
        std::uint64_t tempo_revision = 0;  // the revision `tempo` was worked out at
        std::vector<core::TrackChange> tempo;
    };
    std::uint64_t document = 0;
    std::uint64_t head = 0;
    std::vector<core::SongTempo> tempos;
    std::vector<Track> tracks;
    audio::TimelineMade made;
};

struct AudioCore;

// What the clip-launcher session gives the audio side; none until that subsystem exists.
class SessionHooks {
public:
    virtual ~SessionHooks() = default;
    // Once per transport tick, before the snapshot; takes the locks it needs itself.
    virtual void session_tick(App& app) = 0;
    // The session's play state at `position` (ticks) and `speed` (a factor); none when the
    // session has nothing to show. Called with the Audio lock held.
    virtual std::optional<SessionPlayState> session_play_state(const AudioCore& core, audio::Engine& engine,
                                                               const audio::TimelinePair& timeline, double position,
                                                               double speed) = 0;
    // Writes what the launch log says the session played into the arrangement (a working copy
    // the caller commits); `position` is the play position in ticks when the log ended.
    virtual void record_into_slots(project::Arrangement& arrangement, const std::vector<LaunchLogEntry>& entries,
                                   double position, const audio::TimelinePair& timeline) = 0;
};

// Where the audio side's outside services come from.
struct AudioServices {
    std::shared_ptr<EngineOpener> opener;
    std::shared_ptr<audio::MidiPortLayer> midi_ports;  // the MIDI clock's port
    CrashContext* crash = nullptr;                     // none: nothing recorded
    SessionHooks* session = nullptr;
    // The parts of the program the pushes build with; the audio state puts a stand-in in place
    // of each one left empty (engine_neighbours.hpp) and the section-rig planner of
    // audio/section_rigs.hpp in place of an empty `rigs`. The lane builder lives above the audio
    // side: the program root gives it (with_take_lanes, arrange/take_lanes.hpp).
    std::shared_ptr<PluginProcessors> plugins;
    std::shared_ptr<InstrumentLoaders> instruments;
    std::shared_ptr<AidiRenderTable> aidi;  // the finished AI DI renders, which the state owns
    std::shared_ptr<AudioLaneBuilder> lanes;
    std::shared_ptr<RigPlanner> rigs;
    // The folder of the shipped resources (its "soundfonts" and "tape"); none when unknown.
    std::function<std::optional<std::filesystem::path>()> resource_folder;
    // The application data folder; none when it cannot be resolved.
    std::function<std::optional<std::filesystem::path>()> data_folder;
};

// A meter an effect publishes, by the effect's id.
struct EffectMeter {
    std::string effect;
    std::shared_ptr<audio::MeterCell> cell;
};
struct AudioEffectMeter {
    std::string track;  // the audio track's id
    std::string effect;
    std::shared_ptr<audio::MeterCell> cell;
};

// What the input plan was last built from, so that a new engine gets the same plan.
struct ProjectCopy {
    project::Arrangement arrangement;
    std::vector<std::string> track_ids;       // the tab tracks' set-up ids, in song order
    std::vector<project::Routing> routings;   // of the tab tracks, then the MIDI tracks
    std::filesystem::path media_folder;
};

struct AudioCore {
    TransportSettings transport;
    std::optional<std::pair<double, double>> take_marker;  // punch-in and punch-out in seconds
    AudioConfig config;
    std::optional<std::filesystem::path> settings_path;
    std::shared_ptr<const audio::SoundFont> soundfont;
    // The loaded General MIDI font's file name, and the name the status shows: the same while
    // the running engine holds the font, none otherwise.
    std::optional<std::string> soundfont_file_name;
    std::optional<std::string> soundfont_name;
    std::shared_ptr<audio::Engine> engine;
    std::optional<std::string> message;  // the one start-up or device text
    bool device_lost = false;
    std::optional<std::filesystem::path> instruments_dir;
    std::optional<std::filesystem::path> recording_dir;

    // The engine mirror.
    std::shared_ptr<const audio::TimelinePair> timeline;
    std::uint64_t timeline_generation = 0;
    KeptTimeline kept_timeline;  // what the next timeline of the same document may take
    std::vector<std::vector<std::uint16_t>> open_strings;  // per tab track, open-string pitches
    std::vector<std::int32_t> bar_starts;                  // first space of every bar
    std::vector<project::Polymeter> polymeters;
    std::vector<MixEntry> track_mixes;  // at most one per track, in the order last set
    std::optional<std::vector<std::uint16_t>> play_tracks;
    std::vector<project::SoundSource> sources;
    std::vector<project::EffectChain> track_chains;
    std::vector<std::vector<EffectMeter>> chain_meters;  // per engine track
    // Per audio track and per bus the chain the engine holds; none: never given one.
    std::vector<std::optional<project::EffectChain>> audio_track_chains;
    std::vector<std::optional<RigPlan>> rig_plans_sent;  // per audio track; none: no plan installed
    std::vector<std::vector<AudioEffectMeter>> audio_chain_meters;  // per audio track
    std::vector<std::optional<project::EffectChain>> bus_chains;
    std::vector<EffectMeter> master_chain_meters;
    std::optional<project::EffectChain> master_chain;
    std::vector<float> track_levels;
    bool track_levels_unsent = false;  // the running engine did not get the last levels
    std::shared_ptr<const audio::AudioTrackSet> audio_lanes;
    std::size_t audio_lane_count = 0;  // lanes of audio_lanes
    std::vector<std::string> playback_warnings;
    std::optional<ProjectCopy> project_copy;
    std::optional<std::vector<LiveMidiEffect>> live_midi_effects;
    bool live_midi_effects_unsent = false;  // the running engine did not get the last player
    std::optional<std::uint16_t> live_input_track;
    std::vector<std::string> armed;
    SessionPlayers session_players;
    std::vector<std::shared_ptr<const std::vector<float>>> take_buffers;
    // The take audio the lanes play, decoded once per file and rate; every lane build prunes it.
    audio::TakeAudioCache take_cache;
    std::uint8_t launch_quantise_sent = 255;
    std::shared_ptr<ableton::Link> link;  // none: Link is off

    // A send found the command ring full for its whole wait: until one gets through, sends
    // do not wait again (send_to_engine).
    bool ring_stalled = false;
    // The time stretchers of the audio lanes and of session clips, per audio track, made for
    // `stretcher_rate` and `stretcher_quality` and shared by every lane description built since.
    std::vector<std::shared_ptr<audio::WsolaStretcher>> lane_stretchers, clip_stretchers;
    std::uint32_t stretcher_rate = 0;
    std::uint8_t stretcher_quality = 255;
};

// The audio side as the open document reaches it (document_audio.hpp): each operation takes the
// `core` lock itself, so a caller may hold Docs (Docs before core, never the other way round).
class Audio final : public DocumentAudio {
public:
    // A stand-in takes the place of each neighbour the services leave empty.
    explicit Audio(AudioServices services);
    Audio(const Audio&) = delete;
    Audio& operator=(const Audio&) = delete;
    // Stops the audio threads and waits for them (stop_threads).
    ~Audio() override;

    base::Guarded<AudioCore> core;
    const AudioServices& services() const { return services_; }

    // ---- the document's side (document_link.cpp)
    void load_new_song(const core::Song& song, const AutomationLists& automation, const MidiSongData& midi,
                       const SongRevisions& revisions) override;
    void reload_song(const core::Song& song, const AutomationLists& automation, const MidiSongData& midi,
                     const SongRevisions& revisions) override;
    void store_polymeters(const std::vector<project::Polymeter>& regions) override;
    void set_track_levels(const std::vector<float>& levels) override;
    std::vector<std::string> push_sound_sources(const std::vector<project::SoundSource>& sources) override;
    std::vector<std::string> push_track_chain(const std::vector<project::EffectChain>& chains) override;
    void push_effect_param(const ChainRef& chain, std::size_t effect, const std::string& name, float value) override;
    void push_effect_bypass(const ChainRef& chain, std::size_t effect, bool bypass) override;
    void push_audio_track_chain(const project::Arrangement& arrangement) override;
    std::vector<std::string> input_monitoring_plan(const std::vector<std::string>& setup_ids,
                                                   const std::vector<project::Routing>& routings,
                                                   const std::filesystem::path& media_folder,
                                                   const project::Arrangement& arrangement) override;
    // Renews the session players' track lists and sends every playing slot its rebuilt launch
    // (session_player.cpp).
    void push_session_state(const core::Song& song, const project::Project& project,
                            const std::filesystem::path& media_folder) override;
    std::optional<std::size_t> live_midi_track() override;
    void set_live_midi_effects(std::optional<std::vector<LiveMidiEffect>> chain) override;
    PracticeState track_mix_snapshot() override;
    void restore_practice_state(const PracticeState& state) override;

    // The start-up thread, the watchdog and the transport emitter; started once.
    struct Loops {
        std::mutex mutex;
        std::condition_variable wake;
        bool stop = false;
        bool started = false;
        // Set when the start-up thread has loaded the fonts and opened (or failed to open) the
        // device; `wake` is notified then.
        bool startup_done = false;
        std::vector<base::Thread> threads;
    };
    Loops loops;
    // Tells the start-up thread, the watchdog and the transport emitter to stop and waits until
    // they have ended; none is started afterwards. The start-up thread ends its current step and
    // skips the rest (an engine it has opened is closed unused). Called before any managed state
    // goes (app/states.hpp), since these threads use the others; again by the destructor.
    void stop_threads();

private:
    AudioServices services_;
};

// The one way an engine command is sent: into the running engine's ring (its refusals "audio
// queue full" and "audio queue poisoned"), or, without an engine, refused with the stored
// message or "Audio is still starting.". The command is consumed either way.
//
// While the ring is full the send waits for the audio thread to make room (it empties the ring
// at the start of every block and never takes the Audio lock), for at most kSendWaitBound. A ring
// still full after that means a stalled audio thread: the send fails with "audio queue full" and
// the sends after it fail at once, without waiting, until one gets through again, so that a
// stalled engine holds the Audio lock for one bound at most. Callers record only what was sent:
// an entry of the mirror whose send failed stays unsent and the next push sends it again.
base::Result<void> send_to_engine(AudioCore& core, audio::EngineCommand command);

// How long one send waits for room in a full command ring. The audio thread drains the ring every
// block (at most a few tens of milliseconds even with large buffers), so 250 ms is many blocks of
// slack for a busy machine while still short enough that a stalled engine never stalls the
// program's other users of the Audio lock (the 33 ms transport event, the 500 ms watchdog) for
// long.
inline constexpr std::chrono::milliseconds kSendWaitBound{250};

inline constexpr const char* kAudioStarting = "Audio is still starting.";

// Installs a newly opened engine and tells it everything the mirror holds; the pushes' warnings
// in order.
std::vector<std::string> start_engine(Audio& audio, std::shared_ptr<audio::Engine> engine);

// Hands the MIDI clock output to the running engine; "MIDI clock: …" when the port cannot be
// opened. Does nothing without an engine.
std::optional<std::string> push_midi_clock(Audio& audio);

// A copy of the timeline with the variant playback uses (1 with the loop or ignoreRepeats on,
// else 0); none and 2 without a timeline.
std::pair<std::shared_ptr<const audio::TimelinePair>, std::uint8_t> shared_timeline(Audio& audio);

// The shipped General MIDI SoundFont and the clean-guitar font, each only when the file exists.
std::optional<std::filesystem::path> soundfont_path(const AudioServices& services);
std::optional<std::filesystem::path> clean_soundfont_path(const AudioServices& services);
inline constexpr const char* kGeneralMidiFontName = "FluidR3_GM.sf2";
inline constexpr const char* kCleanFontName = "tunvale-clean-di.sf2";

// The device set-up of the saved settings.
audio::DeviceSetup device_setup(const AudioSetupJson& setup);

// Sent when the audio side's status changed (the device started, failed or was switched); the
// page asks for the status anew.
inline constexpr auto kAudioStatus = declare_event<void>("audio-status");

// The start-up thread's body: folders, SoundFonts, settings, then the device (falling back to
// the system's audio), then `audio-status`. Once the audio side is told to stop it ends after
// the step it is in: no font is loaded, no device opened or engine installed, no event sent.
void audio_startup(App& app, Audio& audio);

// Waits, when the start-up thread is running, until it has finished (at most a minute, or until
// the audio side stops): what opens a device or renders offline takes the fonts it loads, and an
// engine opened or a render made before them would stay silent.
void wait_for_audio_startup(Audio& audio);

// Starts, once, the threads "ortle-audio-start" (audio_startup), "ortle-watchdog" (a tick every
// 500 ms) and "ortle-transport" (a tick every 33 ms), timed by `clock`; nothing once the audio
// side was told to stop. A thread that cannot be started ends the program with "failed to spawn
// thread".
void start_audio_threads(App& app, Audio& audio, base::Clock& clock = base::real_clock());

// The program's folder of shipped resources: "resources" beside the program, else
// "<prefix>/share/tunvale".
std::optional<std::filesystem::path> program_resource_folder();

}  // namespace ortle::desktop
