// One render request against a scripted AI DI server on 127.0.0.1: the body in its key order
// (its Base64 checked against `base64 -w0`), the headers, the same body after a busy answer, the
// render id, the checks of the reply, and what a reply's WAV is taken for.

#include "ortle/aidi/render_request.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "file_bytes.hpp"
#include "loopback_server.hpp"
#include "programs.hpp"
#include "temp_folder.hpp"
#include "ortle/aidi/render_cache.hpp"
#include "ortle/audio/wav/wav.hpp"

namespace ortle::aidi {
namespace {

namespace bt = base::testing;
using net::testing::LoopbackServer;
using net::testing::RecordedRequest;
using net::testing::Reply;

std::string text_of(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// All samples share one value, so equal arguments give equal bytes. Tests that need to tell the
// sent WAV from the reply pass another value, such as 0.125 against the default 0.25.
std::vector<std::uint8_t> mono_wav(std::size_t samples, float value = 0.25f, std::uint32_t rate = kRenderRate) {
    return audio::wav_bytes(rate, 1, std::vector<float>(samples, value));
}

// Only onset and string vary, which is enough to tell two notes apart in the body: string 1 gives
// pitch 44, string 2 gives 45. The technique makes that list non-empty in the JSON.
AiDiNote note(double onset, std::uint8_t string) {
    AiDiNote n;
    n.onset = onset;
    n.offset = onset + 0.25;
    n.string = string;
    n.fret = 3;
    n.pitch = 43 + string;
    n.velocity = 0.5;
    n.techniques = {"hammer"};
    return n;
}

AidiClient client_of(LoopbackServer& server, std::vector<std::chrono::milliseconds>* pauses = nullptr) {
    auto client = make_aidi_client(server.url(), "tok");
    // Replaces the real wait between attempts, so a retry costs the test no time. The vector is
    // held by pointer and must outlive the client; with null the pauses are dropped.
    client.sleep = [pauses](std::chrono::milliseconds pause) {
        if (pauses) pauses->push_back(pause);
    };
    return client;
}

TEST(RenderRequest, PostsTheBodyInItsOrderWithItsHeadersAndTheWavInBase64) {
    LoopbackServer server;
    const std::vector<std::uint8_t> reply_wav = mono_wav(10);
    // The odd case of the header name is deliberate: the render id must be found whatever case the
    // server uses.
    server.answer("POST", "/v1/render",
                  {.body = text_of(reply_wav), .content_type = "audio/wav", .headers = {{"x-RENDER-id", "r-42"}}});
    const std::vector<std::uint8_t> wav = mono_wav(1000, 0.125f);
    const std::vector<AiDiNote> notes = {note(1.0, 2), note(0.0, 1)};
    // The quotes in the bundle name test JSON escaping. The seed is 2^64 - 1, which a signed
    // integer or a double could not carry exactly, so a detour through either would show in the
    // body.
    const auto reply = aidi_render_request(client_of(server), "strat \"2\"", std::nullopt, 18446744073709551615ull,
                                           notes, wav);
    ASSERT_TRUE(reply) << aidi_error_text(reply.error());
    EXPECT_EQ(reply->render_id, "r-42");
    EXPECT_EQ(reply->wav, text_of(reply_wav));

    // `base64 -w0` of the same WAV.
    bt::TempFolder temp("aidi_b64");
    ASSERT_TRUE(bt::write_file_bytes(temp.path / "c.wav", wav));
    const auto base64 = bt::find_program("base64");
    ASSERT_TRUE(base64) << "base64 is part of coreutils";
    const auto encoded = bt::program_output(*base64, {"-w0", temp.path / "c.wav"});
    ASSERT_TRUE(encoded);
    // Base64 turns each started group of 3 bytes into 4 characters, so 10 bytes would give (10 +
    // 2) / 3 * 4 = 16. An exact length also rules out a trailing newline, which would spoil the
    // body comparison below.
    EXPECT_EQ(encoded->size(), (wav.size() + 2) / 3 * 4);

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    // The notes in the order they came, not sorted.
    std::string notes_text = "[";
    // The expected notes come from the library's own writer, so this test pins their order and
    // place in the body, not the form of a single note.
    write_note_json(notes_text, notes[0]);
    notes_text += ',';
    write_note_json(notes_text, notes[1]);
    notes_text += ']';
    // The whole body is compared as text, so key order, the absence of spaces, the null profile
    // and the unquoted seed all count.
    EXPECT_EQ(requests[0].body, R"({"bundle":"strat \"2\"","profile":null,"seed":18446744073709551615,"notes":)" +
                                    notes_text + R"(,"conditioning_wav_b64":")" + *encoded + "\"}");
    ASSERT_NE(requests[0].header("Content-Type"), nullptr);
    EXPECT_EQ(*requests[0].header("Content-Type"), "application/json");
    EXPECT_EQ(*requests[0].header("Authorization"), "Bearer tok");
    EXPECT_EQ(requests[0].target, "/v1/render");

    // Reordered notes change the body but not the key.
    const std::vector<AiDiNote> reordered = {notes[1], notes[0]};
    EXPECT_NE(render_request_body("b", std::string("warm"), 1, reordered, wav),
              render_request_body("b", std::string("warm"), 1, notes, wav));
    EXPECT_EQ(render_cache_key("b", "1", std::string("warm"), 1, reordered, wav),
              render_cache_key("b", "1", std::string("warm"), 1, notes, wav));
    // Empty notes and an empty WAV keep their keys, as an empty array and an empty string.
    EXPECT_TRUE(render_request_body("b", std::string("warm"), 1, {}, {}).starts_with(
        R"({"bundle":"b","profile":"warm","seed":1,"notes":[],"conditioning_wav_b64":""})"));
}

TEST(RenderRequest, SendsTheSameBodyAgainAfterABusyAnswer) {
    LoopbackServer server;
    // The handler captures the pointer by value, so every copy of it advances the same count.
    auto sent = std::make_shared<std::atomic<int>>(0);
    const std::string reply_wav = text_of(mono_wav(4));
    server.route("POST", "/v1/render", [sent, reply_wav](const RecordedRequest&) {
        // The old count is tested: the first request sees 0 and gets the 503, later ones get the
        // WAV.
        return (*sent)++ == 0 ? Reply{.status = 503, .body = "busy"} : Reply{.body = reply_wav};
    });
    std::vector<std::chrono::milliseconds> pauses;
    const auto reply = aidi_render_request(client_of(server, &pauses), "b", std::string("warm"), 5, {note(0, 0)},
                                           mono_wav(100));
    ASSERT_TRUE(reply) << aidi_error_text(reply.error());
    EXPECT_EQ(reply->render_id, "");  // no X-Render-Id
    // Exactly one pause of 1000 ms, recorded instead of slept, shows that a single retry was made.
    EXPECT_EQ(pauses, (std::vector<std::chrono::milliseconds>{std::chrono::seconds(1)}));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].body, requests[1].body);
    // Without this, two empty bodies would pass the comparison above.
    EXPECT_FALSE(requests[0].body.empty());
}

TEST(RenderRequest, RefusesWhatIsNoWavAndAReplyPastSixtyFourMebibytes) {
    std::string at_limit = "RIFF";
    at_limit.resize(kRenderReplyLimit, 'x');
    struct Case {
        std::string body;
        std::optional<AidiError> error;  // none: a reply
    };
    // The request checks only for a leading "RIFF" and at least 12 bytes; "RIFF12345678" passes
    // although "WAVE" is absent. The size limit is inclusive: a body of exactly kRenderReplyLimit
    // bytes is accepted, one byte more is refused.
    const Case cases[] = {
        {"RIFF1234567", AidiError{AidiErrorKind::Unexpected, "not a WAV"}},  // 11 bytes
        {"RIFF12345678", std::nullopt},                                      // 12 bytes
        {"RIFX12345678", AidiError{AidiErrorKind::Unexpected, "not a WAV"}},
        {"", AidiError{AidiErrorKind::Unexpected, "not a WAV"}},
        {at_limit, std::nullopt},
        {at_limit + "y", AidiError{AidiErrorKind::Unexpected, "reply larger than 64 MB"}},
    };
    for (const Case& c : cases) {
        // Traces the size because printing the largest bodies would flood the log.
        SCOPED_TRACE(c.body.size());
        LoopbackServer server;
        server.answer("POST", "/v1/render", {.body = c.body, .content_type = "audio/wav"});
        const auto reply = aidi_render_request(client_of(server), "b", std::nullopt, 0, {}, mono_wav(8));
        if (c.error) {
            ASSERT_FALSE(reply);
            EXPECT_EQ(reply.error(), *c.error);
        } else {
            ASSERT_TRUE(reply) << aidi_error_text(reply.error());
            EXPECT_EQ(reply->wav.size(), c.body.size());
        }
    }
    EXPECT_EQ(aidi_error_text({AidiErrorKind::Unexpected, std::string(kReplyTooLarge)}),
              "the AI DI server answered unexpectedly (reply larger than 64 MB)");
}

TEST(DecodeServerWav, AveragesPadsKeepsAndRefuses) {
    // Read as stereo this is 3 frames, averaging to 0.375, 0 and 0.5; read as mono it is 6
    // samples. The values and averages are exact in binary, so the floats can be compared for
    // equality.
    const std::vector<float> stereo = {0.5f, 0.25f, -1.0f, 1.0f, 0.75f, 0.25f};
    struct Case {
        std::vector<std::uint8_t> wav;
        std::size_t length;
        std::vector<float> samples;
        std::string error;  // empty: decodes
    };
    // The length is a minimum in frames: 3 frames asked for as 5 gain two zeros, while 6 asked for
    // as 2 stay 6. Another rate is refused, not resampled. The last entry has the "RIFF" and 12
    // bytes that satisfy the request's check, yet fails here for lack of "WAVE".
    const Case cases[] = {
        {audio::wav_bytes(48000, 2, stereo), 3, {0.375f, 0.0f, 0.5f}, ""},
        {audio::wav_bytes(48000, 2, stereo), 5, {0.375f, 0.0f, 0.5f, 0.0f, 0.0f}, ""},
        {audio::wav_bytes(48000, 1, stereo), 2, stereo, ""},  // longer than asked: kept whole
        {audio::wav_bytes(44100, 1, stereo), 6, {}, "the AI DI server sent 44100 Hz audio, not 48000"},
        {std::vector<std::uint8_t>{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'J', 'U', 'N', 'K'}, 1, {},
         "the AI DI server sent unreadable audio (not a WAV file)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        const auto decoded = decode_server_wav(c.wav, c.length);
        if (c.error.empty()) {
            ASSERT_TRUE(decoded) << decoded.error();
            EXPECT_EQ(*decoded, c.samples);
        } else {
            ASSERT_FALSE(decoded);
            EXPECT_EQ(decoded.error(), c.error);
        }
    }
}

TEST(FindBundle, TakesTheFirstOfTheExactName) {
    const std::vector<BundleInfo> bundles = {
        {"tele", "1", "render"}, {"strat", "2", "render"}, {"strat", "3", "render"}};
    // List order decides between duplicates, not the version: "2" is returned although "3"
    // follows.
    EXPECT_EQ(find_bundle(bundles, "strat"), (BundleInfo{"strat", "2", "render"}));
    EXPECT_EQ(find_bundle(bundles, "Strat"), std::nullopt);
    EXPECT_EQ(find_bundle({}, "strat"), std::nullopt);
}

}  // namespace
}  // namespace ortle::aidi
