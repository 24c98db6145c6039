// The clip-launcher session inside the block render: audio clips in their track's strip, live
// input into a tablature recording, the published state, and a launch heard on the simulated
// device.

#include "alloc_counter.hpp"
#include "dsp_oracles.hpp"
#include "graph_rig.hpp"
#include "ortle/audio/dsp/wsola.hpp"
#include "ortle/audio/engine/apply_command.hpp"
#include "ortle/audio/engine/device_thread.hpp"
#include "ortle/audio/engine/engine.hpp"
#include "ortle/audio/engine/output_renderer.hpp"
#include "ortle/audio/graph/audio_tracks.hpp"
#include "ortle/audio/session/session_graph.hpp"
#include "ortle/audio/timeline/timeline.hpp"
#include "python_oracle.hpp"
#include "song_builder.hpp"
#include "temp_folder.hpp"
#include "test_instrument.hpp"
#include "test_values.hpp"

#include <chrono>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace ortle::audio {
namespace {

using testing::kInf;

// A take whose frame f holds f + 1 (left) and −(f + 1) (right, when stereo).
std::shared_ptr<const std::vector<float>> counting_take(std::size_t frames, std::uint32_t channels) {
    auto take = std::make_shared<std::vector<float>>();
    for (std::size_t f = 0; f < frames; ++f) {
        take->push_back(float(f + 1));
        if (channels == 2) take->push_back(-float(f + 1));
    }
    return take;
}

TEST(MixClipVoice, MixesWhatTheVoiceMovedOn) {
    struct Case {
        const char* name;
        std::uint32_t channels;
        VoiceState state;
        double previous;
        std::uint32_t moved;
        double loop;
        std::vector<float> left;  // the first frames of an 8-frame block
        std::vector<float> right;
    };
    const std::vector<Case> cases = {
        {"not moved", 1, VoiceState::Playing, 95, 0, kInf, {0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}},
        {"idle", 1, VoiceState::Idle, 95, 8, kInf, {0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}},
        {"to the clip's end", 1, VoiceState::Playing, 95, 8, kInf, {96, 97, 98, 99, 100, 0, 0, 0},
         {96, 97, 98, 99, 100, 0, 0, 0}},
        {"looping", 1, VoiceState::Playing, 95, 8, 100, {96, 97, 98, 99, 100, 1, 2, 3}, {96, 97, 98, 99, 100, 1, 2, 3}},
        {"ended voice plays its tail", 1, VoiceState::Ended, 98, 8, kInf, {99, 100, 0, 0, 0, 0, 0, 0},
         {99, 100, 0, 0, 0, 0, 0, 0}},
        {"rounded up", 1, VoiceState::Playing, 2.5, 3, kInf, {4, 5, 6, 0, 0, 0, 0, 0}, {4, 5, 6, 0, 0, 0, 0, 0}},
        {"rounded down", 1, VoiceState::Playing, 2.4, 3, kInf, {3, 4, 5, 0, 0, 0, 0, 0}, {3, 4, 5, 0, 0, 0, 0, 0}},
        {"before the start", 1, VoiceState::Playing, -3, 8, kInf, {0, 0, 0, 1, 2, 3, 4, 5}, {0, 0, 0, 1, 2, 3, 4, 5}},
        {"stereo", 2, VoiceState::Playing, 0, 4, kInf, {1, 2, 3, 4, 0, 0, 0, 0}, {-1, -2, -3, -4, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClipVoice voice;
        voice.clip = build_audio_clip(counting_take(100, c.channels), c.channels, 0, 0, 3840);
        voice.state = c.state;
        voice.previous_frame_position = c.previous;
        voice.mix_frames = c.moved;
        voice.loop_frames = c.loop;
        std::vector<float> left(8, 0.0f), right(8, 0.0f);
        const bool sounded = mix_clip_voice(voice, left, right);
        EXPECT_EQ(sounded, c.moved > 0 && c.state != VoiceState::Idle);
        EXPECT_EQ(left, c.left);
        EXPECT_EQ(right, c.right);
        EXPECT_EQ(voice.mix_frames, 0u);  // never mixed twice
    }
}

TEST(MixClipVoice, AnEventClipAddsNothing) {
    ClipVoice voice;
    voice.clip = build_midi_clip(0, {}, {{0, 240, 60, 100, 0}}, 3840);
    voice.state = VoiceState::Playing;
    voice.mix_frames = 8;
    std::vector<float> left(8, 0.0f), right(8, 0.0f);
    EXPECT_FALSE(mix_clip_voice(voice, left, right));
    EXPECT_EQ(left, std::vector<float>(8, 0.0f));
}

// A song at 240 BPM (a bar is 48000 frames, 0.08 ticks a frame) with one audio track, played
// from the second beat of the first bar through the real transport step.
struct SessionRender {
    SessionRender() {
        g.song(240, 16);
        auto tracks = std::make_shared<AudioTrackSet>();
        tracks->tracks = {AudioTrackEntry{}};
        tracks->lanes = {{}};
        g.state->audio_tracks = tracks;
    }
    void apply(EngineCommand command) { apply_engine_command(*g.state, command, g.rack); }
    // Renders `frames` in blocks of 256 and keeps the left side.
    void render(std::size_t frames) {
        for (std::size_t done = 0; done < frames; done += 256) {
            g.render(256);
            heard.insert(heard.end(), g.left.begin(), g.left.end());
        }
    }
    Session& session() { return g.state->session; }

    testing::Graph g;
    std::vector<float> heard;
};

// 1000 frames of a tone followed by silence: a clip one bar long that loops.
std::shared_ptr<SessionClip> tone_clip() {
    auto take = std::make_shared<std::vector<float>>();
    for (int f = 0; f < 1000; ++f) take->push_back(0.5f * float(std::sin(0.05 * (f + 1))));
    return build_audio_clip(take, 1, 0, 0, 3840);
}

TEST(SessionGraph, ALaunchedAudioClipSoundsFromItsBarAndLoops) {
    SessionRender e;
    e.apply(cmd::Play{960, std::nullopt});
    auto clip = tone_clip();
    const std::vector<float> take = *clip->audio()->take;
    e.apply(cmd::SessionCommand{cmd::LaunchClip{clip, cmd::TrackRef::audio(0), 7, 1}});
    e.render(96000);
    // Due at bar 2 (tick 3840), 2880 ticks = 36000 frames after the start; the loop is a bar.
    for (const std::size_t onset : {std::size_t{36000}, std::size_t{84000}}) {
        SCOPED_TRACE(onset);
        for (std::size_t k = 0; k < take.size(); ++k) ASSERT_EQ(e.heard[onset + k], take[k]) << k;
        for (std::size_t k = take.size(); k < 1200; ++k) ASSERT_EQ(e.heard[onset + k], 0.0f) << k;
    }
    for (std::size_t i = 0; i < 36000; ++i) ASSERT_EQ(e.heard[i], 0.0f) << i;
    const SessionStatusTable& table = e.g.status->session_status;
    EXPECT_EQ(table.off_arrangement_any.load(), 1);
    EXPECT_EQ(table.playing_clip_id[kTabSlots].load(), 7);
}

// The transport stopping under a playing clip (a tempo-sync stop leaves the session as it is):
// the frames of the last segment are not played again, whether the track was heard in it
// (the strip took them) or muted (nothing took them).
TEST(SessionGraph, AStandingTransportRepeatsNothing) {
    for (const bool muted : {false, true}) {
        SCOPED_TRACE(muted);
        SessionRender e;
        const auto heard = e.g.state->audio_tracks;
        auto silent = std::make_shared<AudioTrackSet>(*heard);
        silent->tracks[0].muted = true;
        e.apply(cmd::Play{960, std::nullopt});
        e.apply(cmd::SessionCommand{cmd::LaunchClip{tone_clip(), cmd::TrackRef::audio(0), 7, 1}});
        e.render(36000);
        if (muted) e.g.state->audio_tracks = silent;
        e.render(256);
        ASSERT_EQ(e.session().tracks[kTabSlots].voice.state, VoiceState::Playing);
        e.g.state->player.transport.playing = false;
        e.g.state->audio_tracks = heard;
        e.heard.clear();
        e.render(512);
        EXPECT_EQ(e.heard, std::vector<float>(512, 0.0f));
    }
}

// A clip playing at twice its own speed (the tempo doubled under it): plain playback jumps at
// every segment, the track's clip stretcher plays it smoothly; both keep it sounding.
TEST(SessionGraph, AClipAtAnotherRateGoesThroughTheStretcher) {
    auto take = std::make_shared<std::vector<float>>();
    for (int f = 0; f < 48000; ++f) take->push_back(0.5f * float(std::sin(2 * M_PI * 100 * f / 48000.0)));
    for (const bool stretched : {false, true}) {
        SCOPED_TRACE(stretched);
        SessionRender e;
        if (stretched) {
            auto tracks = std::make_shared<AudioTrackSet>(*e.g.state->audio_tracks);
            tracks->clip_stretchers = {std::make_shared<WsolaStretcher>(wsola_new(StretchQuality::balanced, 48000))};
            e.g.state->audio_tracks = tracks;
        }
        e.apply(cmd::Play{960, std::nullopt});
        e.apply(cmd::SessionCommand{cmd::LaunchClip{build_audio_clip(take, 1, 0, 0, 3840), cmd::TrackRef::audio(0), 7, 1}});
        e.render(36096);
        e.g.state->player.transport.tempo_override = 480.0;
        e.heard.clear();
        e.render(9600);
        ASSERT_NEAR(e.session().tracks[kTabSlots].voice.rate, 2.0, 1e-9);
        float jump = 0.0f;
        double energy = 0.0;
        for (std::size_t i = 2001; i < e.heard.size(); ++i) {
            jump = std::max(jump, std::fabs(e.heard[i] - e.heard[i - 1]));
            energy += double(e.heard[i]) * e.heard[i];
        }
        const double rms = std::sqrt(energy / double(e.heard.size() - 2001));
        EXPECT_GT(rms, 0.2);
        if (stretched) {
            EXPECT_LT(jump, 0.05f);
        } else {
            EXPECT_GT(jump, 0.2f);
        }
    }
}

// A track back on the arrangement, and a track that never left it, play their lanes.
TEST(SessionGraph, FollowsTheArrangementPerTrack) {
    SessionRender e;
    SessionGraph& view = e.g.state->session_graph;
    EXPECT_TRUE(view.follows_arrangement(0));
    EXPECT_TRUE(view.follows_arrangement(127));
    EXPECT_TRUE(view.follows_arrangement(128));  // beyond the session's tracks
    e.session().tracks[kTabSlots + 127].arrangement = 0;
    EXPECT_FALSE(view.follows_arrangement(127));
    EXPECT_TRUE(view.follows_arrangement(0));
}

TEST(SessionGraph, SectionPositionIsTheLatestLaunchedValue) {
    SessionRender e;
    SessionGraph& view = e.g.state->session_graph;
    EXPECT_EQ(view.section_position(), std::nullopt);
    auto with_rate = [](double rate) {
        auto clip = tone_clip();
        clip->rig_position = rate;
        return std::shared_ptr<const SessionClip>(clip);
    };
    SongPlayer& player = e.g.state->player;
    e.session().launch(player, 70, with_rate(2.0), 1, 0, 0.08, e.g.rack);
    e.session().launch(player, 65, with_rate(3.0), 2, 0, 0.08, e.g.rack);
    e.session().launch(player, 80, tone_clip(), 3, 0, 0.08, e.g.rack);  // brings no value
    e.session().status_step(player);
    EXPECT_EQ(view.section_position(), 3.0);
    e.session().tracks[65].voice.state = VoiceState::Idle;
    EXPECT_EQ(view.section_position(), 2.0);
}

struct SessionLiveInput {
    explicit SessionLiveInput(RenderState& r) {
        auto live = SpscRing<LiveMidiMessage>::make(64);
        auto recorded = SpscRing<RecordedMidiEvent>::make(64);
        producer = std::move(live->producer);
        r.midi_input = make_owned<MidiInputState>(MidiInputState{std::make_shared<MidiInputFlags>(),
                                                                 std::move(live->consumer),
                                                                 std::move(recorded->producer), 1, 0});
    }
    void send(std::uint8_t status, std::uint8_t data1, std::uint8_t data2) {
        ASSERT_TRUE(producer.push(LiveMidiMessage{status, data1, data2}));
    }
    RingProducer<LiveMidiMessage> producer;
};

std::unique_ptr<RecordingBuffer> buffer_with_room(std::size_t notes) {
    auto buffer = std::make_unique<RecordingBuffer>();
    buffer->notes.reserve(notes);
    return buffer;
}

// Notes and controllers played while a tablature track records land in its buffer with their
// ticks from the recording's start; what finds the buffer full is dropped and marked.
TEST(SessionGraph, LiveInputGoesIntoATablatureRecording) {
    SessionRender e;
    SessionLiveInput input(*e.g.state);
    e.apply(cmd::Play{960, std::nullopt});
    cmd::RecordSlot record{nullptr, 4, cmd::TrackRef::tab(0), 0, 0, {}};
    record.notes = Owned<RecordingBuffer>(buffer_with_room(3));
    e.apply(cmd::SessionCommand{std::move(record)});
    input.send(0x90, 50, 90);  // before the recording starts: played, not kept
    e.render(256);
    e.render(36000);
    const SessionRecording& recording = e.session().tracks[0].recording;
    ASSERT_TRUE(recording.active());
    ASSERT_EQ(recording.start_tick, 3840);
    const double at = e.g.state->player.transport.position;
    input.send(0x91, 60, 100);
    input.send(0xB0, 64, 127);
    input.send(0xE0, 0, 80);  // pitch bend: played, never recorded
    input.send(0x80, 60, 0);
    e.render(256);
    input.send(0x90, 62, 100);
    e.render(256);
    ASSERT_TRUE(recording.buffer);
    const RecordingBuffer& buffer = *recording.buffer;
    ASSERT_EQ(buffer.notes.size(), 3u);
    const std::vector<std::array<std::uint8_t, 3>> expected = {{0x90, 60, 100}, {0xB0, 64, 127}, {0x80, 60, 0}};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(buffer.notes[i].tick, at - 3840);
        EXPECT_EQ((std::array{buffer.notes[i].status, buffer.notes[i].data1, buffer.notes[i].data2}), expected[i]);
    }
    EXPECT_TRUE(buffer.full);
}

// A looping clip playing, a tablature track recording live input, block after block: the
// session work, the clip mixing and the live input player allocate and free nothing.
TEST(SessionGraph, SteadyBlocksAllocateNothing) {
    SessionRender e;
    SessionLiveInput input(*e.g.state);
    e.apply(cmd::Play{960, std::nullopt});
    e.apply(cmd::SessionCommand{cmd::LaunchClip{tone_clip(), cmd::TrackRef::audio(0), 7, 1}});
    cmd::RecordSlot record{nullptr, 4, cmd::TrackRef::tab(0), 0, 0, {}};
    record.notes = Owned<RecordingBuffer>(buffer_with_room(4096));
    e.apply(cmd::SessionCommand{std::move(record)});
    e.g.left.assign(256, 0.0f);
    e.g.right.assign(256, 0.0f);
    const auto block = [&](int i) {
        (void)input.producer.push(LiveMidiMessage{std::uint8_t(i % 2 ? 0x90 : 0x80), std::uint8_t(48 + i % 12), 100});
        render_graph(*e.g.state, e.g.rack, e.g.left, e.g.right);
    };
    block(0);
    base::testing::AllocationCounter counter;
    for (int i = 1; i < 600; ++i) block(i);
    EXPECT_EQ(counter.allocations(), 0u);
    EXPECT_EQ(counter.frees(), 0u);
    EXPECT_EQ(e.session().tracks[kTabSlots].voice.state, VoiceState::Playing);
    ASSERT_TRUE(e.session().tracks[0].recording.buffer);
    EXPECT_GT(e.session().tracks[0].recording.buffer->notes.size(), 100u);
}

// Audio input for a slot recording: channel 1 of frame f (counted over the whole render) holds
// f + 1 and channel 0 its negative, two channels, each block scripted before it renders.
struct ScriptedInput {
    explicit ScriptedInput(SessionRender& render) : e(render) { e.g.state->live_input = true; }
    void render(std::size_t frames) {
        RenderState& r = *e.g.state;
        for (std::size_t done = 0; done < frames; done += 256) {
            r.graph_input_channels = 2;
            r.graph_input_frames = 256;
            for (std::size_t f = 0; f < 256; ++f) {
                r.graph_input[2 * f] = -float(frame + f + 1);
                r.graph_input[2 * f + 1] = float(frame + f + 1);
            }
            frame += 256;
            e.g.render(256);
        }
    }
    SessionRender& e;
    std::size_t frame = 0;
};

std::unique_ptr<RecordingBuffer> sample_room(std::size_t samples, std::uint64_t latency) {
    auto buffer = std::make_unique<RecordingBuffer>();
    buffer->samples.reserve(samples);
    buffer->latency_frames = latency;
    return buffer;
}

cmd::RecordSlot record_audio(std::uint32_t row, std::uint16_t channel, std::unique_ptr<RecordingBuffer> buffer) {
    cmd::RecordSlot record{nullptr, row, cmd::TrackRef::audio(0), 1, channel, {}};
    record.notes = Owned<RecordingBuffer>(std::move(buffer));
    return record;
}

// A recording queued on "1 bar" while the song plays holds the input channel's frames from the
// bar line on (at 240 BPM the bar at tick 3840 is 36000 frames in); stopped, it ends a bar
// later plus the latency, and the finished recording carries exactly those frames.
TEST(SessionGraph, AnAudioRecordingHoldsTheInputFromItsBarLine) {
    SessionRender e;
    auto ring = SpscRing<SessionEvent>::make(64);
    ASSERT_TRUE(ring);
    e.apply(cmd::SessionCommand{cmd::SetSessionEvents{
        Owned<RingProducer<SessionEvent>>(std::make_unique<RingProducer<SessionEvent>>(std::move(ring->producer)))}});
    ScriptedInput input(e);
    e.apply(cmd::Play{960, std::nullopt});
    e.apply(cmd::SessionCommand{record_audio(2, 1, sample_room(200000, 300))});
    input.render(256);
    const SessionRecording& recording = e.session().tracks[kTabSlots].recording;
    EXPECT_FALSE(recording.active()) << "queued for the bar line";
    input.render(40000);
    ASSERT_TRUE(recording.active());
    EXPECT_EQ(recording.start_tick, 3840);
    // Stopped during its first bar: the length is fixed at the next bar line, one bar.
    e.apply(cmd::SessionCommand{cmd::StopTrack{cmd::TrackRef::audio(0)}});
    input.render(48000 + 300 + 1024);
    EXPECT_FALSE(recording.active());

    std::optional<SessionEvent> ended;
    while (auto event = ring->consumer.pop())
        if (event->kind == SessionEventKind::RecordingEnded || event->kind == SessionEventKind::RecordingEndedSecond)
            ended = std::move(*event);
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->audio, 1);
    EXPECT_EQ(ended->index, 0);
    EXPECT_EQ(ended->value, 2u);
    EXPECT_EQ(ended->tick, 3840);
    ASSERT_TRUE(ended->buffer);
    const RecordingBuffer& buffer = *ended->buffer;
    EXPECT_EQ(buffer.length_frames, 48000u);
    EXPECT_EQ(buffer.latency_frames, 300u);
    ASSERT_EQ(buffer.samples.size(), 48300u);
    for (std::size_t k = 0; k < buffer.samples.size(); ++k) ASSERT_EQ(buffer.samples[k], float(36000 + k + 1)) << k;
    EXPECT_FALSE(buffer.full);
}

// A buffer whose room runs out keeps what fit and is marked full; a channel beyond the input
// records silence; an input that did not arrive records silence.
TEST(SessionGraph, AnAudioRecordingStopsAtItsRoom) {
    struct Case {
        const char* name;
        std::uint16_t channel;
        bool live;
        float first;  // the first sample, 36000 frames in
    };
    for (const Case c : {Case{"the room runs out", 0, true, -36001.0f}, Case{"a channel beyond the input", 5, true, 0.0f},
                         Case{"no input arrived", 1, false, 0.0f}}) {
        SCOPED_TRACE(c.name);
        SessionRender e;
        ScriptedInput input(e);
        e.apply(cmd::Play{960, std::nullopt});
        e.apply(cmd::SessionCommand{record_audio(0, c.channel, sample_room(1000, 0))});
        e.g.state->live_input = c.live;
        input.render(36000 + 2048);
        const SessionRecording& recording = e.session().tracks[kTabSlots].recording;
        ASSERT_TRUE(recording.active());
        ASSERT_TRUE(recording.buffer);
        const RecordingBuffer& buffer = *recording.buffer;
        ASSERT_EQ(buffer.samples.size(), 1000u);
        EXPECT_TRUE(buffer.full);
        EXPECT_EQ(buffer.samples.capacity(), 1000u) << "never grown on the audio thread";
        EXPECT_EQ(buffer.samples[0], c.first);
        EXPECT_EQ(buffer.samples[999], c.first == 0.0f ? 0.0f : -37000.0f);
        EXPECT_GE(buffer.frames, 2048u);
    }
}

// Recording audio into a slot block after block allocates and frees nothing.
TEST(SessionGraph, AnAudioRecordingAllocatesNothing) {
    SessionRender e;
    ScriptedInput input(e);
    e.apply(cmd::Play{960, std::nullopt});
    e.apply(cmd::SessionCommand{record_audio(0, 1, sample_room(48000 * 3, 480))});
    input.render(256);
    base::testing::AllocationCounter counter;
    input.render(36000 + 48000);
    EXPECT_EQ(counter.allocations(), 0u);
    EXPECT_EQ(counter.frees(), 0u);
    ASSERT_TRUE(e.session().tracks[kTabSlots].recording.buffer);
    EXPECT_GT(e.session().tracks[kTabSlots].recording.buffer->samples.size(), 40000u);
}

// On the simulated device: an audio clip launched with "1 bar" while the song plays (its
// metronome marking the beats) is heard from a bar line on, and again one bar later each time
// it loops; numpy finds the clip by cross-correlation.
TEST(SessionGraph, ALaunchedClipOnTheSimulatedDevice) {
    using namespace std::chrono_literals;
    const auto& python = testing::python_with_scipy();
    if (!python) GTEST_SKIP() << "python3 with numpy is not installed";
    core::testing::SongBuilder builder;
    builder.bars(16, 16).tempo(240).guitar();
    auto pair = std::make_shared<const TimelinePair>(new_timeline(1, builder.build(), {}, {}));

    auto capture = std::make_shared<OutputCapture>();
    auto engine = testing::start_simulated_graph_engine(capture);
    ASSERT_TRUE(engine) << engine.error();
    auto tracks = std::make_shared<AudioTrackSet>();
    tracks->tracks = {AudioTrackEntry{}};
    tracks->lanes = {{}};
    cmd::SetTransport settings;
    settings.metronome = true;
    settings.metronome_volume = 100;
    // A burst of noise, 2400 frames, in a clip one bar long.
    auto take = std::make_shared<std::vector<float>>();
    std::uint32_t seed = 12345;
    for (int f = 0; f < 2400; ++f) {
        seed = seed * 1664525u + 1013904223u;
        take->push_back(0.5f * (float(seed >> 8) / float(1u << 24) - 0.5f));
    }
    auto clip = build_audio_clip(take, 1, 0, 0, 3840);
    ASSERT_TRUE(push_command(**engine, cmd::SetTimeline{pair}));
    ASSERT_TRUE(push_command(**engine, cmd::SetSource{0, testing::test_instrument({})}));
    ASSERT_TRUE(push_command(**engine, cmd::SetAudioTracks{tracks}));
    ASSERT_TRUE(push_command(**engine, settings));
    ASSERT_TRUE(push_command(**engine, cmd::Play{0.0, std::nullopt}));

    // Once the launch is sent, its bar comes within one bar and the loop's repeat a bar later.
    std::optional<std::size_t> launched_at;
    std::vector<float> sound;
    for (int i = 0; i < 1000 && sound.empty(); ++i) {
        std::this_thread::sleep_for(10ms);
        std::size_t heard = 0;
        {
            auto captured = capture->lock();
            heard = captured->samples.size();
            if (launched_at && heard >= *launched_at + 2 * 48000 + 12000) {
                EXPECT_EQ(captured->dropped, 0u);
                sound.assign(captured->samples.begin(), captured->samples.end());
            }
        }
        if (!launched_at && heard >= 12000) {
            ASSERT_TRUE(push_command(**engine, cmd::SessionCommand{cmd::LaunchClip{clip, cmd::TrackRef::audio(0), 1, 1}}));
            launched_at = heard;
        }
    }
    engine->reset();
    ASSERT_FALSE(sound.empty()) << "the device did not play two bars after the launch";

    base::testing::TempFolder dir("session_on_device");
    ASSERT_TRUE(testing::write_floats(dir.path / "out.f32", sound));
    ASSERT_TRUE(testing::write_floats(dir.path / "clip.f32", *take));
    const char* script = R"(
import numpy as np
x = np.fromfile('out.f32', dtype=np.float32).astype(np.float64)
clip = np.fromfile('clip.f32', dtype=np.float32).astype(np.float64)
first = np.flatnonzero(np.abs(x) > 1e-4)[0]      # the first click: the song starts
assert first % 256 <= 1, first
from scipy.signal import correlate
c = correlate(x, clip, mode='valid', method='fft') / np.dot(clip, clip)
onsets = []
for i in np.flatnonzero(c > 0.5):
    if not onsets or i - onsets[-1] > 5000:
        onsets.append(i)
onsets = [i + int(np.argmax(c[i:i + 100])) for i in onsets]
assert all(c[i] > 0.9 for i in onsets), [c[i] for i in onsets]
assert len(onsets) >= 2, onsets
bar = 48000
k = round((onsets[0] - first) / bar)
assert k >= 1 and abs(onsets[0] - first - k * bar) <= 1, (onsets, first)
for a, b in zip(onsets, onsets[1:]):
    assert abs(b - a - bar) <= 1, onsets
# nothing of the clip before its bar
assert c[:onsets[0] - 10].max() < 0.5, c[:onsets[0] - 10].max()
)";
    EXPECT_EQ(testing::run_python_script(*python, dir.path, script), 0);
}

}  // namespace
}  // namespace ortle::audio
