/*
 * Decodes a FLAC stream held in memory to mono float samples through libFLAC's callbacks.
 * load_flac_samples passes one Decoding as their shared state: reading advances through its bytes,
 * metadata sets the rate and reserves room, and each decoded frame is appended as the average of
 * its channels. The callbacks cannot return a message, so they leave flags and the first error
 * there, and load_flac_samples checks these after the metadata and again after the audio.
 */
#include "ortle/sampler/tape/flac_samples.hpp"

#include <FLAC/stream_decoder.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "ortle/base/format.hpp"

namespace ortle::sampler {

namespace {

struct Decoding {
    std::span<const std::uint8_t> bytes;
    std::size_t at = 0;
    audio::MonoSamples out;
    bool have_info = false;
    // Set when write_frame aborts on length. The decoder's own state would say no more than that
    // it was aborted, so this flag selects the clearer message.
    bool too_long = false;
    const char* error = nullptr;  // the first stream error the decoder reported
};

FLAC__StreamDecoderReadStatus read_bytes(const FLAC__StreamDecoder*, FLAC__byte buffer[], std::size_t* bytes,
                                         void* data) {
    auto& d = *static_cast<Decoding*>(data);
    const std::size_t left = d.bytes.size() - d.at;
    if (left == 0) {
        *bytes = 0;
        return FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
    }
    // On entry *bytes is the room in the decoder's buffer; on return it must be the count
    // delivered.
    const std::size_t n = std::min(left, *bytes);
    std::memcpy(buffer, d.bytes.data() + d.at, n);
    d.at += n;
    *bytes = n;
    return FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
}

FLAC__StreamDecoderWriteStatus write_frame(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                           const FLAC__int32* const buffer[], void* data) {
    auto& d = *static_cast<Decoding*>(data);
    const std::uint32_t channels = frame->header.channels;
    const std::uint32_t block = frame->header.blocksize;
    // Tested before the frame is appended, so the output never holds more than kMaxFlacFrames, not
    // even for one block.
    if (d.out.samples.size() + block > kMaxFlacFrames) {
        d.too_long = true;
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    }
    const std::uint32_t bits = frame->header.bits_per_sample;
    // One factor brings integers to full scale and averages the channels. For 16 bits it is 2^-15,
    // so -32768 becomes -1.0; with two channels it is 2^-16, applied to their sum.
    const double scale = std::ldexp(1.0, 1 - static_cast<int>(bits)) / static_cast<double>(std::max<std::uint32_t>(channels, 1));
    d.out.sample_rate = frame->header.sample_rate;
    const std::size_t at = d.out.samples.size();
    if (channels == 1 && bits <= 24) {
        // Integers of up to 24 bits are exact in single precision, and the scale is a power of two:
        // the frame is appended as it is (no zeroing pass over the buffer) and then scaled.
        d.out.samples.insert(d.out.samples.end(), buffer[0], buffer[0] + block);
        const auto s = static_cast<float>(scale);
        float* out = d.out.samples.data() + at;
        for (std::uint32_t i = 0; i < block; ++i) out[i] *= s;
    } else {
        // Summing in double keeps channel sums and samples wider than 24 bits exact, so rounding
        // to float happens once, on the store.
        d.out.samples.resize(at + block);
        float* out = d.out.samples.data() + at;
        for (std::uint32_t i = 0; i < block; ++i) {
            double sum = 0;
            for (std::uint32_t c = 0; c < channels; ++c) sum += static_cast<double>(buffer[c][i]);
            out[i] = static_cast<float>(sum * scale);
        }
    }
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

void metadata(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* block, void* data) {
    auto& d = *static_cast<Decoding*>(data);
    if (block->type != FLAC__METADATA_TYPE_STREAMINFO) return;
    d.have_info = true;
    d.out.sample_rate = block->data.stream_info.sample_rate;
    // A total of 0 means the length is unknown; nothing is reserved then and the buffer grows
    // frame by frame. The minimum keeps a header's claimed length from reserving more than the
    // cap.
    d.out.samples.reserve(static_cast<std::size_t>(std::min(block->data.stream_info.total_samples, kMaxFlacFrames)));
}

void stream_error(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus status, void* data) {
    auto& d = *static_cast<Decoding*>(data);
    if (d.error == nullptr) d.error = FLAC__StreamDecoderErrorStatusString[status];
}

struct DecoderFree {
    void operator()(FLAC__StreamDecoder* decoder) const { FLAC__stream_decoder_delete(decoder); }
};

}  // namespace

base::Result<audio::MonoSamples> load_flac_samples(std::span<const std::uint8_t> bytes) {
    std::unique_ptr<FLAC__StreamDecoder, DecoderFree> decoder(FLAC__stream_decoder_new());
    if (!decoder) return base::fail("not a FLAC file (out of memory)");
    Decoding d;
    d.bytes = bytes;
    // The four null callbacks are seek, tell, length and eof, which libFLAC lets a client omit
    // when it does not seek.
    const FLAC__StreamDecoderInitStatus init = FLAC__stream_decoder_init_stream(
        decoder.get(), read_bytes, nullptr, nullptr, nullptr, nullptr, write_frame, metadata, stream_error, &d);
    if (init != FLAC__STREAM_DECODER_INIT_STATUS_OK)
        return base::fail(base::fill("not a FLAC file ({})", FLAC__StreamDecoderInitStatusString[init]));
    const auto state_text = [&] {
        return std::string(FLAC__StreamDecoderStateString[FLAC__stream_decoder_get_state(decoder.get())]);
    };
    const bool started = FLAC__stream_decoder_process_until_end_of_metadata(decoder.get());
    // Reaching the end of the metadata is not enough: without a STREAMINFO block the input is
    // refused too.
    if (!started || !d.have_info)
        return base::fail(base::fill("not a FLAC file ({})", d.error != nullptr ? std::string(d.error) : state_text()));
    const bool done = FLAC__stream_decoder_process_until_end_of_stream(decoder.get());
    // The order runs from the most specific cause to the most general, since an abort for length
    // also ends the decoding early. A reported stream error fails the load even if the decoder
    // recovered and reached the end.
    if (d.too_long) return base::fail(base::fill("FLAC: the stream is longer than {} frames", kMaxFlacFrames));
    if (d.error != nullptr) return base::fail(base::fill("FLAC: {}", d.error));
    if (!done) return base::fail(base::fill("FLAC: {}", state_text()));
    return std::move(d.out);
}

}  // namespace ortle::sampler
