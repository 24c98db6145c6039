#include "ortle/core/midi/smf.hpp"

#include <algorithm>
#include <string_view>
#include <utility>

#include "ortle/base/byte_cursor.hpp"
#include "ortle/base/text.hpp"
#include "ortle/base/try.hpp"
#include "ortle/base/utf8.hpp"
#include "ortle/core/song/limits.hpp"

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

// What a counting pass over the tracks found: the events a parse keeps, and the note-ons among them.
struct KeptCounts {
    std::uint64_t events = 0;
    std::uint64_t notes = 0;
};

// Reads one track's data. Every read is checked against the end of the track first; lengths
// from the file are compared with what is left before anything is taken. Without a list to
// fill it only counts the events it would keep, so that a file past the limits is refused
// before their memory is taken.
class TrackReader {
public:
    TrackReader(Bytes data, KeptCounts& counts, SmfTrack* events) : cursor_(data), counts_(counts), events_(events) {}

    Result<void> read() {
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
                keep_meta(tick, *type, *payload);
                continue;
            }

            const auto data = cursor_.take((status >= 0xC0 && status <= 0xDF) ? 1 : 2);
            if (!data) return fail(kCutShort);
            const std::uint8_t first = (*data)[0];
            const std::uint8_t second = data->size() == 2 ? (*data)[1] : 0;
            running = status;
            keep_channel_message(tick, status, first, second);
        }
        return {};
    }

private:
    void keep(std::uint64_t tick, SmfEvent::Kind kind) {
        ++counts_.events;
        if (std::holds_alternative<SmfEvent::NoteOn>(kind)) ++counts_.notes;
        if (events_) events_->push_back({tick, std::move(kind)});
    }

    void keep_meta(std::uint64_t tick, std::uint8_t type, Bytes payload) {
        switch (type) {
        case 0x03: {
            if (!events_) {
                keep(tick, SmfEvent::TrackName{});  // the name is decoded only where it is kept
                break;
            }
            const std::string_view raw(reinterpret_cast<const char*>(payload.data()), payload.size());
            const std::string text = base::decode_utf8_lossy(raw);
            keep(tick, SmfEvent::TrackName{std::string(base::trim_white_space(text))});
            break;
        }
        case 0x51:
            if (payload.size() == 3) {
                const std::uint32_t micros = (std::uint32_t{payload[0]} << 16) |
                                             (std::uint32_t{payload[1]} << 8) | std::uint32_t{payload[2]};
                keep(tick, SmfEvent::Tempo{micros});
            }
            break;
        case 0x58:
            if (payload.size() >= 2) {
                const std::uint8_t exponent = payload[1];
                const std::uint8_t denominator = exponent < 8 ? static_cast<std::uint8_t>(1u << exponent) : 4;
                keep(tick, SmfEvent::TimeSignature{payload[0], denominator});
            }
            break;
        default:
            break;
        }
    }

    void keep_channel_message(std::uint64_t tick, std::uint8_t status, std::uint8_t first, std::uint8_t second) {
        const std::uint8_t channel = status & 0x0F;
        switch (status & 0xF0) {
        case 0x80:
            keep(tick, SmfEvent::NoteOff{channel, first});
            break;
        case 0x90:
            if (second == 0) {
                keep(tick, SmfEvent::NoteOff{channel, first});
            } else {
                keep(tick, SmfEvent::NoteOn{channel, first, second});
            }
            break;
        case 0xB0:
            keep(tick, SmfEvent::ControlChange{channel, first, second});
            break;
        case 0xC0:
            keep(tick, SmfEvent::ProgramChange{channel, first});
            break;
        default:
            break;  // key and channel pressure, pitch bend, system common and real-time: dropped
        }
    }

    base::ByteCursor cursor_;
    KeptCounts& counts_;
    SmfTrack* events_;  // none in the counting pass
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
    // The track chunks' data, as far as the header's count of tracks goes.
    std::vector<Bytes> track_data;
    base::ByteCursor chunks(bytes, static_cast<std::size_t>(std::min<std::uint64_t>(start, bytes.size())));
    while (track_data.size() < *track_count) {
        const auto chunk_id = chunks.chars(4);
        const auto length = chunks.be<std::uint32_t>();
        if (!chunk_id || !length) break;  // fewer than a chunk header's 8 bytes left
        // A chunk that claims more than the file holds is read up to the end of the file.
        const Bytes data = *chunks.take(std::min<std::size_t>(*length, chunks.remaining()));
        if (*chunk_id == "MTrk") track_data.push_back(data);
    }

    // A counting pass first: the events are taken only once the file is known to be within the
    // limits, each track's list at its final size.
    std::vector<std::uint64_t> sizes;
    sizes.reserve(track_data.size());
    KeptCounts counts;
    for (const Bytes data : track_data) {
        const std::uint64_t before = counts.events;
        ORTLE_TRY(TrackReader(data, counts, nullptr).read());
        if (counts.notes > kMaxSongNotes) return fail(over_song_limit("notes", kMaxSongNotes));
        if (counts.events > kSmfMaxEvents) return fail(over_song_limit("MIDI events", kSmfMaxEvents));
        sizes.push_back(counts.events - before);
    }
    file.tracks.reserve(track_data.size());
    for (std::size_t i = 0; i < track_data.size(); ++i) {
        SmfTrack& events = file.tracks.emplace_back();
        events.reserve(static_cast<std::size_t>(sizes[i]));
        KeptCounts again;
        ORTLE_TRY(TrackReader(track_data[i], again, &events).read());
    }
    return file;
}

}  // namespace ortle::core
