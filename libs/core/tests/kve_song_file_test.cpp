// The song file: header, sections, every format's layout, errors and the writer's refusals.
#include "ortle/core/kve/body.hpp"
#include "ortle/core/kve/checksum.hpp"
#include "ortle/core/kve/deflate.hpp"
#include "ortle/core/kve/metadata.hpp"
#include "ortle/core/kve/rle.hpp"
#include "ortle/core/kve/song_file.hpp"
#include "song_builder.hpp"
#include "test_bytes.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace ortle::core {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::le32;
using testing::operator+;
using testing::SongBuilder;

void put16(Bytes& b, std::uint16_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put32(Bytes& b, std::uint32_t v) {
    for (int s = 0; s < 32; s += 8) b.push_back(static_cast<std::uint8_t>(v >> s));
}
// Overwrites four bytes in place, so the buffer must already reach at + 4.
void set32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (std::size_t k = 0; k < 4; ++k) b[at + k] = static_cast<std::uint8_t>(v >> (8 * k));
}
std::uint32_t get32(const Bytes& b, std::size_t at) {
    // The top byte is widened to unsigned first, because shifted as an int a value of 0x80 or more
    // would run into the sign bit.
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t{b[at + 3]} << 24);
}

// A hand-made file: header fields, then the sections compressed (with length L) or laid
// out plainly; the CRC and length fields are filled in correctly.
struct FileParts {
    std::uint8_t format = 114;
    std::uint8_t tracks = 1;
    std::uint8_t flags = 0;
    std::uint8_t tempo_byte = 120;
    // With tempo 0 the reader falls back to tempo_byte, which the format 105 test uses.
    std::uint16_t tempo = 120;
    // Formats from 112 use bar_count for the number of bar records in the body. In format 111, and
    // in 110 as a second try, space_count gives the spaces that all tracks share.
    std::uint16_t bar_count = 0;
    std::uint16_t space_count = 0;
    Bytes metadata;
    Bytes body;
    bool compressed = true;
};

Bytes make_file(const FileParts& p) {
    Bytes f(64, 0);
    f[0] = 'K';
    f[1] = 'V';
    f[2] = 'E';
    f[3] = p.format;
    f[4] = p.tempo_byte;
    f[5] = p.tracks;
    // Byte 6 is the length of the version text, and the text itself, "1.5", starts at byte 7.
    f[6] = 3;
    f[7] = '1';
    f[8] = '.';
    f[9] = '5';
    f[11] = p.flags;
    f[40] = static_cast<std::uint8_t>(p.bar_count);
    f[41] = static_cast<std::uint8_t>(p.bar_count >> 8);
    f[42] = static_cast<std::uint8_t>(p.space_count);
    f[43] = static_cast<std::uint8_t>(p.space_count >> 8);
    f[46] = static_cast<std::uint8_t>(p.tempo);
    f[47] = static_cast<std::uint8_t>(p.tempo >> 8);
    // Joined out of line: GCC 12 at -O3 takes an inlined insert after the 64-byte header for
    // a copy out of bounds.
    if (p.compressed) {
        const Bytes m = zlib_compress(p.metadata);
        // Just the metadata's compressed length is stored. The body has no length field and starts
        // where the metadata stream ends.
        set32(f, 48, static_cast<std::uint32_t>(m.size()));
        f = f + m + zlib_compress(p.body);
    } else {
        // Without compression the length field stays 0; the reader finds the end of the metadata
        // by parsing it.
        f = f + p.metadata + p.body;
    }
    // The order of these three matters. The data CRC covers everything after the 64-byte header,
    // and the header CRC covers the first 60 bytes, which include the data CRC and the file size,
    // so it has to come last.
    set32(f, 52, crc32(std::span<const std::uint8_t>(f).subspan(64)));
    set32(f, 56, static_cast<std::uint32_t>(f.size()));
    set32(f, 60, crc32(std::span<const std::uint8_t>(f).first(60)));
    return f;
}

// Metadata of one track for a format, with the arrays that format holds.
Bytes one_track_metadata(std::uint8_t n, std::uint32_t spaces, std::uint8_t strings = 6, std::uint8_t drums = 0) {
    // The fields are arrays over the tracks: with several tracks all space counts come first, then
    // all string counts, and so on. With one track each array has one entry, so the bytes look
    // like a single record. Formats before 112 ignore the spaces argument here.
    Bytes m;
    if (n >= 112) put32(m, spaces);
    m.insert(m.end(), {strings, 27, 28, 100});  // strings, program, muted program, volume
    if (n >= 113) {
        m.push_back(5);  // modulation
        put16(m, static_cast<std::uint16_t>(-300));
    }
    if (n >= 109) m.insert(m.end(), {0xFE, 3});  // transpose -2, bank
    if (n >= 108) m.insert(m.end(), {40, 50});   // reverb, chorus
    if (n >= 107) m.insert(m.end(), {70, 22});   // pan, highest fret
    if (n >= 106) m.insert(m.end(), {1, 9});     // display flag, channel
    m.insert(m.end(), {1, 0});                   // top, bottom text
    // Formats before 107 store six string tunings per track, later ones eight. The first is 0xFE,
    // which is -2 as a signed byte, and the others equal their index, so a shifted read shows up.
    const std::size_t width = n >= 107 ? 8 : 6;
    for (std::size_t k = 0; k < width; ++k) m.push_back(static_cast<std::uint8_t>(k == 0 ? 0xFE : k));
    m.push_back(drums);
    auto text = [&](std::string_view t) {
        // Text lengths take two bytes from format 109 and one byte before that.
        if (n >= 109) {
            put16(m, static_cast<std::uint16_t>(t.size()));
        } else {
            m.push_back(static_cast<std::uint8_t>(t.size()));
        }
        m.insert(m.end(), t.begin(), t.end());
    };
    // The title is in Latin-1, where 0xE9 is one byte; the reader gives it back as UTF-8.
    text("Caf\xE9");
    text("Artist");
    if (n >= 109) {
        text("Album");
        text("Me");
    }
    text("Note");
    return m;
}

Bytes rle(const Bytes& bytes) {
    Bytes out;
    rle_write_bytes(out, bytes);
    return out;
}

Bytes notes_with_fret(std::uint32_t spaces) {
    // Each space takes 20 note bytes. One nonzero byte at the very start makes a misaligned read
    // of the array visible.
    Bytes notes(std::size_t{spaces} * 20, 0);
    if (spaces > 0) notes[0] = 0x85;
    return notes;
}

std::string read_error(const Bytes& file) {
    auto r = read_kve_song(file);
    return r ? std::string("ok") : kve_read_error_message(r.error());
}

Song saved(Song song) {
    // Puts the header fields into the state a save gives them, so that a song can be compared
    // whole with what the reader returns.
    reset_song_header_for_save(song);
    return song;
}

Bytes kve_bytes(const Song& song) {
    auto bytes = write_kve_song(song);
    EXPECT_TRUE(bytes) << (bytes ? "" : bytes.error());
    // On failure the EXPECT above has already recorded the error, and the empty result lets the
    // test go on.
    return bytes ? *bytes : Bytes{};
}

// The song as the reader gives it back: no velocities; time regions only with flag bit 4,
// then for every track (zeros where the song had none).
Song as_read_back(Song song) {
    for (SongTrack& t : song.tracks) {
        t.velocities.clear();
        // Bit 4 (0x10) decides for the whole file. When it is set, a track that had no regions
        // comes back with two zero bytes per space instead of none.
        if ((song.file_flags & 0x10) == 0) {
            t.time_regions.reset();
        } else if (!t.time_regions) {
            t.time_regions.emplace(std::size_t{t.space_count} * 2, 0);
        }
    }
    return song;
}

TEST(KveSongFile, SavedSongReadsBackEqualWithTheResetHeader) {
    Song song = SongBuilder()
                    .bars(3, 16)
                    .guitar()
                    .bass(5)
                    .fret(0, 0, 0, 5)
                    .fret(1, 47, 4, 12)
                    .letter(0, 0, 0, 'h')
                    .text(1, 3, TextLine::Top, 'A')
                    .velocity(0, 0, 0, 90)
                    .effect(0, 16, EffectKind::Tempo, 140)
                    .effect(1, 20, EffectKind::Pan, 30)
                    .tempo(300)
                    .build();
    // U+00E9 exists in Latin-1 and survives the round trip. U+263A does not and is written as '?',
    // so the expected title is changed further down.
    song.title = "Caf\u00E9 \u263A";
    song.artist = "Someone";
    // 300 characters do not fit a one-byte length, so this also checks the two-byte one.
    song.comment = std::string(300, 'c');
    song.tracks[1].pitch_bend = -1200;
    song.tracks[1].transpose = -12;
    std::get<BarList>(song.bars).bars[1].flags = 0x06;
    std::get<BarList>(song.bars).bars[1].repeat_count = 3;
    // These header values are set to junk on purpose: saved() must clear or replace them, and the
    // loops over bytes 12 to 45 check that nothing of them reaches the file.
    song.spare_word = 77;
    song.flag_space_count = 9;
    song.header_bytes[20] = 0x55;
    song.header_word = 0x1234;
    song.version_text = "9.99";
    song = saved(song);
    // The tempo of 300 does not fit a byte; the byte field gets 250 and the 16-bit field keeps the
    // full value.
    EXPECT_EQ(song.tempo_byte, 250);

    const Bytes file = kve_bytes(song);
    EXPECT_EQ(file[3], 114);
    EXPECT_EQ(file[4], 250);
    EXPECT_EQ(file[5], 2);
    EXPECT_EQ(file[6], 3);
    // The explicit length of 4 keeps the final zero, which a plain string literal would drop.
    EXPECT_EQ(std::string(file.begin() + 7, file.begin() + 11), std::string("2.0\0", 4));
    EXPECT_EQ(file[11], 0x1B);
    for (std::size_t i = 12; i < 40; ++i) EXPECT_EQ(file[i], 0) << i;
    for (std::size_t i = 42; i < 46; ++i) EXPECT_EQ(file[i], 0) << i;
    EXPECT_EQ(file[40], 3);
    EXPECT_EQ(get32(file, 56), file.size());

    auto back = read_kve_song(file);
    ASSERT_TRUE(back) << kve_read_error_message(back.error());
    EXPECT_EQ(back->facts, (KveFileFacts{true, true, true, 114}));
    Song expected = as_read_back(song);
    expected.title = "Caf\u00E9 ?";
    EXPECT_EQ(back->song, expected);
    // Writing the song that was read must give the same bytes again, even though the title has
    // lost a character.
    EXPECT_EQ(kve_bytes(back->song), file);
}

TEST(KveSongFile, RandomSongsWriteReadWriteIdentically) {
    std::mt19937 rng(2024);
    auto byte = [&] { return static_cast<std::uint8_t>(rng()); };
    for (int round = 0; round < 40; ++round) {
        // Gives formats 110 to 114. Older files come back as format 110, so they could not be
        // written again under their own number.
        const std::uint8_t format = static_cast<std::uint8_t>(110 + rng() % 5);
        Song song;
        song.format = format;
        song.file_flags = static_cast<std::uint8_t>(rng() % 2 ? 0x1B : 0x0B);
        song.tempo = static_cast<std::uint16_t>(rng() % 600);
        song.tempo_byte = byte();
        song.spare_word = static_cast<std::uint16_t>(rng());
        song.header_word = static_cast<std::uint16_t>(rng());
        for (auto& b : song.header_bytes) b = byte();
        song.version_text = std::string(1 + rng() % 4, 'v');
        // The writer puts the version text's length and bytes over the first raw bytes.
        song.header_bytes[0] = static_cast<std::uint8_t>(song.version_text.size());
        std::copy(song.version_text.begin(), song.version_text.end(), song.header_bytes.begin() + 1);
        // header_bytes starts at file offset 6, so entry 0 is the text length, entries 1 to 4 are
        // the version text and entry 5 is the flag byte at offset 11. They must agree with the
        // named fields, or the comparison after reading would fail.
        song.header_bytes[5] = song.file_flags;
        song.title = "T" + std::to_string(round);
        song.album = std::string(rng() % 3000, 'a');
        const std::size_t tracks = rng() % 5;
        // Formats 110 and 111 hold a single space count for the file, so their tracks and the bar
        // flags must all have this same length. From 112 each track has its own.
        const std::uint32_t common = rng() % 300;
        if (format >= 112) {
            BarList list;
            for (std::size_t i = 0, n = rng() % 40; i < n; ++i) list.bars.push_back(Bar{static_cast<std::uint32_t>(1 + rng() % 64), byte(), byte()});
            song.bar_count = static_cast<std::uint16_t>(list.bars.size());
            song.bars = list;
        } else {
            SpaceBarFlags per_space;
            for (std::uint32_t i = 0; i < common; ++i) per_space.flags.push_back(rng() % 8 == 0 ? byte() : 0);
            song.flag_space_count = static_cast<std::uint16_t>(common);
            // These formats do not take their layout from the bar count, so a random value must
            // simply be carried through.
            song.bar_count = static_cast<std::uint16_t>(rng());
            song.bars = per_space;
        }
        for (std::size_t t = 0; t < tracks; ++t) {
            SongTrack track = new_track(InstrumentKind::Guitar{static_cast<std::uint8_t>(4 + rng() % 5)}, 0);
            const std::uint32_t spaces = format >= 112 ? static_cast<std::uint32_t>(rng() % 500) : common;
            track.space_count = spaces;
            track.notes.assign(std::size_t{spaces} * 20, 0);
            for (auto& b : track.notes) {
                if (rng() % 10 == 0) b = byte();
            }
            if (rng() % 3) {
                track.time_regions.emplace(std::size_t{spaces} * 2, 1);
                for (auto& b : *track.time_regions) {
                    if (rng() % 20 == 0) b = byte();
                }
            } else {
                track.time_regions.reset();
            }
            for (std::size_t e = 0, n = rng() % 6; e < n; ++e) {
                track.effect_changes.push_back(EffectChangeEntry{static_cast<std::uint16_t>(rng()),
                                                                 static_cast<std::uint16_t>(rng() % 12),
                                                                 static_cast<std::uint16_t>(rng() % 4),
                                                                 static_cast<std::uint16_t>(rng())});
            }
            track.volume = byte();
            track.midi_channel = byte();
            track.pitch_bend = static_cast<std::int16_t>(rng());
            song.tracks.push_back(track);
        }
        const Bytes first = kve_bytes(song);
        auto back = read_kve_song(first);
        ASSERT_TRUE(back) << "round " << round << ": " << kve_read_error_message(back.error());
        // Older formats have no place for some of the fields set above. Format 112, for one, holds
        // neither pitch bend nor effect lists, so a full comparison is made at 114 alone. The byte
        // comparison below holds for all five formats.
        if (format == 114) {
            EXPECT_EQ(back->song, as_read_back(song)) << "round " << round;
        }
        EXPECT_EQ(kve_bytes(back->song), first) << "round " << round;
    }
}

TEST(KveSongFile, HeaderChecksAndTheirTexts) {
    FileParts p;
    p.metadata = one_track_metadata(114, 0);
    // A track of 0 spaces has no note chunk, so the body is just the four-byte length of an empty
    // effect list.
    p.body = {0, 0, 0, 0};
    const Bytes good = make_file(p);
    ASSERT_EQ(read_error(good), "ok");

    // One byte short of the 64-byte header: too short a file gets the same sentence as a wrong
    // signature.
    EXPECT_EQ(read_error(Bytes(good.begin(), good.begin() + 63)), "not a Kelvane file (missing KVE signature)");
    Bytes sig = good;
    sig[2] = 'F';
    EXPECT_EQ(read_error(sig), "not a Kelvane file (missing KVE signature)");
    // The two numbers just outside the accepted range. The header CRC no longer matches after this
    // edit, but a wrong CRC does not cause a refusal.
    for (std::uint8_t n : {100, 115}) {
        Bytes f = good;
        f[3] = n;
        EXPECT_EQ(read_error(f), "this file's format number is " + std::to_string(n) +
                                     "; Tunvale opens Kelvane format numbers 101 to 114");
    }
    // The metadata still has the layout of format 114, which does not matter: the track count is
    // refused before the metadata is read.
    FileParts old = p;
    old.format = 109;
    old.tracks = 16;
    EXPECT_EQ(read_error(make_file(old)), "file is inconsistent: 16 tracks; Kelvane files hold 1 to 15");
    old.tracks = 0;
    EXPECT_EQ(read_error(make_file(old)), "file is inconsistent: 0 tracks; Kelvane files hold 1 to 15");

    // From format 110 any track count is read, 0 included.
    FileParts none;
    none.format = 110;
    none.tracks = 0;
    none.metadata = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0};  // five empty texts
    // Format 110 is first tried with 4000 spaces, so 4000 bar flags make a whole body when there
    // are no tracks.
    none.body = rle(Bytes(4000, 0));
    auto empty = read_kve_song(make_file(none));
    ASSERT_TRUE(empty) << kve_read_error_message(empty.error());
    EXPECT_TRUE(empty->song.tracks.empty());

    Bytes header_crc = good;
    header_crc[60] ^= 0xFF;
    auto r = read_kve_song(header_crc);
    ASSERT_TRUE(r);
    // The facts are, in order: header CRC matches, data CRC matches, stored file size matches, and
    // the format number read.
    EXPECT_EQ(r->facts, (KveFileFacts{false, true, true, 114}));
    Bytes longer = good;
    longer.push_back(0);
    r = read_kve_song(longer);
    ASSERT_TRUE(r);
    // The extra byte spoils the data CRC and the size together, because the data runs to the end
    // of the file. The header itself is unchanged.
    EXPECT_EQ(r->facts, (KveFileFacts{true, false, false, 114}));
}

TEST(KveSongFile, SectionFramingErrors) {
    FileParts p;
    p.metadata = one_track_metadata(114, 4);
    p.body = rle(notes_with_fret(4));
    put32(p.body, 0);
    const Bytes good = make_file(p);
    ASSERT_EQ(read_error(good), "ok");

    Bytes too_long = good;
    // The length claims the size of the whole file, which is 64 bytes more than can follow the
    // header.
    set32(too_long, 48, static_cast<std::uint32_t>(good.size()));
    EXPECT_EQ(read_error(too_long), "file is truncated while reading metadata");
    const std::uint32_t metadata_length = get32(good, 48);
    // The cut falls exactly where the body's stream would begin, so the metadata reads well and
    // the body is an empty stream.
    EXPECT_EQ(read_error(Bytes(good.begin(), good.begin() + 64 + metadata_length)),
              "could not decompress body: compressed data ended unexpectedly");
    Bytes adler = good;
    // The last byte of the metadata stream belongs to its Adler-32; the compressed data before it
    // is intact.
    adler[64 + metadata_length - 1] ^= 1;
    EXPECT_EQ(read_error(adler), "could not decompress metadata: Adler-32 checksum mismatch");

    FileParts extra = p;
    extra.metadata.insert(extra.metadata.end(), {1, 2});
    EXPECT_EQ(read_error(make_file(extra)), "file is inconsistent: 2 unexpected bytes after the song info");

    FileParts cut = p;
    // This sum is 15, the offset of the pan array, so the cut leaves all earlier arrays complete
    // and pans is the first one to run dry.
    const std::size_t pans_at = 4 + 4 + 1 + 2 + 2 + 2;  // space count, 4 bytes, modulation, bend, 2+2 arrays
    cut.metadata.resize(pans_at);
    EXPECT_EQ(read_error(make_file(cut)), "file is truncated while reading pans");
    cut.metadata = one_track_metadata(114, 4);
    // Drops the last two letters of "Note", while its length field still says 4.
    cut.metadata.resize(cut.metadata.size() - 2);
    EXPECT_EQ(read_error(make_file(cut)), "file is truncated while reading comment");

    // Bytes after the body's zlib stream are ignored.
    Bytes tail = good;
    tail.insert(tail.end(), 16, 0xAA);
    EXPECT_EQ(read_error(tail), "ok");
}

TEST(KveSongFile, BodyLayoutsAndErrors) {
    // Format 114 with no bars: the body starts with the notes.
    FileParts p;
    p.metadata = one_track_metadata(114, 3);
    p.body = rle(notes_with_fret(3));
    // The effect list is led by its length in bytes, not in entries. One entry is four 16-bit
    // values, hence 8.
    put32(p.body, 8);
    put16(p.body, 2);
    put16(p.body, 3);
    put16(p.body, 2);
    put16(p.body, 140);
    auto r = read_kve_song(make_file(p));
    ASSERT_TRUE(r) << kve_read_error_message(r.error());
    EXPECT_EQ(r->song.tracks[0].notes, notes_with_fret(3));
    EXPECT_EQ(r->song.tracks[0].effect_changes, (std::vector<EffectChangeEntry>{{2, 3, 2, 140}}));
    EXPECT_EQ(r->song.bars, Bars(BarList{}));

    FileParts odd = p;
    odd.body = rle(notes_with_fret(3));
    put32(odd.body, 12);
    // All 12 bytes are really there, so the refusal is about the length and not about truncation.
    odd.body.resize(odd.body.size() + 12, 0);
    EXPECT_EQ(read_error(make_file(odd)), "file is inconsistent: track effect list not a multiple of 8");

    FileParts trailing = p;
    trailing.body = rle(notes_with_fret(3));
    put32(trailing.body, 0);
    trailing.body.insert(trailing.body.end(), {1, 2, 3});
    EXPECT_EQ(read_error(make_file(trailing)), "file is inconsistent: 3 unexpected bytes at end of body");

    // Format 112 has no effect lists; the same bytes labelled 113 are cut short.
    FileParts f112;
    f112.format = 112;
    f112.bar_count = 1;
    f112.metadata = one_track_metadata(112, 3);
    // A bar record is 6 bytes: a 32-bit length in spaces, the flags and the repeat count.
    f112.body = le32(3) + Bytes{0x04, 2} + rle(notes_with_fret(3));
    r = read_kve_song(make_file(f112));
    ASSERT_TRUE(r) << kve_read_error_message(r.error());
    EXPECT_EQ(r->song.bars, Bars(BarList{{Bar{3, 0x04, 2}}}));
    EXPECT_EQ(r->song.tracks[0].modulation, 0);
    EXPECT_EQ(r->song.tracks[0].pitch_bend, 0);
    EXPECT_EQ(r->song.tracks[0].space_count, 3u);
    FileParts f113 = f112;
    f113.format = 113;
    f113.metadata = one_track_metadata(113, 3);
    // Format 113 expects a list length after the notes, and the body ends there.
    EXPECT_EQ(read_error(make_file(f113)), "file is truncated while reading track effect changes");
    FileParts cut_bars = f112;
    cut_bars.bar_count = 2;
    // Two bar records need 12 bytes; 9 hold one and a half.
    cut_bars.body.resize(9);
    EXPECT_EQ(read_error(make_file(cut_bars)), "file is truncated while reading bar lines");

    // Format 111: a bar-line array that expands short of the header's space count.
    FileParts f111;
    f111.format = 111;
    f111.space_count = 10;
    f111.metadata = one_track_metadata(111, 10);
    // The 8 flags are 2 short, and with nothing after them the reader reports truncation, not a
    // wrong size.
    f111.body = rle(Bytes(8, 1));
    EXPECT_EQ(read_error(make_file(f111)), "file is truncated while reading bar lines");
    // One pair expands to 12 ones in a single step, past the 10 expected.
    f111.body = Bytes{0x01, 0x00, 12, 1} + rle(notes_with_fret(10));
    EXPECT_EQ(read_error(make_file(f111)), "file is inconsistent: bar lines: expanded to 12 bytes, expected 10");

    // Time regions only with flag bit 4.
    FileParts regions = p;
    regions.flags = 0x10;
    // The regions take two bytes per space and lie between the track's notes and its effect list.
    regions.body = rle(notes_with_fret(3)) + rle({2, 3, 2, 3, 2, 3}) + le32(0);
    r = read_kve_song(make_file(regions));
    ASSERT_TRUE(r) << kve_read_error_message(r.error());
    EXPECT_EQ(r->song.tracks[0].time_regions, (Bytes{2, 3, 2, 3, 2, 3}));
}

TEST(KveSongFile, OldFormatsTakeTheirDefaults) {
    // Format 105, uncompressed: one stream of metadata then body, 4000 spaces.
    FileParts f105;
    f105.format = 105;
    f105.compressed = false;
    f105.flags = 0x10;
    f105.space_count = 4000;
    f105.tempo = 0;
    f105.tempo_byte = 99;
    f105.metadata = one_track_metadata(105, 4000, 6, 1);
    // 4000 bar flags, 80000 note bytes and 8000 region bytes. The regions are expected because
    // flag 0x10 is set above.
    f105.body = rle(Bytes(4000, 0)) + rle(notes_with_fret(4000)) + rle(Bytes(8000, 0));
    Bytes file = make_file(f105);
    file[55] ^= 1;  // a wrong data CRC is reported, not refused
    auto r = read_kve_song(file);
    ASSERT_TRUE(r) << kve_read_error_message(r.error());
    // Byte 55 belongs to the stored data CRC and lies within the 60 bytes that the header CRC
    // covers, so one flipped bit makes both facts false. The size still matches.
    EXPECT_EQ(r->facts, (KveFileFacts{false, false, true, 105}));
    const Song& s = r->song;
    // Formats below 110 are raised to 110 on reading, and the flags gain 0x0B: 0x10 | 0x0B = 0x1B.
    EXPECT_EQ(s.format, 110);
    EXPECT_EQ(s.file_flags, 0x1B);
    EXPECT_EQ(s.tempo, 99);
    EXPECT_EQ(s.version_text, "1.5");
    EXPECT_EQ(s.title, "Caf\u00E9");
    EXPECT_EQ(s.album, "");
    EXPECT_EQ(s.comment, "Note");
    const SongTrack& t = s.tracks[0];
    EXPECT_EQ(t.midi_channel, 255);
    EXPECT_FALSE(t.display_midi_numbers);
    EXPECT_EQ(t.pan, 64);
    EXPECT_EQ(t.highest_fret, 99);  // six strings and a drum flag
    EXPECT_EQ(t.reverb, 0);
    EXPECT_EQ(t.transpose, 0);
    // The six stored tunings are followed by zeros for the two strings this format does not have.
    EXPECT_EQ(t.tuning, (std::array<std::int8_t, 8>{-2, 1, 2, 3, 4, 5, 0, 0}));
    EXPECT_EQ(t.space_count, 4000u);
    EXPECT_EQ(t.notes, notes_with_fret(4000));
    EXPECT_EQ(t.time_regions->size(), 8000u);
    EXPECT_TRUE(std::holds_alternative<SpaceBarFlags>(s.bars));

    // Format 106 keeps display flags and channels but still defaults pans and frets.
    FileParts f106 = f105;
    f106.format = 106;
    f106.flags = 0;
    f106.metadata = one_track_metadata(106, 4000, 4, 1);
    f106.body = rle(Bytes(4000, 0)) + rle(notes_with_fret(4000));
    r = read_kve_song(make_file(f106));
    ASSERT_TRUE(r) << kve_read_error_message(r.error());
    EXPECT_EQ(r->song.tracks[0].midi_channel, 9);
    EXPECT_TRUE(r->song.tracks[0].display_midi_numbers);
    // This track has the drum flag but four strings, and gets 24 where the six-string drum track
    // above got 99.
    EXPECT_EQ(r->song.tracks[0].highest_fret, 24);
    EXPECT_FALSE(r->song.tracks[0].time_regions.has_value());

    // Format 103: no CRC fields, so every fact holds whatever bytes 52 to 63 say.
    FileParts f103 = f106;
    f103.format = 103;
    f103.metadata = one_track_metadata(103, 4000, 4, 0);
    Bytes old = make_file(f103);
    // Overwrites the places where later formats keep the data CRC, the file size and the header
    // CRC.
    for (std::size_t i = 52; i < 64; ++i) old[i] = 0x5A;
    r = read_kve_song(old);
    ASSERT_TRUE(r) << kve_read_error_message(r.error());
    EXPECT_EQ(r->facts, (KveFileFacts{true, true, true, 103}));
}

TEST(KveSongFile, EveryFormatReadsItsOwnLayout) {
    for (unsigned n = 101; n <= 114; ++n) {
        for (const bool compressed_old : {false, true}) {
            // Formats below 110 run twice, plain and compressed, with flag 0x08 marking the
            // compressed form. From 110 the sections are compressed regardless of that flag, so a
            // second pass would repeat the first.
            if (n >= 110 && compressed_old) continue;
            const auto format = static_cast<std::uint8_t>(n);
            // 24 is used from format 111 on, where the count comes from the header or the
            // metadata; the formats up to 110 are laid out with 4000.
            const std::uint32_t spaces = n <= 110 ? 4000 : 24;
            FileParts p;
            p.format = format;
            p.compressed = n >= 110 || compressed_old;
            p.flags = compressed_old ? 0x08 : 0;
            p.space_count = static_cast<std::uint16_t>(spaces);
            p.metadata = one_track_metadata(format, spaces);
            if (n >= 112) {
                p.bar_count = 1;
                p.body = le32(spaces) + Bytes{0, 0};
            } else {
                p.body = rle(Bytes(spaces, 1));
            }
            p.body = p.body + rle(notes_with_fret(spaces));
            if (n >= 113) {
                put32(p.body, 8);
                // One effect entry, matching the length of 8 written just before.
                for (std::uint16_t v : {0, 3, 2, 99}) put16(p.body, v);
            }
            auto r = read_kve_song(make_file(p));
            ASSERT_TRUE(r) << n << ": " << kve_read_error_message(r.error());
            const Song& s = r->song;
            const SongTrack& t = s.tracks.at(0);
            SCOPED_TRACE(n);
            EXPECT_EQ(r->facts.format_read, n);
            EXPECT_EQ(s.format, std::max(n, 110u));
            EXPECT_EQ(s.file_flags, n < 110 ? (p.flags | 0x0B) : p.flags);
            EXPECT_EQ(t.space_count, spaces);
            EXPECT_EQ(t.notes, notes_with_fret(spaces));
            EXPECT_EQ(t.strings, 6);
            EXPECT_EQ(t.program, 27);
            EXPECT_EQ(t.muted_program, 28);
            EXPECT_EQ(t.volume, 100);
            EXPECT_EQ(t.modulation, n >= 113 ? 5 : 0);
            EXPECT_EQ(t.pitch_bend, n >= 113 ? -300 : 0);
            EXPECT_EQ(t.transpose, n >= 109 ? -2 : 0);
            EXPECT_EQ(t.bank, n >= 109 ? 3 : 0);
            EXPECT_EQ(t.reverb, n >= 108 ? 40 : 0);
            EXPECT_EQ(t.chorus, n >= 108 ? 50 : 0);
            EXPECT_EQ(t.pan, n >= 107 ? 70 : 64);
            EXPECT_EQ(t.highest_fret, n >= 107 ? 22 : 24);
            EXPECT_EQ(t.display_midi_numbers, n >= 106);
            EXPECT_EQ(t.midi_channel, n >= 106 ? 9 : 255);
            EXPECT_TRUE(t.top_text);
            EXPECT_FALSE(t.bottom_text);
            EXPECT_EQ(t.tuning[0], -2);
            EXPECT_EQ(t.tuning[6], n >= 107 ? 6 : 0);
            EXPECT_EQ(t.tuning[7], n >= 107 ? 7 : 0);
            EXPECT_EQ(s.title, "Caf\u00E9");
            EXPECT_EQ(s.album, n >= 109 ? "Album" : "");
            EXPECT_EQ(s.transcribed_by, n >= 109 ? "Me" : "");
            EXPECT_EQ(s.comment, "Note");
            EXPECT_EQ(t.effect_changes.size(), n >= 113 ? 1u : 0u);
            EXPECT_EQ(std::holds_alternative<BarList>(s.bars), n >= 112);
        }
    }
}

TEST(KveSongFile, Format110TriesFourThousandSpacesThenTheHeader) {
    FileParts p;
    p.format = 110;
    p.space_count = 100;
    p.metadata = one_track_metadata(110, 0);
    // The body is whole at 4000 spaces, so the header's 100 is not used.
    p.body = rle(Bytes(4000, 0)) + rle(notes_with_fret(4000));
    auto r = read_kve_song(make_file(p));
    ASSERT_TRUE(r) << kve_read_error_message(r.error());
    EXPECT_EQ(r->song.flag_space_count, 4000);
    EXPECT_EQ(r->song.tracks[0].space_count, 4000u);

    // Now the attempt at 4000 runs out of input and the reader starts again with the header's 100.
    p.body = rle(Bytes(100, 1)) + rle(notes_with_fret(100));
    r = read_kve_song(make_file(p));
    ASSERT_TRUE(r) << kve_read_error_message(r.error());
    EXPECT_EQ(r->song.flag_space_count, 100);
    EXPECT_EQ(r->song.tracks[0].notes, notes_with_fret(100));
    EXPECT_EQ(std::get<SpaceBarFlags>(r->song.bars).flags, Bytes(100, 1));

    // With a header count of 0 the first error stands.
    p.space_count = 0;
    // The attempt at 4000 takes the 100 flags, goes on into the 2000 note bytes as if they were
    // flags too, and ends at 2100. There is no second count to try.
    EXPECT_EQ(read_error(make_file(p)), "file is truncated while reading bar lines");
}

TEST(KveSongFile, VersionTextAndLatin1Texts) {
    Song song = saved(testing::guitar_song(1, 1));
    song.version_text = "2.0b\u263Axyz";
    song.title = "abc\u00E9";
    const Bytes file = kve_bytes(song);
    // The version field has room for four characters, so the rest, including the one outside
    // Latin-1, is cut off.
    EXPECT_EQ(file[6], 4);
    EXPECT_EQ(std::string(file.begin() + 7, file.begin() + 11), "2.0b");
    song.version_text = "\u263A";
    EXPECT_EQ(kve_bytes(song)[7], '?');
    const Bytes metadata = write_kve_metadata(song);
    const std::string raw(metadata.begin(), metadata.end());
    // The text is stored as a two-byte length, 4, and then its Latin-1 bytes. The literal is split
    // because "abc" would otherwise be read as part of the hex escape, and the size of 6 keeps the
    // zero byte in it.
    EXPECT_NE(raw.find(std::string("\x04\x00" "abc\xE9", 6)), std::string::npos);
}

TEST(KveSongFile, TracksWithoutSpacesReadBack) {
    Song song = SongBuilder().bars(2, 8).guitar().guitar().guitar().build();
    SongBuilder().build();
    song.tracks[1].space_count = 0;
    // Notes and regions must shrink with the space count, since the writer refuses a track whose
    // note bytes do not fit its spaces. An empty array takes no bytes in the file, so the third
    // track shows whether the reader stays in step.
    song.tracks[1].notes.clear();
    song.tracks[1].time_regions = Bytes{};
    song = saved(song);
    const Bytes file = kve_bytes(song);
    auto back = read_kve_song(file);
    ASSERT_TRUE(back) << kve_read_error_message(back.error());
    EXPECT_EQ(back->song, as_read_back(song));
}

TEST(KveSongFile, RefusesSongsTheFileCannotHold) {
    auto refusal = [](const Song& s) {
        auto r = write_kve_song(s);
        return r ? std::string("written") : r.error();
    };
    Song many_bars = testing::guitar_song(1, 1);
    std::get<BarList>(many_bars.bars).bars.assign(65536, Bar{1, 0, 0});
    // The track gets as many spaces as the bars add up to, so the number of bars is the one thing
    // out of range.
    many_bars.tracks[0] = new_track(InstrumentKind::Guitar{6}, 65536);
    reset_song_header_for_save(many_bars);
    EXPECT_EQ(refusal(many_bars), "A Kelvane file holds at most 65535 bars; this song has 65536.");

    Song long_title = saved(testing::guitar_song());
    long_title.title = std::string(65536, 'x');
    EXPECT_EQ(refusal(long_title), "The song's title is too long for a Kelvane file (65536 characters; at most 65535).");
    long_title.title = std::string(65535, 'x');
    EXPECT_EQ(refusal(long_title), "written");

    Song tracks = saved(testing::guitar_song(256, 1));
    EXPECT_EQ(refusal(tracks), "A Kelvane file holds at most 255 tracks; this song has 256.");

    Song long_track = saved(testing::guitar_song(1, 1));
    // 838861 spaces need 16777220 note bytes, just over 2^24 = 16777216; 838860 need 16777200 and
    // still fit.
    long_track.tracks[0] = new_track(InstrumentKind::Guitar{6}, 838861);
    EXPECT_EQ(refusal(long_track), "Track 1 is too long for a Kelvane file (838861 spaces; at most 838860).");

    Song mismatch = saved(testing::guitar_song());
    // 64 spaces call for 64 * 20 = 1280 bytes, and one is taken away.
    mismatch.tracks[0].notes.pop_back();
    EXPECT_EQ(refusal(mismatch), "Track 1 holds 1279 note bytes for 64 spaces; it cannot be saved.");
}

TEST(KveSongFile, HostileCountsAreRefusedWithoutHugeAllocations) {
    // 255 tracks that each claim 838,860 spaces: every array fits its own bound, the grid
    // as a whole does not, and the file is refused before its body is inflated.
    FileParts p;
    p.tracks = 255;
    Bytes m;
    for (int i = 0; i < 255; ++i) put32(m, 838860);
    // The factor is the 26 bytes each track has left after its space count: 4 single bytes from
    // strings to volume, modulation, 2 for the bend, 10 from transpose to the text flags, 8
    // tunings and the drum flag. The 10 bytes added next are five empty texts.
    m.resize(m.size() + 255 * (4 + 1 + 2 + 10 + 8 + 1), 0);
    m.resize(m.size() + 10, 0);
    p.metadata = m;
    Bytes one_track;
    // 256 long codes of 65535 zeros make 16776960 bytes, and a last code of 240 (0xF0) brings a
    // track to 16777200, exactly 838860 * 20.
    for (int i = 0; i < 256; ++i) one_track.insert(one_track.end(), {0x00, 0xFF, 0xFF, 0x00});
    one_track.insert(one_track.end(), {0x00, 0xF0, 0x00, 0x00});
    // 16,777,200 bytes a track in 257 long codes
    Bytes section;
    for (int t = 0; t < 255; ++t) {
        // The chunk header counts pairs: 257 codes of 4 bytes are 514 pairs.
        put16(section, static_cast<std::uint16_t>(one_track.size() / 2));
        section.insert(section.end(), one_track.begin(), one_track.end());
    }
    p.body = section;
    // Together the tracks claim 255 * 838860 = 213909300 spaces, about a hundred times the limit.
    // Expanding their notes would take over 4 billion bytes.
    EXPECT_EQ(read_error(make_file(p)), "This song holds more than 2,097,152 spaces of note grid, more than Tunvale opens.");
}

}  // namespace
}  // namespace ortle::core
