#pragma once
// One render request to the AI DI server (POST "/v1/render"): a segment's notes and its
// conditioning audio as a mono float WAV in Base64, answered with the rendered segment as WAV
// bytes and an "X-Render-Id" header. And what the answer's WAV is taken for: one channel at
// 48000 Hz, exactly as long as its segment.
//
//   auto reply = aidi_render_request(client, bundle, profile, seed, notes, wav);
//   if (!reply) fail(aidi_error_text(reply.error()));
//   auto samples = decode_server_wav(bytes_of(reply->wav), length);

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ortle/aidi/client.hpp"
#include "ortle/aidi/health.hpp"
#include "ortle/aidi/notes.hpp"
#include "ortle/base/result.hpp"
#include "ortle/net/agent.hpp"

namespace ortle::aidi {

// Every rate of a render, conditioning and reply.
inline constexpr std::uint32_t kRenderRate = 48000;
// The most of a reply that is read; a longer reply is refused.
inline constexpr std::size_t kRenderReplyLimit = std::size_t{64} << 20;
inline constexpr std::string_view kReplyTooLarge = "reply larger than 64 MB";
inline constexpr std::string_view kNotAWav = "not a WAV";

// The server's answer to one request: its WAV bytes as sent, and its render id ("" when none).
struct AidiReply {
    std::string wav;
    std::string render_id;
};

// The request body: {"bundle","profile" (null when none),"seed","notes" (in the order given),
// "conditioning_wav_b64"}, compact.
std::string render_request_body(std::string_view bundle, const std::optional<std::string>& profile,
                                std::uint64_t seed, const std::vector<AiDiNote>& notes,
                                std::span<const std::uint8_t> wav);

// POSTs the request under the client's rule (its re-sends after a busy answer send the same
// body); the reply, or the failure.
base::Expected<AidiReply, AidiError> aidi_render_request(const AidiClient& client, std::string_view bundle,
                                                         const std::optional<std::string>& profile, std::uint64_t seed,
                                                         const std::vector<AiDiNote>& notes,
                                                         std::span<const std::uint8_t> wav);

// An answer below 400 taken as a reply: its "X-Render-Id" (any letter case; "" when missing), and
// its body, which must start with "RIFF" and be longer than 11 bytes (else Unexpected "not a
// WAV") and may not have been cut at kRenderReplyLimit (Unexpected kReplyTooLarge).
base::Expected<AidiReply, AidiError> read_wav_reply(net::Response answer);

// A reply's (or a cached file's) WAV as `length` mono samples: the channels averaged, padded with
// silence when short, a longer one kept whole. "the AI DI server sent unreadable audio ({})" with
// the reader's sentence, or "the AI DI server sent {} Hz audio, not 48000".
base::Result<std::vector<float>> decode_server_wav(std::span<const std::uint8_t> bytes, std::size_t length);

// The first bundle named exactly `name`, or none.
std::optional<BundleInfo> find_bundle(const std::vector<BundleInfo>& bundles, std::string_view name);

}  // namespace ortle::aidi
