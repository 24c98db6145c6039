#pragma once
// The notes and bars a MusicXML score's text holds, counted from its tags before the text is
// read into an element tree, so that a score past a song's limits is refused before the tree
// takes its memory: a note is some ten elements of that tree, a bar at least one.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ortle/base/result.hpp"
#include "ortle/core/song/limits.hpp"

namespace ortle::core::musicxml_detail {

// The most bars (`measure` elements of all parts together) a score may hold: one a space of the
// longest song, which no bar is shorter than once the score becomes a song.
inline constexpr std::uint64_t kMusicXmlMaxBars = kMaxSongSpaces;

// Counts "<note" and "<measure" start tags (a name ending at ">", "/" or white space) in text
// that arrives in pieces. Tags inside comments count too: the count only ever grows past what
// the tree holds, and no real score comes near the limits.
class ScoreTagCounter {
public:
    // Counts the tags that start in `text` from where the last call stopped; `text` is the whole
    // text so far. Without `final`, the last few bytes wait for more, so a tag cut between two
    // pieces counts once.
    void scan(std::string_view text, bool final);

    // Refuses with `over_song_limit`'s sentence a score past kMaxSongNotes notes or kMusicXmlMaxBars bars.
    base::Result<void> check() const;

private:
    std::size_t scanned_ = 0;
    std::uint64_t notes_ = 0;
    std::uint64_t bars_ = 0;
};

// Counts the whole text at once and checks it.
base::Result<void> check_score_tags(std::string_view text);

}  // namespace ortle::core::musicxml_detail
