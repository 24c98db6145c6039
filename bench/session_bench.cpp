// The clip-launcher session at full load: 64 event clips and 64 audio clips playing, through the
// segment step and the mixing of the audio clips, 64 frames at 48 kHz. The figure to read is the
// time per segment against the real-time budget of 64 frames (1.333 ms). Below it, the desktop
// side's session player (see there).

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "app/document_names.hpp"
#include "arrange/take_lanes.hpp"
#include "audio/audio_state.hpp"
#include "audio/session_player.hpp"
#include "large_song.hpp"
#include "ortle/audio/engine/engine.hpp"
#include "ortle/audio/player/locate.hpp"
#include "ortle/audio/player/song_player.hpp"
#include "ortle/audio/session/session.hpp"
#include "ortle/audio/session/session_graph.hpp"
#include "ortle/audio/timeline/timeline.hpp"
#include "ortle/audio/wav/wav.hpp"
#include "ortle/core/edit/session.hpp"
#include "ortle/document/docs.hpp"
#include "ortle/document/install.hpp"
#include "ortle/document/no_engine.hpp"

namespace {

using namespace ortle::audio;

class NullRack final : public RackOps {
public:
    void rack_midi(RackSlot, std::uint8_t, std::uint8_t, std::uint8_t, std::uint8_t) override { ++messages; }
    void rack_note(RackSlot, std::uint8_t, std::uint8_t, std::uint8_t, std::uint8_t) override { ++messages; }
    void rack_notes_off(bool) override {}
    void rack_set_param(std::uint16_t, std::uint64_t, ortle::audio::ParamIndex, float) override {}
    void rack_set_tempo(float) override {}
    std::uint64_t messages = 0;
};

void BM_SessionSegment(benchmark::State& state) {
    const auto pair = std::make_shared<const TimelinePair>(new_timeline(1, bench::large_song(), {}, {}));
    SongPlayer player = new_song_player(48000);
    (void)install_timeline(player, pair);
    Session session(48000);
    player.session = &session;
    SessionGraph view(session);
    NullRack rack;
    const auto take = std::make_shared<const std::vector<float>>(2 * 96000, 0.25f);
    std::vector<ClipNote> notes;
    for (int i = 0; i < 16; ++i) notes.push_back({i * 240.0, i * 240.0 + 200, std::uint8_t(40 + i), 100, 0});
    for (std::uint16_t t = 0; t < kSessionTracks; ++t) {
        SessionAction action;
        action.kind = ActionKind::Play;
        action.clip = t < 64 ? build_midi_clip(0, {}, notes, 3840) : build_audio_clip(take, 2, 0, 0, 3840);
        action.clip_id = t;
        if (t < 128) session.schedule(player, t, 0, std::move(action), 0);
    }
    session.status_step(player);
    start_playback(player, 0, {}, rack);
    std::vector<float> left(64);
    std::vector<float> right(64);
    for (auto _ : state) {
        std::uint32_t done = 0;
        while (done < 64) {
            const std::uint32_t h = play_segment(player, rack, 64 - done);
            // Each audio track's strip asks for its clip as the block render does.
            for (std::size_t t = 0; t < kSessionTracks - kTabSlots; ++t) {
                (void)view.render_clip(t, 48000, nullptr, std::span(left).subspan(done, h),
                                       std::span(right).subspan(done, h));
            }
            view.begin_sub_block();
            done += h;
        }
        if (player.transport.position > 3840.0 * 1000) locate(player, 0, rack);
        benchmark::DoNotOptimize(left.data());
    }
    state.counters["budget_fraction"] =
        benchmark::Counter(double(state.iterations()) * 64.0 / 48000.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SessionSegment)->Unit(benchmark::kMicrosecond);

}  // namespace

// ---- the desktop side's session player
//
// Two figures the session player answers for, each against its reference in the same run:
// * BM_RefreshPlayingSlots (64 playing tracks: 16 tab tracks on their sections and 48 MIDI
//   tracks on a clip of 32 notes) should take at most a quarter of BM_PushSongAfterSlotEdit, the
//   whole push of the same document after a slot clip's edit (which includes that refresh);
// * BM_AudioLaunchFromCache should take at most 1 % of BM_AudioLaunchCold, the launch of the same
//   30 s stereo take read and decoded afresh.


namespace {

namespace desktop = ortle::desktop;
namespace project = ortle::project;
namespace core = ortle::core;

// A device that answers at once and empties the command ring every 100 µs, so that a refresh's
// 64 updates never wait for room.
std::shared_ptr<Engine> draining_engine() {
    DeviceBody body = [](DeviceThreadStart start) {
        if (!start.reply.send(DeviceStarted{"Bench output", 48000, 0, std::string("none")})) return;
        for (;;) {
            while (start.commands.pop()) {
            }
            auto stop = start.control.receive_for(std::chrono::microseconds(100));
            if (stop || stop.error() == ortle::base::ChannelError::disconnected) return;
        }
    };
    auto engine = engine_start(nullptr, {}, std::move(body));
    if (!engine) std::abort();
    return std::move(*engine);
}

project::SlotClip midi_slot(std::uint32_t row) {
    project::SlotClip clip;
    clip.id = "sc-1";
    clip.row = row;
    clip.length = 64;
    project::MidiContent content;
    for (int i = 0; i < 32; ++i) content.notes.push_back({i * 2.0, 1.5, std::uint8_t(48 + i % 24), 100});
    clip.content = std::move(content);
    return clip;
}

struct PlayingSession {
    PlayingSession() {
        (void)desktop::start_engine(audio, draining_engine());
        project::Project p;
        for (std::size_t t = 0; t < bench::kTracks; ++t) p.tracks.push_back(project::TrackSetup{.id = "t-" + std::to_string(t + 1)});
        for (std::uint32_t bar = 0; bar < 64; bar += 8) p.arrangement.sections.push_back({"Part", bar * 16, {}, {}});
        for (int m = 0; m < 48; ++m) {
            project::MidiTrack track;
            track.id = "m-" + std::to_string(m + 1);
            track.name = "Keys";
            p.arrangement.midi_tracks.push_back(track);
            p.arrangement.session.tracks.push_back(project::TrackSlots{track.id, {midi_slot(0)}, {}});
        }
        desktop::install_document(
            docs, desktop::new_document_state(core::edit_session_from_song(bench::large_song(64)), {}, {}, std::move(p)),
            {});
        auto core = audio.core.lock();
        // Every kind-0 player plays row 0 (the section of a tab track, the clip of a MIDI track).
        for (std::size_t t = 0; t < 64; ++t)
            write_session_track(core->engine->player_status->session_status, t, 0, -1, 0, 100, 15360, 0, -1, 1);
    }
    ~PlayingSession() { audio.core.lock()->engine.reset(); }

    desktop::Audio audio{desktop::with_take_lanes({})};
    desktop::NoEnginePluginSlots slots;
    desktop::NoCrashContext crash;
    desktop::Docs docs{desktop::DocumentEngine::Parts{audio, slots, crash, {}, "/unsaved"}};
};

void BM_PushSongAfterSlotEdit(benchmark::State& state) {
    PlayingSession s;
    auto guard = s.docs.lock();
    desktop::OpenDocument& d = **guard;
    std::uint8_t velocity = 100;
    for (auto _ : state) {
        velocity = velocity == 100 ? 90 : 100;
        std::get<project::MidiContent>(d.project.arrangement.session.tracks[0].clips[0].content).notes[0].velocity = velocity;
        benchmark::DoNotOptimize(desktop::push_song_to_engine(d, s.docs.engine()));
    }
}
BENCHMARK(BM_PushSongAfterSlotEdit)->Unit(benchmark::kMillisecond);

void BM_RefreshPlayingSlots(benchmark::State& state) {
    PlayingSession s;
    auto guard = s.docs.lock();
    desktop::OpenDocument& d = **guard;
    const desktop::SessionDocument document{d.song(), d.project, s.docs.engine().media_folder(d)};
    for (auto _ : state) desktop::refresh_playing_slots(s.audio, document);
}
BENCHMARK(BM_RefreshPlayingSlots)->Unit(benchmark::kMillisecond);

// A 30 s stereo take in a fresh folder under the system's temporary folder.
struct TakeFolder {
    TakeFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "session-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        path = pattern;
        std::vector<float> samples(std::size_t{2} * 48000 * 30);
        for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = 0.25f * float((i * 7919) % 1000) / 1000.0f;
        const std::vector<std::uint8_t> bytes = wav_bytes(48000, 2, samples);
        std::ofstream(path / "take.wav", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                                 std::streamsize(bytes.size()));
        songs_project.tracks.push_back(project::TrackSetup{.id = "t-1"});
        project::AudioTrack track;
        track.id = "a-1";
        track.name = "Take";
        track.takes.push_back(project::Take{.id = "take-1", .file = "take.wav"});
        project::SlotClip clip;
        clip.id = "sc-1";
        clip.length = 128;
        clip.content = project::AudioContent{"take-1", 0.5, -3, 100.0};
        track.id = "a-1";
        songs_project.arrangement.audio_tracks.push_back(track);
        songs_project.arrangement.session.tracks.push_back(project::TrackSlots{"a-1", {clip}, {}});
    }
    ~TakeFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::filesystem::path path;
    project::Project songs_project;
    TimelinePair timeline = new_timeline(1, bench::large_song(16), {}, {});
};

void audio_launch(benchmark::State& state, bool cold) {
    TakeFolder f;
    TakeAudioCache cache;
    const desktop::SlotLaunchInputs in{f.songs_project, 256, f.timeline, f.path, cache, 48000};
    if (!desktop::build_slot_launch(in, "a-1", 0)) std::abort();
    for (auto _ : state) {
        if (cold) cache.clear();
        auto launch = desktop::build_slot_launch(in, "a-1", 0);
        if (!launch || !*launch) std::abort();
        benchmark::DoNotOptimize(launch);
    }
}
void BM_AudioLaunchCold(benchmark::State& state) { audio_launch(state, true); }
void BM_AudioLaunchFromCache(benchmark::State& state) { audio_launch(state, false); }
BENCHMARK(BM_AudioLaunchCold)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AudioLaunchFromCache)->Unit(benchmark::kMicrosecond);

}  // namespace
