// The instrument summary of a song's tracks.

#include <gtest/gtest.h>

#include "ortle/tabarea/instrument_summary.hpp"

namespace ortle::tabarea {
namespace {

struct T {
    bool drums;
    std::uint8_t program;
};

TEST(InstrumentSummary, WordsInTheirFixedOrder) {
    struct Case {
        std::vector<T> tracks;
        std::string summary;
    };
    const Case cases[] = {
        {{}, ""},
        {{{false, 25}, {true, 0}, {false, 33}}, "Guitar \u00B7 Bass \u00B7 Drums"},
        {{{false, 32}}, "Bass"},
        {{{false, 39}, {false, 40}}, "Guitar \u00B7 Bass"},
        {{{false, 31}}, "Guitar"},
        {{{true, 33}}, "Drums"},
        // Bit 7 of the program byte is no part of the program.
        {{{false, 0x80 | 34}}, "Bass"},
    };
    for (const Case& c : cases) {
        core::Song song;
        for (const T& t : c.tracks) {
            core::SongTrack track;
            track.drums = t.drums;
            track.program = t.program;
            song.tracks.push_back(track);
        }
        EXPECT_EQ(instrument_summary(song), c.summary);
    }
}

}  // namespace
}  // namespace ortle::tabarea
