/*
 * Renders a track's samples through the AI DI server in overlapping segments and joins the answers
 * with crossfades. aidi_render_cached cuts the samples with render_segments, derives a cache key
 * for each segment from its notes and audio, and takes the segment from the cache folder or else
 * from the server. mix_segments then adds the decoded segments into one buffer. The result is all
 * or nothing: if one segment fails, the caller gets its own samples back together with the failure
 * text.
 */
#include "ortle/aidi/render.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>
#include <utility>

#include "ortle/aidi/render_cache.hpp"
#include "ortle/aidi/render_request.hpp"
#include "ortle/audio/wav/wav.hpp"
#include "ortle/base/sha256.hpp"

namespace ortle::aidi {

namespace {

std::span<const std::uint8_t> bytes_of(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// sha256_hex of the segment's conditioning WAV (its float header, then the samples as
// little-endian floats), digested without making the file: a cached segment never needs it.
std::string conditioning_digest(std::span<const float> part) {
    // The floats are hashed straight from memory, so on a big-endian machine the digest would not
    // match the bytes of the WAV and the keys would differ.
    static_assert(std::endian::native == std::endian::little, "the samples are hashed as the WAV stores them");
    const auto header = audio::float_wav_header(kRenderRate, 1, static_cast<std::uint32_t>(part.size() * 4));
    base::Sha256 digest;
    digest.update({reinterpret_cast<const char*>(header.data()), header.size()});
    digest.update({reinterpret_cast<const char*>(part.data()), part.size() * sizeof(float)});
    return base::hex_string(digest.finish());
}

constexpr std::string_view kNothingToRender = "nothing to render";
constexpr std::string_view kNoServer = "no AI DI server is set up";

}  // namespace

// Segments start every RENDER_SEGMENT_HOP samples, and the first one that reaches n is the last,
// clipped to n. With n equal to RENDER_SEGMENT_SAMPLES there is one segment; one sample more adds
// a second that starts at the hop and ends at n. No samples give no segments.
std::vector<RenderSegment> render_segments(std::size_t n) {
    std::vector<RenderSegment> segments;
    if (n == 0) return segments;
    for (std::size_t s = 0;; s += RENDER_SEGMENT_HOP) {
        segments.push_back({s, std::min(n, s + RENDER_SEGMENT_SAMPLES)});
        if (s + RENDER_SEGMENT_SAMPLES >= n) break;
    }
    return segments;
}

// The fades are a quarter sine and a quarter cosine, so where one segment fades out under the next
// the squares of the two gains add up to 1. With length 10 and fade_out 4, k = 6 still has gain
// cos(0) = 1 and k = 9 has cos(3/4 * pi/2), about 0.38. With fade_in 4, k = 0 gives 0.
float segment_gain(std::size_t k, std::size_t length, std::size_t fade_in, std::size_t fade_out) {
    constexpr double pi = std::numbers::pi;
    double g = 1.0;
    if (k < fade_in) g = std::sin(static_cast<double>(k) / static_cast<double>(fade_in) * pi / 2.0);
    if (fade_out > 0 && length - k <= fade_out) {
        const double into = static_cast<double>(k - (length - fade_out));
        g *= std::cos(into / static_cast<double>(fade_out) * pi / 2.0);
    }
    return static_cast<float>(g);
}

std::vector<float> mix_segments(std::size_t n, std::span<const RenderSegment> segments,
                                std::span<const std::vector<float>> segment_audio) {
    std::vector<float> out(n, 0.0f);
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const auto [a, b] = segments[i];
        const std::size_t length = b - a;
        // A fade is as long as the overlap with the neighbour: segments 0-100 and 80-180 give the
        // first a fade-out of 20 and the second a fade-in of 20. The outer ends of the track have
        // no neighbour and stay at full gain.
        const std::size_t fade_in = i == 0 || segments[i - 1].end <= a ? 0 : segments[i - 1].end - a;
        const std::size_t fade_out =
            i + 1 == segments.size() || b <= segments[i + 1].start ? 0 : b - segments[i + 1].start;
        // Must hold at least `length` samples; decode_server_wav pads short audio for this, and
        // samples past `length` are not read.
        const std::vector<float>& x = segment_audio[i];
        float* to = out.data() + a;
        // Only the ends fade: the middle is copied in at gain 1 (the gain there is exactly 1).
        const std::size_t flat_from = std::min(fade_in, length);
        const std::size_t flat_to = std::max(flat_from, length - std::min(fade_out, length));
        for (std::size_t k = 0; k < flat_from; ++k) to[k] += segment_gain(k, length, fade_in, fade_out) * x[k];
        for (std::size_t k = flat_from; k < flat_to; ++k) to[k] += x[k];
        for (std::size_t k = flat_to; k < length; ++k) to[k] += segment_gain(k, length, fade_in, fade_out) * x[k];
    }
    return out;
}

// The client may be null: a track whose segments are all cached renders without a server.
AidiRenderResult aidi_render_cached(const AidiClient* client, const std::filesystem::path& folder,
                                    const AidiRequest& request, std::span<const float> samples) {
    AidiRenderResult result;
    const std::size_t n = samples.size();
    if (n == 0) {
        result.failure = std::string(kNothingToRender);
        return result;
    }
    const std::vector<RenderSegment> segments = render_segments(n);
    std::vector<std::vector<float>> audio(segments.size());
    std::optional<std::string> failure;
    std::uint64_t cached = 0;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const auto [a, b] = segments[i];
        // The notes are cut to the segment and timed from its start, as its audio is.
        const std::vector<AiDiNote> notes =
            song_track_notes(request.notes, static_cast<double>(a) / kRenderRate, static_cast<double>(b) / kRenderRate);
        const std::span<const float> part = samples.subspan(a, b - a);
        const std::string key = render_cache_key_of_digest(request.bundle, request.bundle_version, request.profile,
                                                           request.seed, notes, conditioning_digest(part));
        if (auto hit = read_cached_render(folder, key)) {
            result.render_ids.push_back(hit->meta.render_id);
            ++cached;
            auto decoded = decode_server_wav(bytes_of(hit->wav), b - a);
            if (decoded) audio[i] = std::move(*decoded);
            else if (!failure) failure = std::move(decoded).error();
            continue;
        }
        // After the first failure nothing more is sent to the server. Segments stored before it
        // stay in the folder, so the next attempt can pick them up from there.
        if (failure) continue;
        if (client == nullptr) {
            failure = std::string(kNoServer);
            continue;
        }
        const std::vector<std::uint8_t> wav = audio::wav_bytes(kRenderRate, 1, part);
        auto reply = aidi_render_request(*client, request.bundle, request.profile, request.seed, notes, wav);
        if (!reply) {
            failure = aidi_error_text(reply.error());
            continue;
        }
        // Decoding comes before storing, so a reply that is unreadable or has the wrong sample
        // rate does not enter the cache.
        auto decoded = decode_server_wav(bytes_of(reply->wav), b - a);
        if (!decoded) {
            failure = std::move(decoded).error();
            continue;
        }
        // A segment that cannot be stored is simply rendered again next time.
        (void)store_cached_render(folder, key, bytes_of(reply->wav),
                                  CacheMeta{reply->render_id, request.bundle, request.bundle_version, request.profile,
                                            true});
        // The id is moved out only now because the CacheMeta above still copies it.
        result.render_ids.push_back(std::move(reply->render_id));
        audio[i] = std::move(*decoded);
    }
    if (failure) {
        result.audio.assign(samples.begin(), samples.end());
        result.render_ids.clear();
        result.failure = std::move(failure);
        return result;
    }
    result.audio = mix_segments(n, segments, audio);
    result.pieces = segments.size();
    result.cached = cached;
    result.ai = true;
    return result;
}

}  // namespace ortle::aidi
