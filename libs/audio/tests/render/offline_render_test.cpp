#include "ortle/audio/dsp/effect_chain.hpp"
#include "ortle/audio/dsp/effect_kinds.hpp"
#include "ortle/audio/graph/audio_tracks.hpp"
#include "ortle/audio/graph/bus_graph.hpp"
#include "ortle/audio/player/source_rack.hpp"
#include "ortle/audio/render/offline_render.hpp"
#include "ortle/audio/timeline/timeline.hpp"
#include "song_builder.hpp"
#include "test_effects.hpp"
#include "test_instrument.hpp"
#include "test_values.hpp"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace ortle::audio {
namespace {

using testing::kRate;
constexpr std::uint64_t kBlock = kOfflineBlockFrames;

// A song of one bar at 120 BPM (two seconds) with one guitar track holding one note, and a rack
// whose slot 0 plays a constant level (0: silence) whatever it is sent.
struct RenderRig {
    explicit RenderRig(float level = 0.0f, std::shared_ptr<testing::InstrumentLog> log = nullptr)
        : rack([] { return testing::test_instrument({}); }, std::make_shared<RackMeters>()) {
        core::testing::SongBuilder builder;
        builder.bars(1, 16).tempo(120).guitar().fret(0, 4, 1, 5);
        timeline = std::make_shared<const TimelinePair>(new_timeline(1, builder.build(), {}, {}));
        Owned<Instrument> source = testing::test_instrument({.level = level, .log = std::move(log)});
        rack.rack_set_source(0, source);
    }

    OfflineRenderRequest request() const {
        OfflineRenderRequest r;
        r.timeline = timeline;
        r.tail_seconds = 5.0;
        return r;
    }

    base::Result<OfflineRender> render(OfflineRenderRequest r, const RenderProgress& progress = {}) {
        return render_offline_engine(std::move(r), kRate, rack, cancel, progress);
    }

    std::shared_ptr<const TimelinePair> timeline;
    SourceRack rack;
    std::atomic<bool> cancel{false};
};

// One audio track playing a mono clip from `start` for `seconds`: a constant, or a 440 Hz sine.
std::shared_ptr<const AudioTrackSet> clip_track(float level, double start, double seconds, bool sine = false) {
    const auto frames = static_cast<std::size_t>(seconds * kRate);
    auto take = std::make_shared<std::vector<float>>(frames, level);
    if (sine) {
        for (std::size_t i = 0; i < frames; ++i) {
            (*take)[i] = level * static_cast<float>(std::sin(2.0 * std::numbers::pi * 440.0 * double(i) / kRate));
        }
    }
    auto tracks = std::make_shared<AudioTrackSet>();
    tracks->tracks.push_back(AudioTrackEntry{});
    tracks->lanes.push_back({AudioLaneClip{std::move(take), start, seconds, 1}});
    return tracks;
}

Owned<EffectChain> chain(std::unique_ptr<Effect> effect) {
    std::vector<std::unique_ptr<Effect>> effects;
    effects.push_back(std::move(effect));
    return testing::owned_chain(std::move(effects));
}

TEST(OfflineRender, TheEndIsTheSongsOrItsAudiosOrTheGivenOne) {
    RenderRig rig;
    OfflineRenderRequest r = rig.request();
    EXPECT_DOUBLE_EQ(offline_end_seconds(r), 2.0);
    r.audio_tracks = clip_track(0.25f, 1.0, 3.0);
    EXPECT_DOUBLE_EQ(offline_end_seconds(r), 4.0);
    r.audio_tracks = clip_track(0.25f, 0.0, 1.0);
    EXPECT_DOUBLE_EQ(offline_end_seconds(r), 2.0);
    r.end_seconds = 0.75;
    EXPECT_DOUBLE_EQ(offline_end_seconds(r), 0.75);
    EXPECT_DOUBLE_EQ(offline_end_seconds(OfflineRenderRequest{}), 0.0);
}

// The song ends at 2 s, its audio at 2.5 s: playback runs on to the audio's end, and the output
// ends with the block in which the audio stopped, where half a second of silence began.
TEST(OfflineRender, PlaysToTheEndOfTheArrangementsAudio) {
    RenderRig rig;
    OfflineRenderRequest r = rig.request();
    r.audio_tracks = clip_track(0.25f, 0.0, 2.5);
    const auto out = rig.render(std::move(r));
    ASSERT_TRUE(out) << out.error();
    const std::uint64_t sounding = 120000;
    const std::uint64_t frames = (sounding + kBlock - 1) / kBlock * kBlock;  // 120320
    ASSERT_EQ(out->frames, frames);
    ASSERT_EQ(out->samples.size(), 2 * frames);
    for (std::uint64_t i = 0; i < frames; ++i) {
        const float want = i < sounding ? 0.25f : 0.0f;
        ASSERT_NEAR(out->samples[2 * i], want, 1e-6f) << i;
        ASSERT_NEAR(out->samples[2 * i + 1], want, 1e-6f) << i;
    }
}

struct TailCase {
    const char* name;
    float level;                 // the tablature source, sounding without end
    std::optional<double> end;   // seconds
    double tail;                 // seconds
    std::uint64_t frames;
    bool faded;                  // the budget cut a sounding tail: its last 30 ms fade out
};

// The tail rules, block by block: playback stops at E (the start of the first block at or past
// it, or where the song player ends the song); then the render goes on until half a second
// (47 blocks) stayed below 1e-4, which is dropped again, or until less than a block of the tail
// budget is left. Whatever the rules drop, the timeline (to E, or the song's end at frame 96000)
// stays whole, and no more than the budget follows it.
TEST(OfflineRender, TheTailEndsOnSilenceOrWithItsBudget) {
    const TailCase cases[] = {
        // The song player ends the song at frame 96000, in the 188th block.
        {"silence after the song", 0.0f, std::nullopt, 5.0, 96000, false},
        {"a sound without end, one second of budget", 0.3f, std::nullopt, 1.0, (187 + 93) * kBlock, true},
        {"no budget", 0.3f, std::nullopt, 0.0, 96000, false},
        // Stopped before the 95th block (48128 ≥ 48000).
        {"an explicit end", 0.3f, 1.0, 1.0, (94 + 93) * kBlock, true},
        {"an explicit end in silence", 0.0f, 1.0, 5.0, 94 * kBlock, false},
        // Nothing played: of 47 silent blocks only half the output may go.
        {"an end at the start", 0.0f, 0.0, 5.0, 47 * kBlock / 2, false},
    };
    for (const TailCase& c : cases) {
        SCOPED_TRACE(c.name);
        RenderRig rig(c.level);
        OfflineRenderRequest r = rig.request();
        r.end_seconds = c.end;
        r.tail_seconds = c.tail;
        const auto out = rig.render(std::move(r));
        ASSERT_TRUE(out) << out.error();
        EXPECT_EQ(out->frames, c.frames);
        ASSERT_EQ(out->samples.size(), 2 * out->frames);
        if (c.level > 0.0f && out->frames > 0) {
            EXPECT_NEAR(out->samples.front(), c.level, 1e-6f);
            const std::size_t fade = c.faded ? static_cast<std::size_t>(kOfflineTailFadeSeconds * kRate) : 0;
            const std::size_t last = static_cast<std::size_t>(out->frames) - 1;
            // Full level up to the fade, then falling to silence at the last frame.
            EXPECT_NEAR(out->samples[2 * (last - fade)], c.level, 1e-6f);
            if (c.faded) {
                EXPECT_NEAR(out->samples[2 * last], 0.0f, 1e-6f);
                EXPECT_NEAR(out->samples[2 * (last - fade / 2)], c.level / 2, 0.01f);
                for (std::size_t i = last - fade + 1; i <= last; ++i)
                    ASSERT_LE(out->samples[2 * i], out->samples[2 * (i - 1)]) << i;
            } else {
                EXPECT_NEAR(out->samples[2 * last], c.level, 1e-6f);
            }
        }
    }
}

// With a master limiter of look-ahead L on material below its ceiling, the render equals the one
// without it: the first L frames of the raw render were taken off.
TEST(OfflineRender, TheMasterChainsLatencyIsTakenOffTheStart) {
    RenderRig plain_rig;
    OfflineRenderRequest plain_request = plain_rig.request();
    plain_request.audio_tracks = clip_track(0.3f, 0.0, 2.5, true);
    const auto plain = plain_rig.render(std::move(plain_request));
    ASSERT_TRUE(plain);

    RenderRig limited_rig;
    OfflineRenderRequest limited_request = limited_rig.request();
    limited_request.audio_tracks = clip_track(0.3f, 0.0, 2.5, true);
    limited_request.master_chain = chain(new_builtin_effect("master.limiter", kRate));
    const std::uint32_t look_ahead = 72;  // 1.5 ms at 48 kHz
    ASSERT_EQ(chain_latency(*limited_request.master_chain), look_ahead);
    const auto limited = limited_rig.render(std::move(limited_request));
    ASSERT_TRUE(limited);

    // The delayed sound still ends inside the same block, so the limited render is L shorter.
    EXPECT_EQ(plain->frames, 120320u);
    ASSERT_EQ(limited->frames + look_ahead, plain->frames);
    for (std::size_t i = 0; i < limited->samples.size(); ++i) {
        ASSERT_NEAR(limited->samples[i], plain->samples[i], 1e-6f) << i;
    }
    // The sine starts at the first frame: not L frames of silence.
    EXPECT_NEAR(limited->samples[2 * 20], 0.3f * static_cast<float>(std::sin(2.0 * std::numbers::pi * 440.0 * 20 / kRate)),
                1e-6f);
}

// How many notes the source was asked to start.
std::size_t notes_started(const testing::InstrumentLog& log) {
    std::size_t count = 0;
    for (const std::string& call : log.calls) {
        unsigned channel = 0, status = 0, key = 0, velocity = 0;
        const bool midi_note = std::sscanf(call.c_str(), "midi %u %u %u %u", &channel, &status, &key, &velocity) == 4 &&
                               (status & 0xF0) == 0x90 && velocity > 0;
        if (midi_note || call.rfind("note ", 0) == 0) ++count;
    }
    return count;
}

// Notes reach the source at their own frames, not at the start of the 64-frame step they fall
// in: spaces 1, 3 and 5 at 120 BPM are frames 6000, 18000 and 30000 (none a multiple of 64).
TEST(OfflineRender, EachNoteReachesItsSourceAtItsOwnFrame) {
    auto log = std::make_shared<testing::InstrumentLog>();
    SourceRack rack([] { return testing::test_instrument({}); }, std::make_shared<RackMeters>());
    core::testing::SongBuilder builder;
    builder.bars(1, 16).tempo(120).guitar().fret(0, 1, 1, 5).fret(0, 3, 2, 5).fret(0, 5, 3, 5);
    Owned<Instrument> source = testing::test_instrument({.log = log});
    rack.rack_set_source(0, source);
    OfflineRenderRequest request;
    request.timeline = std::make_shared<const TimelinePair>(new_timeline(1, builder.build(), {}, {}));
    std::atomic<bool> cancel{false};
    ASSERT_TRUE(render_offline_engine(std::move(request), kRate, rack, cancel, {}));
    std::vector<std::uint64_t> frames;
    std::uint64_t rendered = 0;
    for (const std::string& call : log->calls) {
        unsigned n = 0, channel = 0, status = 0, key = 0, velocity = 0;
        if (std::sscanf(call.c_str(), "render %u", &n) == 1) rendered += n;
        const bool midi_note = std::sscanf(call.c_str(), "midi %u %u %u %u", &channel, &status, &key, &velocity) == 4 &&
                               (status & 0xF0) == 0x90 && velocity > 0;
        if (midi_note || call.rfind("note ", 0) == 0) frames.push_back(rendered);
    }
    EXPECT_EQ(frames, (std::vector<std::uint64_t>{6000, 18000, 30000}));
}

// A source with settings of its own (a plug-in instrument) hears its track's notes and nothing of
// General MIDI's set-up (bend range, volume, pan, program), nor other tracks' channel messages;
// a General MIDI source beside it still gets all of it.
TEST(OfflineRender, OnlyGeneralMidiSourcesGetTheSetUp) {
    auto general = std::make_shared<testing::InstrumentLog>();
    auto own = std::make_shared<testing::InstrumentLog>();
    SourceRack rack([] { return testing::test_instrument({}); }, std::make_shared<RackMeters>());
    core::testing::SongBuilder builder;
    builder.bars(1, 16).tempo(120).guitar().guitar().fret(0, 1, 1, 5).fret(1, 2, 1, 7);
    Owned<Instrument> first = testing::test_instrument({.log = general});
    Owned<Instrument> second = testing::test_instrument({.general_midi = false, .log = own});
    rack.rack_set_source(0, first);
    rack.rack_set_source(1, second);
    OfflineRenderRequest request;
    request.timeline = std::make_shared<const TimelinePair>(new_timeline(1, builder.build(), {}, {}));
    std::atomic<bool> cancel{false};
    ASSERT_TRUE(render_offline_engine(std::move(request), kRate, rack, cancel, {}));
    // Controllers of General MIDI's set-up: the bend range (RPN 0 through 101, 100, 6 and 38),
    // volume, pan and the effect sends; and program changes.
    const auto setup = [](const testing::InstrumentLog& log) {
        std::size_t count = 0;
        for (const std::string& call : log.calls) {
            unsigned channel = 0, status = 0, d1 = 0, d2 = 0;
            if (std::sscanf(call.c_str(), "midi %u %u %u %u", &channel, &status, &d1, &d2) != 4) continue;
            const bool controller = (status & 0xF0) == 0xB0 &&
                                    (d1 == 101 || d1 == 100 || d1 == 6 || d1 == 38 || d1 == 7 || d1 == 10 || d1 == 91 || d1 == 93);
            if (controller || (status & 0xF0) == 0xC0) ++count;
        }
        return count;
    };
    EXPECT_GT(setup(*general), 0u) << "the SoundFont's set-up";
    EXPECT_EQ(setup(*own), 0u);
    EXPECT_EQ(notes_started(*own), 1u);
}

// A bounce plays the mix entries and the bus graph it is given (its caller made them for the
// track) and leaves the master chain out; the whole mix plays the master chain too.
TEST(OfflineRender, ABounceTakesItsGraphAndMixAsGivenWithoutTheMasterChain) {
    struct Rendered {
        std::vector<float> samples;
        std::size_t notes = 0;
    };
    const auto render = [](bool bounce, bool muted) {
        auto log = std::make_shared<testing::InstrumentLog>();
        RenderRig rig(0.4f, log);
        OfflineRenderRequest r = rig.request();
        r.end_seconds = 0.5;
        r.tail_seconds = 0.0;
        r.mix.push_back(cmd::SetTrackMix{0, muted, false, 90, std::nullopt});
        auto graph = compile_bus_graph({TrackRoute{std::uint32_t{0}, {}, std::nullopt}}, {}, {BusEntry{}});
        EXPECT_TRUE(graph);
        r.buses = std::make_shared<const BusGraph>(std::move(*graph));
        r.bus_chains.push_back(chain(std::make_unique<testing::GainEffect>(0.5f)));
        r.master_chain = chain(std::make_unique<testing::GainEffect>(0.25f));
        r.bounce = bounce;
        auto out = rig.render(std::move(r));
        EXPECT_TRUE(out);
        return Rendered{out ? out->samples : std::vector<float>{}, notes_started(*log)};
    };
    const Rendered mix = render(false, false);
    const Rendered bounce = render(true, false);
    const std::size_t at = 2 * 10000;
    ASSERT_GT(mix.samples.size(), at);
    ASSERT_GT(bounce.samples.size(), at);
    EXPECT_NEAR(mix.samples[at], 0.4f * 0.5f * 0.25f, 1e-6f);
    EXPECT_NEAR(bounce.samples[at], 0.4f * 0.5f, 1e-6f);  // through its bus, past no master chain
    EXPECT_EQ(mix.notes, 1u);
    EXPECT_EQ(bounce.notes, 1u);
    // A muted entry silences the track in either render: the entries are the caller's.
    EXPECT_EQ(render(false, true).notes, 0u);
    EXPECT_EQ(render(true, true).notes, 0u);
}

TEST(OfflineRender, ProgressRisesToOne) {
    RenderRig rig;
    OfflineRenderRequest r = rig.request();
    r.audio_tracks = clip_track(0.25f, 0.0, 2.5);
    std::vector<double> seen;
    const auto out = rig.render(std::move(r), [&](double share) { seen.push_back(share); });
    ASSERT_TRUE(out);
    // Every 100 blocks while playing (the transport stops in the 235th), then 1.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_NEAR(seen[0], 100.0 * kBlock / kRate / 2.5, 1e-9);
    EXPECT_NEAR(seen[1], 200.0 * kBlock / kRate / 2.5, 1e-9);
    EXPECT_EQ(seen[2], 1.0);
}

TEST(OfflineRender, CancelReturnsBeforeTheNextBlock) {
    auto log = std::make_shared<testing::InstrumentLog>();
    log->record = false;
    RenderRig rig(0.3f, log);
    OfflineRenderRequest r = rig.request();
    r.end_seconds = 30.0;
    int renders_when_cancelled = -1;
    std::vector<double> seen;
    const auto out = rig.render(std::move(r), [&](double share) {
        seen.push_back(share);
        renders_when_cancelled = log->renders;
        rig.cancel.store(true);
    });
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error(), kRenderCancelled);
    EXPECT_EQ(seen.size(), 1u);  // no final 1
    EXPECT_GT(renders_when_cancelled, 0);
    EXPECT_EQ(log->renders, renders_when_cancelled);

    // Set before the start: nothing is rendered at all.
    auto idle = std::make_shared<testing::InstrumentLog>();
    idle->record = false;
    RenderRig early(0.3f, idle);
    early.cancel.store(true);
    const auto none = early.render(early.request());
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error(), kRenderCancelled);
    EXPECT_EQ(idle->renders, 0);
}

// The samples' memory is known before the render: a room too small for them refuses it before
// any block is rendered, one just large enough renders it, and the samples (a tail that sounds to
// the end of its budget included) never grow past what was computed.
TEST(OfflineRender, ARenderIsRefusedBeforeItStartsWhereItsSamplesHaveNoRoom) {
    RenderRig probe(0.3f);
    const auto frames = offline_render_frames(probe.request(), kRate);
    ASSERT_TRUE(frames);
    // Two seconds of song, one past it and five of tail, with two blocks over.
    EXPECT_EQ(*frames, 8u * static_cast<std::uint64_t>(kRate) + 2 * kBlock);
    const std::uint64_t bytes = *frames * 2 * sizeof(float);
    struct Case {
        std::uint64_t room;
        bool renders;
    };
    for (const Case c : {Case{0, false}, Case{bytes / 2, false}, Case{bytes - 1, false}, Case{bytes, true},
                         Case{bytes * 4, true}}) {
        auto log = std::make_shared<testing::InstrumentLog>();
        log->record = false;
        RenderRig rig(0.3f, log);
        OfflineRenderRequest r = rig.request();
        r.memory_room = c.room;
        const auto out = rig.render(std::move(r));
        if (!c.renders) {
            ASSERT_FALSE(out) << c.room;
            EXPECT_EQ(out.error(), kRenderNoRoom);
            EXPECT_EQ(log->renders, 0);
            continue;
        }
        ASSERT_TRUE(out) << out.error();
        // The tail never fell silent: it ran its whole budget.
        EXPECT_GE(out->frames, 7u * static_cast<std::uint64_t>(kRate) - 2 * kBlock);
        EXPECT_LE(out->samples.capacity(), 2 * *frames);
    }
}

TEST(OfflineRender, ARenderPastADayIsRefusedBeforeItStarts) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        std::optional<double> end;
        double tail;
    };
    for (const Case c : {Case{1e9, 1.0}, Case{nan, 1.0}, Case{86400.0, 10.0}, Case{std::nullopt, 1e12}}) {
        auto log = std::make_shared<testing::InstrumentLog>();
        log->record = false;
        RenderRig rig(0.3f, log);
        OfflineRenderRequest r = rig.request();
        r.end_seconds = c.end;
        r.tail_seconds = c.tail;
        const auto out = rig.render(std::move(r));
        ASSERT_FALSE(out);
        EXPECT_EQ(out.error(), kRenderTooLong);
        EXPECT_EQ(log->renders, 0);
    }
    // Four hours held in memory are refused as well, with their own sentence.
    {
        auto log = std::make_shared<testing::InstrumentLog>();
        log->record = false;
        RenderRig rig(0.3f, log);
        OfflineRenderRequest r = rig.request();
        r.end_seconds = 4 * 3600.0;
        const auto out = rig.render(std::move(r));
        ASSERT_FALSE(out);
        EXPECT_EQ(out.error(), kRenderTooLarge);
        EXPECT_EQ(log->renders, 0);
    }
    // A tail that is not a number is no tail.
    RenderRig rig(0.3f);
    OfflineRenderRequest r = rig.request();
    r.tail_seconds = nan;
    const auto out = rig.render(std::move(r));
    ASSERT_TRUE(out);
    EXPECT_EQ(out->frames, 96000u);
}

}  // namespace
}  // namespace ortle::audio
