// The song-file reader against the limits of a song: files built past each limit are refused
// with its sentence, and the reader takes little memory on the way to the refusal.
#include "alloc_counter.hpp"
#include "ortle/core/kve/body.hpp"
#include "ortle/core/kve/deflate.hpp"
#include "ortle/core/kve/metadata.hpp"
#include "ortle/core/kve/song_file.hpp"
#include "ortle/core/song/limits.hpp"
#include "song_builder.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace ortle::core::kve_limits_test {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;

void put_le(Bytes& b, std::size_t at, std::uint64_t v, std::size_t width) {
    for (std::size_t k = 0; k < width; ++k) b[at + k] = static_cast<std::uint8_t>(v >> (8 * k));
}

// A song file of the song's header fields and the two sections as given, compressed. The CRC
// fields are left zero: the reader reports them but does not refuse on them.
Bytes file_of(const Song& song, const Bytes& metadata, const Bytes& body) {
    Bytes f(64, 0);
    f[0] = 'K';
    f[1] = 'V';
    f[2] = 'E';
    f[3] = song.format;
    f[4] = 120;
    f[5] = static_cast<std::uint8_t>(song.tracks.size());
    f[11] = song.file_flags;
    const auto* list = std::get_if<BarList>(&song.bars);
    put_le(f, 40, list ? list->bars.size() : 0, 2);
    put_le(f, 46, 120, 2);
    const Bytes m = zlib_compress(metadata);
    const Bytes b = zlib_compress(body);
    put_le(f, 48, m.size(), 4);
    f.insert(f.end(), m.begin(), m.end());
    f.insert(f.end(), b.begin(), b.end());
    return f;
}

Bytes file_of(const Song& song) { return file_of(song, write_kve_metadata(song), write_kve_body(song)); }

// Cell `cell` on all eight strings of the first `spaces` spaces of track 0.
Song chords(std::uint32_t bars, std::uint32_t spaces, std::uint8_t cell) {
    Song song = testing::guitar_song(1, bars);
    for (std::uint32_t s = 0; s < spaces; ++s)
        for (std::size_t k = 0; k < kMaxStrings; ++k) testing::set_cell(song.tracks[0], s, k, cell);
    return song;
}

struct Case {
    const char* name;
    std::function<Bytes()> file;
    std::string expected;  // the reader's sentence, or "ok"
    std::uint64_t most_bytes;  // what the reader may take on the way
};

std::string outcome(const Bytes& file, std::uint64_t& peak) {
    base::testing::AllocationCounter counter;
    auto read = read_kve_song(file);
    peak = counter.peak_bytes();
    return read ? std::string("ok") : kve_read_error_message(read.error());
}

TEST(KveLimits, FilesPastEachLimitAreRefusedWithinLittleMemory) {
    const std::string grown = "could not decompress body: data expands to more than its song can hold";
    const Case cases[] = {
        {"the grid of all tracks",
         [] {
             // Three tracks of 838,860 spaces each claim what one track may; together they pass
             // the grid. The body is never inflated.
             Song song = testing::guitar_song(3, 1);
             for (SongTrack& t : song.tracks) t.space_count = kMaxTrackSpaces;
             return file_of(song, write_kve_metadata(song), Bytes(8 * kMiB, 0));
         },
         over_grid_limit(), kMiB},
        {"one track past what the file stores",
         [] {
             Song song = testing::guitar_song(1, 1);
             song.tracks[0].space_count = kMaxTrackSpaces + 1;
             return file_of(song, write_kve_metadata(song), Bytes(8 * kMiB, 0));
         },
         "file is inconsistent: notes: 16777220 bytes is more than any Kelvane song holds", kMiB},
        {"notes", [] { return file_of(chords(3907, 62512, kCellFret + 5)); },
         "This song holds more than 500,000 notes, more than Tunvale opens.", 16 * kMiB},
        {"notes at the limit", [] { return file_of(chords(3907, 62500, kCellFret + 5)); }, "ok", 32 * kMiB},
        {"muted and stopped notes count as notes", [] { return file_of(chords(3907, 62512, kCellMuted)); },
         "This song holds more than 500,000 notes, more than Tunvale opens.", 16 * kMiB},
        {"technique letters and text characters",
         [] {
             Song song = testing::guitar_song(1, 6251);
             for (std::size_t at = 0; at < song.tracks[0].notes.size(); at += kSpaceBytes) {
                 for (std::size_t k = 0; k < kMaxStrings; ++k) song.tracks[0].notes[at + kTechniqueOffset + k] = 'h';
                 song.tracks[0].notes[at + kTopTextByte] = 'a';
                 song.tracks[0].notes[at + kBottomTextByte] = 'b';
             }
             return file_of(song);
         },
         "This song holds more than 1,000,000 technique letters and text characters, more than Tunvale opens.",
         16 * kMiB},
        {"effect changes",
         [] {
             Song song = testing::guitar_song(2, 1);
             song.tracks[0].effect_changes.assign(kMaxSongEffectChanges / 2, EffectChangeEntry{1, 5, 2, 100});
             song.tracks[1].effect_changes.assign(kMaxSongEffectChanges / 2 + 1, EffectChangeEntry{1, 6, 2, 64});
             return file_of(song);
         },
         "This song holds more than 500,000 effect changes, more than Tunvale opens.", 16 * kMiB},
        {"old effect letters, which become effect changes",
         [] {
             Song song = testing::guitar_song(1, 31251);
             song.format = 112;
             for (std::size_t at = 0; at < song.tracks[0].notes.size(); at += kSpaceBytes) {
                 song.tracks[0].notes[at + kOldEffectByte] = 'V';
             }
             return file_of(song);
         },
         "This song holds more than 500,000 effect changes, more than Tunvale opens.", 32 * kMiB},
        {"bars longer than any song",
         [] {
             Song song = testing::guitar_song(1, 1);
             std::get<BarList>(song.bars).bars.assign(65535, Bar{0xFFFFFFFFu, 0, 0});
             return file_of(song);
         },
         over_song_spaces_limit(), 2 * kMiB},
        {"one bar as long as the longest song", [] {
             Song song = testing::guitar_song(1, 1);
             std::get<BarList>(song.bars).bars.assign(1, Bar{kMaxTrackSpaces, 0, 0});
             return file_of(song);
         },
         "ok", 4 * kMiB},
        {"a body that inflates past what its tracks can hold",
         [] {
             Song song = testing::guitar_song(1, 1);
             Bytes body = write_kve_body(song);
             body.resize(body.size() + 48 * kMiB, 0);
             return file_of(song, write_kve_metadata(song), body);
         },
         grown, 16 * kMiB},
        {"metadata that inflates past what its tracks and texts can hold",
         [] {
             Song song = testing::guitar_song(1, 1);
             Bytes metadata = write_kve_metadata(song);
             metadata.resize(metadata.size() + 4 * kMiB, 0);
             return file_of(song, metadata, write_kve_body(song));
         },
         "could not decompress metadata: data expands to more than its song can hold", kMiB},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes file = c.file();
        std::uint64_t peak = 0;
        EXPECT_EQ(outcome(file, peak), c.expected);
        EXPECT_LT(peak, c.most_bytes) << peak << " bytes at the most";
    }
}

// What the song itself holds, counted as the reader counts it: the tracks over the song's
// length, every cell that sounds or stops, every mark and the old effect letters of old formats.
TEST(KveLimits, SongContentsCountWhatTheViewsAndExportsLayOut) {
    Song song = testing::guitar_song(2, 4);
    song.tracks[1].space_count = 100;
    testing::set_cell(song.tracks[0], 0, 0, kCellFret + 3, 'h');
    testing::set_cell(song.tracks[0], 1, 1, kCellMuted);
    testing::set_cell(song.tracks[0], 2, 2, kCellStop);
    testing::set_cell(song.tracks[0], 3, 3, 5, '~');  // not a cell code: no note, one mark
    song.tracks[0].notes[4 * kSpaceBytes + kTopTextByte] = 'A';
    song.tracks[0].notes[5 * kSpaceBytes + kOldEffectByte] = 'T';
    song.tracks[0].effect_changes.assign(3, EffectChangeEntry{});
    SongContents c = count_song_contents(song);
    EXPECT_EQ(c.song_spaces, 64u);
    EXPECT_EQ(c.grid_spaces, 64u + 100u);
    EXPECT_EQ(c.notes, 3u);
    EXPECT_EQ(c.marks, 3u);
    EXPECT_EQ(c.effect_changes, 3u);  // the letter is no change at format 114
    song.format = 112;
    EXPECT_EQ(count_song_contents(song).effect_changes, 4u);
    EXPECT_FALSE(song_over_limits(song).has_value());
}

}  // namespace ortle::core::kve_limits_test
