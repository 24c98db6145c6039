/*
 * Encodes interleaved float samples as a FLAC stream in memory through libFLAC. Each chunk of
 * frames is quantised to integers, with dither at 16 bits, and passed to the encoder, which writes
 * through callbacks into a growable byte buffer. The bytes are complete only after the encoder has
 * finished, because it then seeks back to fill in the header.
 */
#include "ortle/audio/render/flac_encoder.hpp"

#include <FLAC/stream_encoder.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "ortle/base/numbers.hpp"

namespace ortle::audio {

namespace {

constexpr std::uint32_t kBlockSize = 4096;
// Frames converted and handed to the encoder at a time, so the integers never take a second
// copy of the whole render.
constexpr std::size_t kChunkFrames = 16384;

struct EncoderDelete {
    void operator()(FLAC__StreamEncoder* encoder) const { FLAC__stream_encoder_delete(encoder); }
};
using Encoder = std::unique_ptr<FLAC__StreamEncoder, EncoderDelete>;

// The stream in memory; libFLAC seeks back at the end to complete its header.
struct MemoryStream {
    std::vector<std::uint8_t> bytes;
    // Separate from the size of `bytes`, since after a seek the next write lands inside what is
    // already there.
    std::size_t position = 0;
};

FLAC__StreamEncoderWriteStatus write_bytes(const FLAC__StreamEncoder*, const FLAC__byte buffer[], size_t count,
                                           uint32_t, uint32_t, void* context) {
    auto& stream = *static_cast<MemoryStream*>(context);
    // Grows only when the write passes the end; after a seek back, bytes are overwritten in place
    // and the rest is kept.
    if (stream.position + count > stream.bytes.size()) stream.bytes.resize(stream.position + count);
    std::memcpy(stream.bytes.data() + stream.position, buffer, count);
    stream.position += count;
    return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
}

FLAC__StreamEncoderSeekStatus seek_to(const FLAC__StreamEncoder*, FLAC__uint64 offset, void* context) {
    auto& stream = *static_cast<MemoryStream*>(context);
    // An offset equal to the size is allowed and means appending.
    if (offset > stream.bytes.size()) return FLAC__STREAM_ENCODER_SEEK_STATUS_ERROR;
    stream.position = static_cast<std::size_t>(offset);
    return FLAC__STREAM_ENCODER_SEEK_STATUS_OK;
}

FLAC__StreamEncoderTellStatus tell_at(const FLAC__StreamEncoder*, FLAC__uint64* offset, void* context) {
    *offset = static_cast<const MemoryStream*>(context)->position;
    return FLAC__STREAM_ENCODER_TELL_STATUS_OK;
}

// The samples as integers of the bit depth, the dither's generator running on across chunks.
class Quantiser {
public:
    // Full scale is 32767 for 16 bits and 8388607 for 24, both exact in a float. Dither is added
    // only up to 16 bits.
    explicit Quantiser(std::uint32_t bits)
        : most_(static_cast<float>((std::int64_t{1} << (bits - 1)) - 1)), dither_(bits <= 16) {}

    void convert(std::span<const float> samples, std::vector<FLAC__int32>& out) {
        out.resize(samples.size());
        const auto high = static_cast<std::int32_t>(most_);
        // The lowest integer lies one step below the negated highest, -32768 for 16 bits.
        const std::int32_t low = -1 - high;
        for (std::size_t i = 0; i < samples.size(); ++i) {
            float dither = 0.0f;
            if (dither_) {
                // Drawn in two statements so that the order of the draws is fixed.
                const float u1 = static_cast<float>(next());
                const float u2 = static_cast<float>(next());
                // The difference of two even draws from 0 to 1 gives triangular noise around zero,
                // at most one integer step either way.
                dither = u1 * 0x1p-32f - u2 * 0x1p-32f;
            }
            const float value = samples[i] * most_ + dither;
            // Dither can push a full-scale sample over the edge: 1.0 at 16 bits with 0.8 added is
            // 32767.8, rounds to 32768 and is brought back to 32767.
            out[i] = std::clamp(base::round_to<std::int32_t>(value), low, high);
        }
    }

private:
    // A xorshift generator. Its state must not be zero, which would map to zero for good; the
    // fixed start makes the same input encode the same way each time.
    std::uint32_t next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_;
    }

    float most_;
    bool dither_;
    std::uint32_t state_ = 0x9E3779B9u;
};

std::string failure(const FLAC__StreamEncoder* encoder) {
    return std::string("FLAC: ") + FLAC__stream_encoder_get_resolved_state_string(encoder);
}

}  // namespace

base::Result<std::vector<std::uint8_t>> encode_flac(std::span<const float> samples, std::uint32_t channels,
                                                    std::uint32_t sample_rate, std::uint32_t bits) {
    if (bits != 16 && bits != 24) return base::fail("FLAC is 16- or 24-bit, not " + std::to_string(bits) + ".");
    // Declared first so that it outlives the encoder, whose deletion may still write into it.
    MemoryStream stream;
    const Encoder encoder(FLAC__stream_encoder_new());
    if (!encoder) return base::fail("FLAC: the encoder couldn't start.");
    FLAC__StreamEncoder* e = encoder.get();
    // A trailing incomplete frame is left out. Zero channels give zero frames here instead of a
    // division by zero, and the encoder's init then refuses the setting.
    const std::uint64_t frames = channels == 0 ? 0 : samples.size() / channels;
    // With verify on, libFLAC decodes its own output and compares it with the input, so a mismatch
    // surfaces as a failed process or finish call. Like the other settings it must precede the
    // init.
    FLAC__stream_encoder_set_verify(e, true);
    FLAC__stream_encoder_set_channels(e, channels);
    FLAC__stream_encoder_set_bits_per_sample(e, bits);
    FLAC__stream_encoder_set_sample_rate(e, sample_rate);
    FLAC__stream_encoder_set_blocksize(e, kBlockSize);
    FLAC__stream_encoder_set_total_samples_estimate(e, frames);

    const FLAC__StreamEncoderInitStatus status =
        FLAC__stream_encoder_init_stream(e, write_bytes, seek_to, tell_at, nullptr, &stream);
    // This status only says that the reason is in the encoder's own state; the other statuses have
    // texts of their own.
    if (status == FLAC__STREAM_ENCODER_INIT_STATUS_ENCODER_ERROR) {
        return base::fail(std::string("FLAC settings: ") + FLAC__stream_encoder_get_resolved_state_string(e));
    }
    if (status != FLAC__STREAM_ENCODER_INIT_STATUS_OK) {
        return base::fail(std::string("FLAC settings: ") + FLAC__StreamEncoderInitStatusString[status]);
    }

    Quantiser quantiser(bits);
    std::vector<FLAC__int32> chunk;
    // 40000 frames go in as 16384, 16384 and 7232, and `chunk` is reused for each.
    for (std::uint64_t at = 0; at < frames; at += kChunkFrames) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(kChunkFrames, frames - at));
        quantiser.convert(samples.subspan(static_cast<std::size_t>(at) * channels, n * channels), chunk);
        if (!FLAC__stream_encoder_process_interleaved(e, chunk.data(), static_cast<uint32_t>(n))) {
            return base::fail(failure(e));
        }
    }
    // Writes out the last partial block and completes the header, so the bytes may not be taken
    // before it.
    if (!FLAC__stream_encoder_finish(e)) return base::fail(failure(e));
    // A member of a local is not moved implicitly; without `std::move` the whole stream would be
    // copied.
    return std::move(stream.bytes);
}

base::Result<std::vector<std::uint8_t>> encode_flac_stereo(std::span<const float> samples, std::uint32_t sample_rate,
                                                           std::uint32_t bits) {
    return encode_flac(samples, 2, sample_rate, bits);
}

}  // namespace ortle::audio
