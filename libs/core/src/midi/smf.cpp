#include "ortle/core/midi/smf.hpp"

#include <algorithm>
#include <string_view>
#include <utility>

#include "ortle/base/text.hpp"
#include "ortle/base/utf8.hpp"

namespace ortle::core {
namespace {

using base::fail;
using base::Result;
using Bytes = std::span<const std::uint8_t>;

constexpr const char* kNotMidi = "Not a MIDI file.";
constexpr const char* kSmpte = "This MIDI file uses SMPTE time, which isn't supported.";
constexpr const char* kDamaged = "This MIDI file is damaged.";
constexpr const char* kCutShort = "cut short";
constexpr const char* kBadLength = "bad length";

constexpr std::size_t kHeaderSize = 14;
constexpr std::size_t kChunkHeaderSize = 8;

std::uint32_t be32(Bytes bytes, std::size_t at) {
    return (std::uint32_t{bytes[at]} << 24) | (std::uint32_t{bytes[at + 1]} << 16) |
           (std::uint32_t{bytes[at + 2]} << 8) | std::uint32_t{bytes[at + 3]};
}

std::uint16_t be16(Bytes bytes, std::size_t at) {
    return static_cast<std::uint16_t>((bytes[at] << 8) | bytes[at + 1]);
}

bool has_id(Bytes bytes, std::size_t at, std::string_view id) {
    return std::equal(id.begin(), id.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
                      [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

// Reads one track's data. Every read is checked against the end of the track first; lengths
// from the file are compared with what is left before anything is taken.
class TrackReader {
public:
    explicit TrackReader(Bytes data) : data_(data) {}

    Result<SmfTrack> read() {
        SmfTrack events;
        std::uint64_t tick = 0;       // at most 2^28 a delta and one delta per two bytes: no overflow
        std::uint8_t running = 0;     // 0 while there is no running status
        while (pos_ < data_.size()) {
            auto delta = read_vlq(data_, pos_);
            if (!delta) return fail(std::move(delta).error());
            if (left() == 0) return fail(kCutShort);
            tick += *delta;

            std::uint8_t status = data_[pos_];
            if (status & 0x80) {
                ++pos_;
            } else if (running == 0) {
                return fail(kDamaged);
            } else {
                status = running;
            }

            if (status == 0xF0 || status == 0xF7) {
                // System exclusive: skipped; a length past the end ends the track.
                auto length = read_vlq(data_, pos_);
                if (!length) return fail(std::move(length).error());
                pos_ += std::min<std::size_t>(*length, left());
                continue;
            }

            if (status == 0xFF) {
                if (left() == 0) return fail(kCutShort);
                const std::uint8_t type = data_[pos_++];
                auto length = read_vlq(data_, pos_);
                if (!length) return fail(std::move(length).error());
                if (*length > left()) return fail(kCutShort);
                const Bytes payload = data_.subspan(pos_, *length);
                pos_ += *length;
                if (type == 0x2F) break;  // end of track: whatever follows in the chunk is ignored
                keep_meta(events, tick, type, payload);
                continue;
            }

            const std::size_t count = (status >= 0xC0 && status <= 0xDF) ? 1 : 2;
            if (count > left()) return fail(kCutShort);
            const std::uint8_t first = data_[pos_];
            const std::uint8_t second = count == 2 ? data_[pos_ + 1] : 0;
            pos_ += count;
            running = status;
            keep_channel_message(events, tick, status, first, second);
        }
        return events;
    }

private:
    std::size_t left() const { return data_.size() - pos_; }

    static void keep_meta(SmfTrack& events, std::uint64_t tick, std::uint8_t type, Bytes payload) {
        switch (type) {
        case 0x03: {
            const std::string_view raw(reinterpret_cast<const char*>(payload.data()), payload.size());
            const std::string text = base::decode_utf8_lossy(raw);
            events.push_back({tick, SmfEvent::TrackName{std::string(base::trim_white_space(text))}});
            break;
        }
        case 0x51:
            if (payload.size() == 3) {
                const std::uint32_t micros = (std::uint32_t{payload[0]} << 16) |
                                             (std::uint32_t{payload[1]} << 8) | std::uint32_t{payload[2]};
                events.push_back({tick, SmfEvent::Tempo{micros}});
            }
            break;
        case 0x58:
            if (payload.size() >= 2) {
                const std::uint8_t exponent = payload[1];
                const std::uint8_t denominator = exponent < 8 ? static_cast<std::uint8_t>(1u << exponent) : 4;
                events.push_back({tick, SmfEvent::TimeSignature{payload[0], denominator}});
            }
            break;
        default:
            break;
        }
    }

    static void keep_channel_message(SmfTrack& events, std::uint64_t tick, std::uint8_t status,
                                     std::uint8_t first, std::uint8_t second) {
        const std::uint8_t channel = status & 0x0F;
        switch (status & 0xF0) {
        case 0x80:
            events.push_back({tick, SmfEvent::NoteOff{channel, first}});
            break;
        case 0x90:
            if (second == 0) {
                events.push_back({tick, SmfEvent::NoteOff{channel, first}});
            } else {
                events.push_back({tick, SmfEvent::NoteOn{channel, first, second}});
            }
            break;
        case 0xB0:
            events.push_back({tick, SmfEvent::ControlChange{channel, first, second}});
            break;
        case 0xC0:
            events.push_back({tick, SmfEvent::ProgramChange{channel, first}});
            break;
        default:
            break;  // key and channel pressure, pitch bend, system common and real-time: dropped
        }
    }

    Bytes data_;
    std::size_t pos_ = 0;
};

}  // namespace

Result<std::uint32_t> read_vlq(Bytes bytes, std::size_t& position) {
    std::size_t at = position;
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        if (at >= bytes.size()) return fail(kCutShort);
        const std::uint8_t byte = bytes[at++];
        value = (value << 7) | (byte & 0x7Fu);
        if ((byte & 0x80) == 0) {
            position = at;
            return value;
        }
    }
    return fail(kBadLength);
}

Result<SmfFile> parse_smf(Bytes bytes) {
    if (bytes.size() < kHeaderSize || !has_id(bytes, 0, "MThd")) return fail(kNotMidi);

    SmfFile file;
    const std::uint16_t division = be16(bytes, 12);
    if (division == 0 || (division & 0x8000) != 0) return fail(kSmpte);
    file.division = division;

    const std::uint16_t track_count = be16(bytes, 10);
    // The header's own length says where the first chunk starts; 64-bit so that no length wraps.
    std::uint64_t start = 8 + std::uint64_t{be32(bytes, 4)};
    while (file.tracks.size() < track_count && start <= bytes.size() &&
           bytes.size() - start >= kChunkHeaderSize) {
        const std::size_t at = static_cast<std::size_t>(start);
        const std::uint64_t length = be32(bytes, at + 4);
        const std::size_t data_start = at + kChunkHeaderSize;
        // A chunk that claims more than the file holds is read up to the end of the file.
        const std::size_t data_end = static_cast<std::size_t>(std::min<std::uint64_t>(data_start + length, bytes.size()));
        if (has_id(bytes, at, "MTrk")) {
            auto track = TrackReader(bytes.subspan(data_start, data_end - data_start)).read();
            if (!track) return fail(std::move(track).error());
            file.tracks.push_back(std::move(*track));
        }
        start = data_end;
    }
    return file;
}

}  // namespace ortle::core
