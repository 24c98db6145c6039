#include "ortle/core/midi/smf.hpp"

#include <algorithm>
#include <string_view>
#include <utility>

#include "ortle/base/byte_cursor.hpp"
#include "ortle/base/text.hpp"
#include "ortle/base/try.hpp"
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

// read_vlq at a cursor, kept inline in the track reader's loop, where it runs once an event.
[[gnu::always_inline]] inline Result<std::uint32_t> take_vlq(base::ByteCursor& cursor) {
    const base::ByteCursor start = cursor;  // where a refused quantity leaves the cursor
    std::uint32_t value = 0;
    std::optional<std::uint8_t> byte;
    for (int i = 0; i < 4 && (byte = cursor.u8()); ++i) {
        value = (value << 7) | (*byte & 0x7Fu);
        if ((*byte & 0x80) == 0) return value;
    }
    cursor = start;
    return fail(byte ? kBadLength : kCutShort);
}

// Reads one track's data. Every read is checked against the end of the track first; lengths
// from the file are compared with what is left before anything is taken.
class TrackReader {
public:
    explicit TrackReader(Bytes data) : cursor_(data) {}

    Result<SmfTrack> read() {
        SmfTrack events;
        std::uint64_t tick = 0;       // at most 2^28 a delta and one delta per two bytes: no overflow
        std::uint8_t running = 0;     // 0 while there is no running status
        while (cursor_.remaining() > 0) {
            ORTLE_TAKE(delta, take_vlq(cursor_));
            tick += delta;

            const auto next = cursor_.peek();
            if (!next) return fail(kCutShort);
            std::uint8_t status = running;
            if (*next & 0x80) {
                status = *cursor_.u8();
            } else if (running == 0) {
                return fail(kDamaged);
            }

            if (status == 0xF0 || status == 0xF7) {
                // System exclusive: skipped; a length past the end ends the track.
                ORTLE_TAKE(length, take_vlq(cursor_));
                if (!cursor_.skip(length)) break;
                continue;
            }

            if (status == 0xFF) {
                const auto type = cursor_.u8();
                if (!type) return fail(kCutShort);
                ORTLE_TAKE(length, take_vlq(cursor_));
                const auto payload = cursor_.take(length);
                if (!payload) return fail(kCutShort);
                if (*type == 0x2F) break;  // end of track: whatever follows in the chunk is ignored
                keep_meta(events, tick, *type, *payload);
                continue;
            }

            const auto data = cursor_.take((status >= 0xC0 && status <= 0xDF) ? 1 : 2);
            if (!data) return fail(kCutShort);
            const std::uint8_t first = (*data)[0];
            const std::uint8_t second = data->size() == 2 ? (*data)[1] : 0;
            running = status;
            keep_channel_message(events, tick, status, first, second);
        }
        return events;
    }

private:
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

    base::ByteCursor cursor_;
};

}  // namespace

Result<std::uint32_t> read_vlq(base::ByteCursor& cursor) { return take_vlq(cursor); }

Result<std::uint32_t> read_vlq(Bytes bytes, std::size_t& position) {
    base::ByteCursor cursor(bytes, position);
    ORTLE_TAKE(value, read_vlq(cursor));
    position = cursor.position();
    return value;
}

Result<SmfFile> parse_smf(Bytes bytes) {
    base::ByteCursor header(bytes);
    const auto id = header.chars(4);
    const auto header_length = header.be<std::uint32_t>();
    const auto format = header.be<std::uint16_t>();  // every format is read alike
    const auto track_count = header.be<std::uint16_t>();
    const auto division = header.be<std::uint16_t>();
    if (id != "MThd" || !header_length || !format || !track_count || !division) return fail(kNotMidi);
    if (*division == 0 || (*division & 0x8000) != 0) return fail(kSmpte);

    SmfFile file;
    file.division = *division;
    // The header's own length says where the first chunk starts; 64-bit so that no length wraps.
    const std::uint64_t start = 8 + std::uint64_t{*header_length};
    base::ByteCursor chunks(bytes, static_cast<std::size_t>(std::min<std::uint64_t>(start, bytes.size())));
    while (file.tracks.size() < *track_count) {
        const auto chunk_id = chunks.chars(4);
        const auto length = chunks.be<std::uint32_t>();
        if (!chunk_id || !length) break;  // fewer than a chunk header's 8 bytes left
        // A chunk that claims more than the file holds is read up to the end of the file.
        const Bytes data = *chunks.take(std::min<std::size_t>(*length, chunks.remaining()));
        if (*chunk_id == "MTrk") {
            ORTLE_TAKE(track, TrackReader(data).read());
            file.tracks.push_back(std::move(track));
        }
    }
    return file;
}

}  // namespace ortle::core
