/*
 * Measures how loud audio is once it has been through its output encoding: a WAV file on disk,
 * FLAC or MP3 bytes in memory, or samples sent through the WAV encoder and decoded again without a
 * file. The decoders differ, but each path ends in interleaved floats pushed to a Feeder, which
 * drives a loudness meter and an inter-sample peak meter side by side. A Feeder is started with
 * the sample rate, then pushed to, then finished. The WAV paths know the rate up front, while FLAC
 * and MP3 start the Feeder once the stream has stated it, so a Feeder still not started at the end
 * means no audio was found.
 */
#include "ortle/audio/render/written_loudness.hpp"

#include <FLAC/stream_decoder.h>
#include <fcntl.h>
#include <mpg123.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "ortle/audio/dsp/inter_sample_peak.hpp"
#include "ortle/audio/wav/wav.hpp"
#include "ortle/base/format.hpp"
#include "ortle/base/safe_file.hpp"
#include "render/closing_fd.hpp"

namespace ortle::audio {

namespace {

// Frames pushed to the meter at a time.
constexpr std::size_t kPiece = 4096;

}  // namespace

// Named (not anonymous): the piecewise WAV meter's state holds one.
namespace written_detail {

// Splits interleaved frames of `channels` channels into the meter's two sides (one channel
// plays on both) and pushes them.
class Feeder {
public:
    // Replaces both meters together, so that they cover the same frames. A hint of 0 is passed
    // where the length isn't known yet.
    void start(std::uint32_t rate, std::uint64_t frames_hint) {
        meter_ = new_render_meter(rate, frames_hint);
        fine_ = InterSamplePeak();
        started_ = true;
    }
    bool started() const { return started_; }

    // The stride is the full channel count although only the first two channels are read, so the
    // third and later ones are skipped, not mixed in. 10000 frames go out as pieces of 4096, 4096
    // and 1808, which keeps the side buffers at a fixed size.
    template <class Sample, class Scale>
    void push(const Sample* interleaved, std::size_t frames, std::size_t channels, Scale scale) {
        const std::size_t c = std::max<std::size_t>(channels, 1);
        for (std::size_t from = 0; from < frames; from += kPiece) {
            const std::size_t n = std::min(kPiece, frames - from);
            for (std::size_t i = 0; i < n; ++i) {
                const Sample* frame = interleaved + (from + i) * c;
                left_[i] = scale(frame[0]);
                right_[i] = c > 1 ? scale(frame[1]) : left_[i];
            }
            loudness_meter_push(meter_, std::span(left_).first(n), std::span(right_).first(n));
            fine_.push(std::span(left_).first(n), std::span(right_).first(n));
        }
    }

    LoudnessReadings finish() { return with_inter_sample_peak(finish_render_meter(meter_), fine_.finish()); }

private:
    LoudnessMeter meter_;
    InterSamplePeak fine_;
    bool started_ = false;
    std::array<float, kPiece> left_{};
    std::array<float, kPiece> right_{};
};

}  // namespace written_detail

namespace {

using written_detail::Feeder;

using render_detail::Fd;

// Returns the error text, or none on success, so a result that tests true is a failure. Short
// reads are continued until the span is full. An early end gets its own text because a read of 0
// bytes sets no errno.
std::optional<std::string> read_span_at(int fd, std::uint64_t at, std::span<std::uint8_t> into) {
    std::size_t done = 0;
    while (done < into.size()) {
        const ::ssize_t r = ::pread(fd, into.data() + done, into.size() - done, static_cast<off_t>(at + done));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return base::os_error_text(errno);
        if (r == 0) return std::string("the file ended early");
        done += static_cast<std::size_t>(r);
    }
    return std::nullopt;
}

// libFLAC's decoder reading from memory and pushing every frame to the feeder.
struct FlacReading {
    // A view only: the caller's bytes must outlive the decoding.
    std::span<const std::uint8_t> bytes;
    // Stays at or below bytes.size(), so the subtraction in flac_read can't wrap.
    std::size_t at = 0;
    Feeder feeder;
    std::vector<float> frame;
    // The first error reported, pointing into libFLAC's own string table; null while there is
    // none.
    const char* error = nullptr;
};

// On entry *bytes is the room in the buffer, on return the count copied. The end of the memory is
// reported only by a call that copies nothing, so the last partial piece is still decoded.
FLAC__StreamDecoderReadStatus flac_read(const FLAC__StreamDecoder*, FLAC__byte buffer[], std::size_t* bytes,
                                        void* data) {
    auto& d = *static_cast<FlacReading*>(data);
    const std::size_t n = std::min(d.bytes.size() - d.at, *bytes);
    if (n == 0) {
        *bytes = 0;
        return FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
    }
    std::memcpy(buffer, d.bytes.data() + d.at, n);
    d.at += n;
    *bytes = n;
    return FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
}

FLAC__StreamDecoderWriteStatus flac_write(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                          const FLAC__int32* const buffer[], void* data) {
    auto& d = *static_cast<FlacReading*>(data);
    const std::uint32_t channels = std::min<std::uint32_t>(frame->header.channels, 2);
    const std::uint32_t block = frame->header.blocksize;
    // A fallback for a stream whose STREAMINFO block didn't come first: the frame's own header
    // gives the rate.
    if (!d.feeder.started()) d.feeder.start(frame->header.sample_rate, 0);
    // Full scale becomes 1: at 16 bits the factor is 2^(1 − 16) = 1/32768, so −32768 maps to −1.0.
    const float scale = static_cast<float>(std::ldexp(1.0, 1 - static_cast<int>(frame->header.bits_per_sample)));
    // libFLAC hands over one array per channel; they are interleaved here, first two channels
    // only, to suit the Feeder.
    d.frame.resize(std::size_t{block} * channels);
    for (std::uint32_t i = 0; i < block; ++i)
        for (std::uint32_t c = 0; c < channels; ++c) d.frame[i * channels + c] = static_cast<float>(buffer[c][i]) * scale;
    d.feeder.push(d.frame.data(), block, channels, [](float x) { return x; });
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

// STREAMINFO precedes the audio, so this normally starts the Feeder, with the stream's frame count
// as the hint.
void flac_metadata(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* block, void* data) {
    auto& d = *static_cast<FlacReading*>(data);
    if (block->type == FLAC__METADATA_TYPE_STREAMINFO && !d.feeder.started())
        d.feeder.start(block->data.stream_info.sample_rate, block->data.stream_info.total_samples);
}

// Only records the error: libFLAC may find the next frame and go on, so measure_flac_bytes has to
// look at it afterwards.
void flac_error(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus status, void* data) {
    auto& d = *static_cast<FlacReading*>(data);
    if (d.error == nullptr) d.error = FLAC__StreamDecoderErrorStatusString[status];
}

struct FlacFree {
    void operator()(FLAC__StreamDecoder* decoder) const { FLAC__stream_decoder_delete(decoder); }
};

struct Mpg123Free {
    void operator()(mpg123_handle* handle) const { mpg123_delete(handle); }
};

}  // namespace

base::Result<LoudnessReadings> measure_wav_file(const std::filesystem::path& path) {
    Fd file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (file.fd < 0) return base::fail(base::os_error_text(errno));
    struct stat info {};
    if (::fstat(file.fd, &info) != 0) return base::fail(base::os_error_text(errno));
    // The scan reads the parts it asks for through the callback, so the file is never loaded
    // whole.
    auto layout = scan_wav(static_cast<std::uint64_t>(info.st_size),
                           [&](std::uint64_t at, std::span<std::uint8_t> into) { return read_span_at(file.fd, at, into); });
    if (!layout) return base::fail(std::move(layout).error());
    Feeder feeder;
    feeder.start(layout->sample_rate, layout->frames);
    const std::uint64_t frame_bytes = layout->frame_bytes();
    // One piece's worth of room, used again for each piece; the last one may fill only the front
    // of it.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(kPiece * frame_bytes));
    std::vector<float> samples(kPiece * layout->channels);
    for (std::uint64_t from = 0; from < layout->frames; from += kPiece) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, layout->frames - from));
        const std::span<std::uint8_t> piece = std::span(bytes).first(static_cast<std::size_t>(n * frame_bytes));
        // A file that got shorter after the scan fails here instead of yielding readings for part
        // of the audio.
        if (auto error = read_span_at(file.fd, layout->data_offset + from * frame_bytes, piece)) return base::fail(*error);
        const std::span<float> out = std::span(samples).first(n * layout->channels);
        decode_wav_samples(*layout, piece, out);
        feeder.push(out.data(), n, layout->channels, [](float x) { return x; });
    }
    return feeder.finish();
}

// The encoder lives as long as the meter because its dither state runs on from push to push: pcm16
// audio split at whole frames gets the same dither as in a single push.
struct WavEncodingMeter::State {
    WavLayout layout;
    WavSampleEncoder encoder;
    written_detail::Feeder feeder;
    std::vector<std::uint8_t> bytes;
    std::vector<float> decoded;
    std::uint64_t frames = 0;

    explicit State(WavFormat format) : encoder(format) {}
};

// No header exists to scan, so the layout that decode_wav_samples needs is filled in by hand to
// match the encoder: pcm24 gives code 1 and 3 × 8 = 24 bits. At least one channel is kept, since
// push divides by the count.
WavEncodingMeter::WavEncodingMeter(std::uint32_t sample_rate, std::uint16_t channels, WavFormat format,
                                   std::uint64_t frames_hint)
    : state_(std::make_unique<State>(format)) {
    WavLayout& layout = state_->layout;
    layout.code = format == WavFormat::float32 ? 3 : 1;
    layout.bits = static_cast<std::uint16_t>(wav_bytes_per_sample(format) * 8);
    layout.channels = std::max<std::uint16_t>(channels, 1);
    layout.sample_rate = sample_rate;
    state_->feeder.start(sample_rate, frames_hint);
}

// These are defaulted here, where State is complete, as unique_ptr needs that to delete it. A
// moved-from meter has no State, so push, frames and finish must not be called on it.
WavEncodingMeter::~WavEncodingMeter() = default;
WavEncodingMeter::WavEncodingMeter(WavEncodingMeter&&) noexcept = default;
WavEncodingMeter& WavEncodingMeter::operator=(WavEncodingMeter&&) noexcept = default;

// The round trip puts the format's rounding, clamping and dither into the readings. Leftover
// values aren't carried over: 5 stereo values count as 2 frames and the next push begins a new
// frame, so callers should split at frame boundaries.
void WavEncodingMeter::push(std::span<const float> samples) {
    State& s = *state_;
    const std::size_t channels = s.layout.channels;
    // The file's frames are whole: values past the last whole frame are left out.
    const std::size_t frames = samples.size() / channels;
    for (std::size_t from = 0; from < frames; from += kPiece) {
        const std::size_t n = std::min(kPiece, frames - from);
        const std::span<const float> piece = samples.subspan(from * channels, n * channels);
        // encode appends, so without this the earlier pieces would be decoded again.
        s.bytes.clear();
        s.encoder.encode(piece, s.bytes);
        s.decoded.resize(piece.size());
        decode_wav_samples(s.layout, s.bytes, s.decoded);
        s.feeder.push(s.decoded.data(), n, channels, [](float x) { return x; });
    }
    s.frames += frames;
}

std::uint64_t WavEncodingMeter::frames() const { return state_->frames; }

LoudnessReadings WavEncodingMeter::finish() { return state_->feeder.finish(); }

LoudnessReadings measure_wav_encoding(std::span<const float> samples, std::uint32_t sample_rate,
                                      std::uint16_t channels, WavFormat format) {
    // The same floor of one channel as in the constructor, so the hint equals the frames that push
    // will count.
    const std::size_t c = std::max<std::uint16_t>(channels, 1);
    WavEncodingMeter meter(sample_rate, channels, format, samples.size() / c);
    meter.push(samples);
    return meter.finish();
}

base::Result<LoudnessReadings> measure_flac_bytes(std::span<const std::uint8_t> bytes) {
    std::unique_ptr<FLAC__StreamDecoder, FlacFree> decoder(FLAC__stream_decoder_new());
    if (!decoder) return base::fail("FLAC: the decoder couldn't start.");
    auto d = std::make_unique<FlacReading>();
    d->bytes = bytes;
    // The four null callbacks are seek, tell, length and end-of-file, which libFLAC lets a
    // forward-only reader omit; flac_read signals the end itself.
    const FLAC__StreamDecoderInitStatus init = FLAC__stream_decoder_init_stream(
        decoder.get(), flac_read, nullptr, nullptr, nullptr, nullptr, flac_write, flac_metadata, flac_error, d.get());
    if (init != FLAC__STREAM_DECODER_INIT_STATUS_OK)
        return base::fail(base::fill("FLAC: {}", FLAC__StreamDecoderInitStatusString[init]));
    const bool done = FLAC__stream_decoder_process_until_end_of_stream(decoder.get());
    // Checked before `done`, since decoding can recover from a damaged frame and still report
    // success.
    if (d->error != nullptr) return base::fail(base::fill("FLAC: {}", d->error));
    // Empty input lands here too: no callback has started the Feeder.
    if (!done || !d->feeder.started())
        return base::fail(base::fill(
            "FLAC: {}", FLAC__StreamDecoderStateString[FLAC__stream_decoder_get_state(decoder.get())]));
    return d->feeder.finish();
}

base::Result<LoudnessReadings> measure_mp3_bytes(std::span<const std::uint8_t> bytes) {
    int error = MPG123_OK;
    std::unique_ptr<mpg123_handle, Mpg123Free> handle(mpg123_new(nullptr, &error));
    if (!handle) return base::fail(base::fill("MP3: {}", mpg123_plain_strerror(error)));
    mpg123_handle* h = handle.get();
    mpg123_param(h, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_FORCE_FLOAT, 0.0);
    // Every rate in floats, mono or stereo: the decoder never converts.
    mpg123_format_none(h);
    const long* rates = nullptr;
    std::size_t rate_count = 0;
    mpg123_rates(&rates, &rate_count);
    for (std::size_t i = 0; i < rate_count; ++i) mpg123_format(h, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
    if (mpg123_open_feed(h) != MPG123_OK) return base::fail(base::fill("MP3: {}", mpg123_strerror(h)));

    Feeder feeder;
    int channels = 2;
    std::vector<float> out(kPiece * 2);
    std::size_t fed = 0;
    constexpr std::size_t kFeed = 64 * 1024;
    for (;;) {
        std::size_t got = 0;
        // Takes up to 32768 bytes, which is 4096 stereo frames or 8192 mono ones; the Feeder cuts
        // the latter into two pieces.
        const int status = mpg123_read(h, reinterpret_cast<unsigned char*>(out.data()), out.size() * sizeof(float), &got);
        // Reported before samples of that format arrive, so `channels` is right by the time they
        // are split into frames.
        if (status == MPG123_NEW_FORMAT) {
            long rate = 0;
            int encoding = 0;
            mpg123_getformat(h, &rate, &channels, &encoding);
            if (!feeder.started()) feeder.start(static_cast<std::uint32_t>(rate), 0);
        }
        // Handled before the status is acted on, because a read can return samples together with a
        // request for more input or the end.
        if (got > 0 && feeder.started()) {
            const std::size_t c = static_cast<std::size_t>(std::max(channels, 1));
            feeder.push(out.data(), got / sizeof(float) / c, c, [](float x) { return x; });
        }
        if (status == MPG123_NEED_MORE) {
            // In feed mode the decoder can't know that the input is over, so asking for more once
            // everything is fed is the normal end. Otherwise 150000 bytes go in as 65536, 65536
            // and 18928.
            if (fed == bytes.size()) break;
            const std::size_t n = std::min(kFeed, bytes.size() - fed);
            if (mpg123_feed(h, bytes.data() + fed, n) != MPG123_OK)
                return base::fail(base::fill("MP3: {}", mpg123_strerror(h)));
            fed += n;
            continue;
        }
        if (status == MPG123_DONE) break;
        if (status != MPG123_OK && status != MPG123_NEW_FORMAT) return base::fail(base::fill("MP3: {}", mpg123_strerror(h)));
    }
    // Reached with empty input, where the first read asks for more and the loop ends at once, and
    // with bytes in which no format was recognised.
    if (!feeder.started()) return base::fail("MP3: no audio in the stream.");
    return feeder.finish();
}

}  // namespace ortle::audio
