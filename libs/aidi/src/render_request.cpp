/*
 * Sends one segment to the server's render route and checks what comes back. aidi_render_request
 * builds the JSON body, posts it and hands the answer to read_wav_reply, which only looks at the
 * size and the first bytes. The real decoding is left to decode_server_wav, which also serves WAVs
 * read back from the cache.
 */
#include "ortle/aidi/render_request.hpp"

#include <utility>

#include "ortle/audio/wav/wav.hpp"
#include "ortle/base/base64.hpp"
#include "ortle/base/format.hpp"
#include "ortle/json/record/io.hpp"

namespace ortle::aidi {

std::string render_request_body(std::string_view bundle, const std::optional<std::string>& profile,
                                std::uint64_t seed, const std::vector<AiDiNote>& notes,
                                std::span<const std::uint8_t> wav) {
    std::string body;
    // The Base64 text is nearly all of it: one allocation up front.
    body.reserve(base::base64_length(wav.size()) + notes.size() * 160 + bundle.size() + 256);
    body += "{\"bundle\":";
    json::append_compact(body, std::string(bundle));
    body += ",\"profile\":";
    // The key is written even without a profile, with null as its value.
    if (profile) json::append_compact(body, *profile);
    else body += "null";
    body += ",\"seed\":";
    body += std::to_string(seed);
    body += ",\"notes\":[";
    for (std::size_t i = 0; i < notes.size(); ++i) {
        if (i) body += ',';
        // Notes go out in the order given; no sorting happens here.
        write_note_json(body, notes[i]);
    }
    body += "],\"conditioning_wav_b64\":\"";
    // Base64 has no characters that JSON must escape, so the text goes straight between the
    // quotes.
    base::append_base64(body, wav);
    body += "\"}";
    return body;
}

base::Expected<AidiReply, AidiError> read_wav_reply(net::Response answer) {
    AidiReply reply;
    if (const std::string* id = answer.header("X-Render-Id")) reply.render_id = *id;
    // Checked before the body, because a reply cut at the limit can still begin like a proper WAV.
    if (answer.cut) return base::unexpected(AidiError{AidiErrorKind::Unexpected, std::string(kReplyTooLarge)});
    // A WAV begins with 12 bytes: RIFF, a size and the form type. Anything shorter cannot be one.
    if (answer.body.size() <= 11 || !answer.body.starts_with("RIFF"))
        return base::unexpected(AidiError{AidiErrorKind::Unexpected, std::string(kNotAWav)});
    reply.wav = std::move(answer.body);
    return reply;
}

base::Expected<AidiReply, AidiError> aidi_render_request(const AidiClient& client, std::string_view bundle,
                                                         const std::optional<std::string>& profile, std::uint64_t seed,
                                                         const std::vector<AiDiNote>& notes,
                                                         std::span<const std::uint8_t> wav) {
    auto answer = client.send("POST", "/v1/render", net::Body(render_request_body(bundle, profile, seed, notes, wav)),
                              kRenderReplyLimit);
    if (!answer) return base::unexpected(std::move(answer).error());
    return read_wav_reply(std::move(*answer));
}

// Short audio is filled up with silence: 990 samples for a length of 1000 get 10 zeros. Longer
// audio is returned as it is, so callers must not take the size to be `length`. Another sample
// rate is an error and is not converted.
base::Result<std::vector<float>> decode_server_wav(std::span<const std::uint8_t> bytes, std::size_t length) {
    auto decoded = audio::load_wav_samples(bytes);
    if (!decoded) return base::fail("the AI DI server sent unreadable audio (" + decoded.error() + ")");
    if (decoded->sample_rate != kRenderRate)
        return base::fail(base::fill("the AI DI server sent {} Hz audio, not {}", decoded->sample_rate, kRenderRate));
    std::vector<float> samples = std::move(decoded->samples);
    if (samples.size() < length) samples.resize(length, 0.0f);
    return samples;
}

// Names must match exactly, and the first match wins. The result is a copy that does not depend on
// the list.
std::optional<BundleInfo> find_bundle(const std::vector<BundleInfo>& bundles, std::string_view name) {
    for (const BundleInfo& bundle : bundles)
        if (bundle.name == name) return bundle;
    return std::nullopt;
}

}  // namespace ortle::aidi
