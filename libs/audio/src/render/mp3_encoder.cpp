/*
 * Turns interleaved stereo floats into a complete constant-bitrate MP3 held in memory, with an
 * ID3v2 tag at its front. The rate checks come first, then the encoder is configured, tagged and
 * initialised, in that order, since LAME fixes its parameters at initialisation. The audio goes
 * through in chunks appended to one byte vector, a flush adds what LAME still buffers, and the
 * information frame is patched in last. A failure at any checked step returns an error naming it,
 * and the bytes made so far are dropped.
 */
#include "ortle/audio/render/mp3_encoder.hpp"

#include <lame/lame.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "ortle/base/utf8.hpp"

namespace ortle::audio {

namespace {

constexpr std::size_t kMp3ChunkFrames = 8192;
constexpr std::size_t kFlushRoom = 7200;

// Owning the handle through this deleter closes the encoder on every early return as well as on
// success.
struct LameClose {
    void operator()(lame_global_flags* flags) const { lame_close(flags); }
};
using Lame = std::unique_ptr<lame_global_flags, LameClose>;

// The names of LAME's set-up errors (lame_errorcodes_t).
std::string setup_error(int code) {
    switch (code) {
        case LAME_GENERICERROR: return "MP3: Generic";
        case LAME_NOMEM: return "MP3: NoMem";
        case LAME_BADBITRATE: return "MP3: BadBRate";
        case LAME_BADSAMPFREQ: return "MP3: BadSampleFreq";
        case LAME_INTERNALERROR: return "MP3: InternalError";
        default: return "MP3: Other(" + std::to_string(code) + ")";
    }
}

// The names of the encoding calls' errors, as lame.h documents them.
std::string encode_error(int code) {
    switch (code) {
        case -1: return "MP3: BufferTooSmall";
        case -2: return "MP3: NoMem";
        case -3: return "MP3: InvalidState";
        case -4: return "MP3: PsychoAcoustic";
        default: return "MP3: Other(" + std::to_string(code) + ")";
    }
}

// A text frame in UTF-16 (with its byte-order mark and a terminating zero), so that any text
// reaches the tag as it is; the text is first cut to its whole characters within the limit.
int set_text_frame(lame_global_flags* flags, const char* frame, std::string_view text) {
    std::u16string units = u"\uFEFF";
    units += base::encode_utf16_lossy(base::truncate_utf8_bytes(text, kMp3TagBytes));
    // LAME takes unsigned short rather than char16_t, so the units are copied into a vector of
    // that type.
    std::vector<unsigned short> terminated(units.begin(), units.end());
    terminated.push_back(0);
    return id3tag_set_textinfo_utf16(flags, frame, terminated.data());
}

}  // namespace

base::Result<std::vector<std::uint8_t>> encode_mp3(std::span<const float> samples, std::uint32_t sample_rate,
                                                   std::uint32_t kbps, std::string_view title,
                                                   std::string_view artist) {
    if (kbps != 128 && kbps != 192 && kbps != 256 && kbps != 320) {
        return base::fail("MP3 at " + std::to_string(kbps) + " kbps isn't offered: choose 128, 192, 256 or 320.");
    }
    if (sample_rate != 32000 && sample_rate != 44100 && sample_rate != 48000) {
        return base::fail("MP3 needs 32, 44.1 or 48 kHz.");
    }
    const Lame lame(lame_init());
    if (!lame) return base::fail("MP3: the encoder couldn't start.");
    lame_global_flags* flags = lame.get();

    // All six setters run, left to right, before the loop looks at any result; the first negative
    // code is the one reported.
    for (const int code : {lame_set_num_channels(flags, 2), lame_set_in_samplerate(flags, static_cast<int>(sample_rate)),
                           lame_set_out_samplerate(flags, static_cast<int>(sample_rate)),
                           lame_set_VBR(flags, vbr_off), lame_set_brate(flags, static_cast<int>(kbps)),
                           lame_set_quality(flags, 0)}) {
        if (code < 0) return base::fail(setup_error(code));
    }

    id3tag_init(flags);
    id3tag_add_v2(flags);
    if (!title.empty()) {
        if (const int code = set_text_frame(flags, "TIT2", title); code != 0) return base::fail(setup_error(code));
    }
    if (!artist.empty()) {
        if (const int code = set_text_frame(flags, "TPE1", artist); code != 0) return base::fail(setup_error(code));
    }
    id3tag_set_comment(flags, "Made with Tunvale");

    if (const int code = lame_init_params(flags); code < 0) return base::fail(setup_error(code));

    std::vector<std::uint8_t> out;
    std::vector<float> chunk;
    chunk.reserve(kMp3ChunkFrames * 2);
    // Frames are left and right pairs, so an odd last value is left out; with no frames the loop
    // is skipped and only the flush produces data.
    const std::size_t frames = samples.size() / 2;
    for (std::size_t at = 0; at < frames; at += kMp3ChunkFrames) {
        const std::size_t n = std::min(kMp3ChunkFrames, frames - at);
        chunk.resize(n * 2);
        for (std::size_t i = 0; i < n * 2; ++i) {
            const float x = samples[2 * at + i];
            // NaN is tested apart because std::clamp would pass it through; infinities end up at
            // -1 or 1.
            chunk[i] = std::isnan(x) ? 0.0f : std::clamp(x, -1.0f, 1.0f);
        }
        // LAME's worst case is 1.25 bytes per frame plus 7200, the quarter rounded up here: a full
        // chunk of 8192 frames gets 8192 + 2048 + 7200 = 17440 bytes.
        const std::size_t room = n + (n + 3) / 4 + kFlushRoom;
        const std::size_t used = out.size();
        out.resize(used + room);
        const int written = lame_encode_buffer_interleaved_ieee_float(flags, chunk.data(), static_cast<int>(n),
                                                                      out.data() + used, static_cast<int>(room));
        if (written < 0) return base::fail(encode_error(written));
        // Cuts the spare room off so the next chunk follows directly; zero bytes written is normal
        // while LAME is still gathering a frame.
        out.resize(used + static_cast<std::size_t>(written));
    }
    const std::size_t used = out.size();
    out.resize(used + kFlushRoom);
    const int flushed = lame_encode_flush(flags, out.data() + used, static_cast<int>(kFlushRoom));
    if (flushed < 0) return base::fail(encode_error(flushed));
    out.resize(used + static_cast<std::size_t>(flushed));

    // LAME left an empty frame after the ID3v2 tag for its information frame (length, encoder
    // delay and padding), which it can fill in only now.
    const std::size_t tag = lame_get_id3v2_tag(flags, nullptr, 0);
    // With no buffer the call only returns the size needed, which is 0 when there is no such
    // frame.
    std::vector<std::uint8_t> info(lame_get_lametag_frame(flags, nullptr, 0));
    if (!info.empty() && lame_get_lametag_frame(flags, info.data(), info.size()) == info.size() &&
        tag + info.size() <= out.size()) {
        // Overwrites the reserved bytes in place, so the length and the audio after them stay
        // unchanged.
        std::copy(info.begin(), info.end(), out.begin() + static_cast<std::ptrdiff_t>(tag));
    }
    return out;
}

}  // namespace ortle::audio
