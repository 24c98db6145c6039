#pragma once
// The set-up change path and the arrangement commit: the two ways a change reaches the open
// document's project without going through a core edit (lyrics, chord symbols and capos in the
// track set-ups; sections and lessons in the arrangement). Each clears the joinable mark first,
// records one undo step with a fresh change id when something changed, and nothing otherwise.
// Nothing of them is forwarded to a shared session. The caller holds Docs and pushes to the engine.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "ortle/base/result.hpp"
#include "ortle/document/record.hpp"
#include "ortle/project/arrangement/arrangement.hpp"
#include "ortle/project/tracks/track_setup.hpp"

namespace ortle::document {

// Characters kept of a lyric word and of a chord symbol.
inline constexpr std::size_t kLyricChars = 40;
inline constexpr std::size_t kChordChars = 20;

// Applies `change` to the track set-ups; one undo step when they are then not equal to what they
// were. Answers whether they changed.
bool change_track_setups(OpenDocument& document, const std::function<void(std::vector<project::TrackSetup>&)>& change);

// Puts `arrangement` in place of the document's; one undo step when they differ. Answers whether
// it changed.
bool commit_arrangement(OpenDocument& document, project::Arrangement arrangement);

// The word-list replacement: the track's lyrics (chords) become the given words, each trimmed,
// cut to 40 (20) characters and dropped when empty, the later of two at one space kept, in space
// order. "No track {}." for a track past the last; "\"{}\" is past the end of the track." (the
// trimmed text) for a word at or past the track's end, checked before the empty text, and then
// nothing changes. The change goes through the set-up change path.
base::Result<void> replace_track_lyrics(OpenDocument& document, std::uint64_t track,
                                        std::span<const project::LyricWord> words);
base::Result<void> replace_track_chords(OpenDocument& document, std::uint64_t track,
                                        std::span<const project::LyricWord> words);

}  // namespace ortle::document
