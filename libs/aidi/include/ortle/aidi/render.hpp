#pragma once
// The AI DI render of one track through the disk cache: the conditioning audio (the track's dry
// DI recording, mono at 48000 Hz) cut into segments of 30 s that overlap by 1 s, each segment's
// audio taken from the cache or asked of the server and stored, and the segments crossfaded
// (sine in, cosine out) back into one buffer exactly as long as the conditioning audio. The first
// failure ends the asking: the result is then the dry audio, marked as not AI.
//
//   AidiRequest request{bundle, version, notes, tone, seed};
//   AidiRenderResult result = aidi_render_cached(client_or_null, folder, request, di_audio);
//   if (result.failure) show(*result.failure);
//
// Blocks its thread for every request and all the file work; locks nothing.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ortle/aidi/client.hpp"
#include "ortle/aidi/notes.hpp"

namespace ortle::aidi {

inline constexpr std::size_t RENDER_SEGMENT_SAMPLES = 1440000;  // 30 s
inline constexpr std::size_t RENDER_SEGMENT_HOP = 1392000;      // 29 s from one start to the next

// One track's render request.
struct AidiRequest {
    std::string bundle;
    std::string bundle_version;  // "" when unknown
    std::vector<AiDiNote> notes;  // the whole track, times from the start of the conditioning audio
    std::optional<std::string> profile;
    std::uint64_t seed = 0;
};

struct AidiRenderResult {
    std::vector<float> audio;              // as many samples as the conditioning audio
    std::vector<std::string> render_ids;   // one per segment on success; empty on failure
    std::optional<std::string> failure;    // the message, when the render failed
    std::uint64_t pieces = 0;              // segments, on success
    std::uint64_t cached = 0;              // of them from the cache, on success
    bool ai = false;
};

// [start, end) of a segment, in samples.
struct RenderSegment {
    std::size_t start = 0;
    std::size_t end = 0;
    friend bool operator==(const RenderSegment&, const RenderSegment&) = default;
};

// The segments of n samples: from 0 on every RENDER_SEGMENT_HOP samples, each at most
// RENDER_SEGMENT_SAMPLES long, the last one reaching n. None for n = 0.
std::vector<RenderSegment> render_segments(std::size_t n);

// The gain of sample k of a segment of `length` samples with the fades at its ends: sin(k /
// fade_in × π/2) inside the fade-in, times cos((k − (length − fade_out)) / fade_out × π/2) inside
// the fade-out; worked out in 64-bit and given in 32-bit.
float segment_gain(std::size_t k, std::size_t length, std::size_t fade_in, std::size_t fade_out);

// Crossfades the segments' audio (segment_audio[i] holds at least the length of segments[i])
// into n samples; gains in 64-bit made 32-bit, products and sums in 32-bit.
std::vector<float> mix_segments(std::size_t n, std::span<const RenderSegment> segments,
                                std::span<const std::vector<float>> segment_audio);

// The render (see above); never fails outright. Without a client only cached segments render.
AidiRenderResult aidi_render_cached(const AidiClient* client, const std::filesystem::path& folder,
                                    const AidiRequest& request, std::span<const float> samples);

}  // namespace ortle::aidi
