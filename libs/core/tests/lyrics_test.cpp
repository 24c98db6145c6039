/*
 * Checks how lyric text splits into syllables: white space separates words, and a hyphen ends a
 * syllable but stays on it.
 */
#include "ortle/core/song/lyrics.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ortle::core {
namespace {

TEST(SplitLyrics, WordsAndHyphens) {
    struct Case {
        std::string text;
        std::vector<std::string> syllables;
    };
    // A hyphen opens another syllable even when nothing follows, hence the empty one after
    // "well-". The literal before deux is cut because \xA0 would take d and e as further hex
    // digits.
    const Case cases[] = {
        {"Hel-lo world", {"Hel-", "lo", "world"}},
        {"  a  b ", {"a", "b"}},
        {"well-", {"well-", ""}},
        {"a--b", {"a-", "-", "b"}},
        {"-x", {"-", "x"}},
        {"word", {"word"}},
        {"", {}},
        {" \t\r\n", {}},
        // No-break space, ideographic space and line separator split words too.
        {"un\xC2\xA0" "deux\xE3\x80\x80trois\xE2\x80\xA8quatre", {"un", "deux", "trois", "quatre"}},
        {"\xC3\xA9t\xC3\xA9-s", {"\xC3\xA9t\xC3\xA9-", "s"}},
    };
    for (const Case& c : cases) EXPECT_EQ(split_lyrics(c.text), c.syllables) << c.text;
}

}  // namespace
}  // namespace ortle::core
