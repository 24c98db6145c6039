// The AI DI render of a track through the disk cache and a scripted server on 127.0.0.1: the
// segments, the crossfade gains against numpy, fully and partly cached renders, replies that are
// stereo, short or long, the first failure ending the requests, and damaged entries replaced.

#include "ortle/aidi/render.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "file_bytes.hpp"
#include "loopback_server.hpp"
#include "programs.hpp"
#include "temp_folder.hpp"
#include "ortle/aidi/render_cache.hpp"
#include "ortle/aidi/render_request.hpp"
#include "ortle/audio/wav/wav.hpp"

namespace ortle::aidi {
namespace {

namespace fs = std::filesystem;
namespace bt = base::testing;
using net::testing::LoopbackServer;
using net::testing::RecordedRequest;
using net::testing::Reply;

constexpr std::size_t kTwo = 1440001;  // two segments, the second 48,001 samples long

using ortle::base::testing::bytes_of;
std::string as_text(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

AiDiNote note(double onset, double offset) {
    AiDiNote n;
    n.onset = onset;
    n.offset = offset;
    n.string = 1;
    n.fret = 5;
    n.pitch = 50;
    n.velocity = 0.75;
    return n;
}

AidiRequest request() {
    // One note inside the first segment, one across the overlap, one inside the second.
    return AidiRequest{"strat", "2.1", {note(1.0, 2.0), note(29.5, 30.5), note(29.9, 29.95)}, std::nullopt, 7};
}

// A conditioning signal that differs from sample to sample, so every segment's WAV does.
std::vector<float> conditioning(std::size_t n) {
    std::vector<float> x(n);
    for (std::size_t i = 0; i < n; ++i) x[i] = static_cast<float>(std::sin(static_cast<double>(i) * 0.001)) * 0.5f;
    return x;
}

// The key of segment [a, b) of the request over the samples, as the render makes it.
std::string key_of(const AidiRequest& r, std::span<const float> samples, RenderSegment s) {
    const auto notes = song_track_notes(r.notes, double(s.start) / kRenderRate, double(s.end) / kRenderRate);
    const auto wav = audio::wav_bytes(kRenderRate, 1, samples.subspan(s.start, s.end - s.start));
    return render_cache_key(r.bundle, r.bundle_version, r.profile, r.seed, notes, wav);
}

void cache_constant(const fs::path& folder, const AidiRequest& r, std::span<const float> samples, RenderSegment s,
                    float value, const std::string& id) {
    const auto wav = audio::wav_bytes(kRenderRate, 1, std::vector<float>(s.end - s.start, value));
    ASSERT_TRUE(store_cached_render(folder, key_of(r, samples, s), wav, {id, r.bundle, r.bundle_version, r.profile}));
}

AidiClient render_client(LoopbackServer& server) {
    auto client = make_aidi_client(server.url(), "tok");
    client.sleep = [](std::chrono::milliseconds) {};
    return client;
}

TEST(RenderSegments, CutThirtySecondsEveryTwentyNine) {
    EXPECT_TRUE(render_segments(0).empty());
    EXPECT_EQ(render_segments(1000), (std::vector<RenderSegment>{{0, 1000}}));
    EXPECT_EQ(render_segments(1440000), (std::vector<RenderSegment>{{0, 1440000}}));
    EXPECT_EQ(render_segments(kTwo), (std::vector<RenderSegment>{{0, 1440000}, {1392000, 1440001}}));
    EXPECT_EQ(render_segments(2832001),
              (std::vector<RenderSegment>{{0, 1440000}, {1392000, 2832000}, {2784000, 2832001}}));
}

TEST(SegmentGain, MatchesNumpyOverBothFadesAndIsOneOnTheLastSample) {
    const auto python = bt::python_with_modules("numpy");
    if (!python) GTEST_SKIP() << "python3 with numpy is not installed";
    bt::TempFolder temp("aidi_gains");
    // The fade-out of a 1,440,000-sample segment and the fade-in of the 48,001-sample one after
    // it, in 64-bit as the rule says and then made 32-bit. numpy's double sin and cos are some
    // units of 2^-52 from the C library's (its SIMD code where the CPU has AVX-512), which can
    // turn the rounding to float the other way: one float unit, at most 2^-24 below 1, so 1e-7.
    const std::string script =
        "import numpy as np, sys\n"
        "k = np.arange(48000, dtype=np.float64)\n"
        "out = np.cos(k / 48000 * np.pi / 2).astype(np.float32)\n"
        "inn = np.sin(k / 48000 * np.pi / 2).astype(np.float32)\n"
        "np.concatenate([out, inn]).tofile(sys.argv[1])\n";
    ASSERT_TRUE(bt::write_file_bytes(temp.path / "gains.py", bytes_of(script)));
    ASSERT_EQ(bt::run_program(*python, {temp.path / "gains.py", temp.path / "gains.f32"}), 0);
    const auto raw = bt::read_file_bytes(temp.path / "gains.f32");
    ASSERT_EQ(raw.size(), 96000u * 4);
    std::vector<float> expected(96000);
    std::memcpy(expected.data(), raw.data(), raw.size());
    for (std::size_t k = 0; k < 48000; ++k) {
        ASSERT_NEAR(segment_gain(1392000 + k, 1440000, 0, 48000), expected[k], 1e-7f) << k;
        ASSERT_NEAR(segment_gain(k, 48001, 48000, 0), expected[48000 + k], 1e-7f) << k;
    }
    EXPECT_EQ(segment_gain(1391999, 1440000, 0, 48000), 1.0f);
    EXPECT_EQ(segment_gain(48000, 48001, 48000, 0), 1.0f);
    EXPECT_EQ(segment_gain(0, 48001, 48000, 0), 0.0f);
}

TEST(AidiRenderCached, AFullyCachedRenderNeedsNoClientAndCrossfades) {
    bt::TempFolder temp("aidi_cached");
    const AidiRequest r = request();
    const auto samples = conditioning(kTwo);
    const auto segments = render_segments(kTwo);
    cache_constant(temp.path, r, samples, segments[0], 0.5f, "r-1");
    cache_constant(temp.path, r, samples, segments[1], 0.25f, "r-2");

    const AidiRenderResult result = aidi_render_cached(nullptr, temp.path, r, samples);
    ASSERT_FALSE(result.failure) << *result.failure;
    EXPECT_TRUE(result.ai);
    EXPECT_EQ(result.pieces, 2u);
    EXPECT_EQ(result.cached, 2u);
    EXPECT_EQ(result.render_ids, (std::vector<std::string>{"r-1", "r-2"}));
    ASSERT_EQ(result.audio.size(), kTwo);
    EXPECT_EQ(result.audio[0], 0.5f);
    EXPECT_EQ(result.audio[1391999], 0.5f);
    for (std::size_t j : {0u, 1u, 24000u, 47999u}) {
        const float expect = segment_gain(1392000 + j, 1440000, 0, 48000) * 0.5f + segment_gain(j, 48001, 48000, 0) * 0.25f;
        EXPECT_EQ(result.audio[1392000 + j], expect) << j;
    }
    EXPECT_EQ(result.audio[kTwo - 1], 0.25f);  // the second segment alone, at gain 1

    // Another bundle of the same version finds nothing.
    AidiRequest other = r;
    other.bundle = "tele";
    const AidiRenderResult missed = aidi_render_cached(nullptr, temp.path, other, samples);
    EXPECT_EQ(missed.failure, "no AI DI server is set up");
}

TEST(AidiRenderCached, OneSegmentMissingWithoutAClientGivesTheDryAudio) {
    bt::TempFolder temp("aidi_partial");
    const AidiRequest r = request();
    const auto samples = conditioning(kTwo);
    cache_constant(temp.path, r, samples, render_segments(kTwo)[0], 0.5f, "r-1");
    const AidiRenderResult result = aidi_render_cached(nullptr, temp.path, r, samples);
    EXPECT_EQ(result.failure, "no AI DI server is set up");
    EXPECT_FALSE(result.ai);
    EXPECT_TRUE(result.render_ids.empty());
    EXPECT_EQ(result.pieces, 0u);
    EXPECT_EQ(result.audio, samples);

    const AidiRenderResult empty = aidi_render_cached(nullptr, temp.path, r, {});
    EXPECT_EQ(empty.failure, "nothing to render");
    EXPECT_TRUE(empty.audio.empty());
}

TEST(AidiRenderCached, RendersMissingSegmentsThroughTheServerAndStoresTheRepliesWhole) {
    bt::TempFolder temp("aidi_server");
    LoopbackServer server;
    // The first reply is stereo and 100 frames longer than its segment, the second 10 samples
    // short and without a render id.
    const std::string first = as_text(audio::wav_bytes(48000, 2, std::vector<float>(2 * 1440100, 0.5f)));
    const std::string second = as_text(audio::wav_bytes(48000, 1, std::vector<float>(10, 0.25f)));
    auto sent = std::make_shared<std::atomic<int>>(0);
    server.route("POST", "/v1/render", [=](const RecordedRequest&) {
        Reply reply;
        reply.content_type = "audio/wav";
        if ((*sent)++ == 0) {
            reply.body = first;
            reply.headers.push_back({"X-Render-Id", "r-1"});
        } else {
            reply.body = second;
        }
        return reply;
    });
    AidiRequest r = request();
    const auto samples = conditioning(kTwo);
    const auto client = render_client(server);
    const AidiRenderResult result = aidi_render_cached(&client, temp.path, r, samples);
    ASSERT_FALSE(result.failure) << *result.failure;
    EXPECT_EQ(result.render_ids, (std::vector<std::string>{"r-1", ""}));
    EXPECT_EQ(result.cached, 0u);
    EXPECT_EQ(result.audio[1000], 0.5f);
    EXPECT_EQ(result.audio[1392000 + 5], segment_gain(1392005, 1440000, 0, 48000) * 0.5f +
                                             segment_gain(5, 48001, 48000, 0) * 0.25f);
    EXPECT_EQ(result.audio[1392000 + 20], segment_gain(1392020, 1440000, 0, 48000) * 0.5f);  // padded with silence
    EXPECT_EQ(result.audio[kTwo - 1], 0.0f);

    const auto segments = render_segments(kTwo);
    auto stored = read_cached_render(temp.path, key_of(r, samples, segments[0]));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->wav, first);  // the whole reply, not the part that was mixed
    EXPECT_EQ(stored->meta, (CacheMeta{"r-1", "strat", "2.1", std::nullopt, true}));
    stored = read_cached_render(temp.path, key_of(r, samples, segments[1]));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->meta.render_id, "");

    // The same render again comes from the cache alone.
    const AidiRenderResult again = aidi_render_cached(nullptr, temp.path, r, samples);
    ASSERT_FALSE(again.failure) << *again.failure;
    EXPECT_EQ(again.cached, 2u);
    EXPECT_EQ(again.pieces, again.cached);
    EXPECT_EQ(again.audio, result.audio);
    EXPECT_EQ(server.count("POST", "/v1/render"), 2u);
}

TEST(AidiRenderCached, TheFirstFailureEndsTheRequests) {
    const std::string rate_44k = as_text(audio::wav_bytes(44100, 1, std::vector<float>(10, 0.25f)));
    struct Case {
        int status;
        std::string body;
        const char* failure;
    };
    const std::vector<Case> cases = {
        {500, R"({"error":"model crashed"})", "the AI DI server reported: model crashed"},
        {401, "", "the AI DI server refused the access token"},
        {200, "RIFF", "the AI DI server answered unexpectedly (not a WAV)"},
        {200, rate_44k, "the AI DI server sent 44100 Hz audio, not 48000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failure);
        bt::TempFolder temp("aidi_fail");
        LoopbackServer server;
        Reply reply;
        reply.status = c.status;
        reply.body = c.body;
        server.answer("POST", "/v1/render", reply);
        const auto samples = conditioning(2832001);
        const auto client = render_client(server);
        const AidiRenderResult result = aidi_render_cached(&client, temp.path, request(), samples);
        EXPECT_EQ(result.failure, c.failure);
        EXPECT_EQ(result.audio, samples);
        EXPECT_TRUE(result.render_ids.empty());
        EXPECT_FALSE(result.ai);
        EXPECT_EQ(server.count("POST", "/v1/render"), 1u);
        // Nothing undecodable is stored.
        EXPECT_FALSE(fs::exists(temp.path) && !fs::is_empty(temp.path));
    }
}

TEST(AidiRenderCached, ADamagedEntryIsRenderedAgainAndBothFilesReplaced) {
    bt::TempFolder temp("aidi_damage");
    LoopbackServer server;
    const std::string reply = as_text(audio::wav_bytes(48000, 1, std::vector<float>(1000, 0.5f)));
    server.answer("POST", "/v1/render", {.body = reply, .content_type = "audio/wav", .headers = {{"X-Render-Id", "new"}}});
    const AidiRequest r = request();
    const auto samples = conditioning(1000);
    const std::string key = key_of(r, samples, {0, 1000});
    ASSERT_TRUE(bt::write_file_bytes(temp.path / (key + ".json"),
                                     bytes_of(R"({"render_id":"old","bundle":"strat","bundle_version":"2.1"})")));
    ASSERT_TRUE(bt::write_file_bytes(temp.path / (key + ".wav"), bytes_of("RIFF old audio")));
    const auto client = render_client(server);
    const AidiRenderResult result = aidi_render_cached(&client, temp.path, r, samples);
    ASSERT_FALSE(result.failure) << *result.failure;
    EXPECT_EQ(result.render_ids, std::vector<std::string>{"new"});
    const auto stored = read_cached_render(temp.path, key);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->wav, reply);
    EXPECT_EQ(stored->meta.render_id, "new");

    // A stored WAV damaged later fails every render that reaches it with the decoding message.
    ASSERT_TRUE(bt::write_file_bytes(temp.path / (key + ".wav"), bytes_of("RIFF....WAVEjunk")));
    const AidiRenderResult damaged = aidi_render_cached(&client, temp.path, r, samples);
    EXPECT_EQ(damaged.failure, "the AI DI server sent unreadable audio (WAV has no format chunk)");
    EXPECT_EQ(server.count("POST", "/v1/render"), 1u);
}

}  // namespace
}  // namespace ortle::aidi
