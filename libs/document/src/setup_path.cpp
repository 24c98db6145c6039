/*
 * Edits the project's track set-ups and arrangement as mixer changes: a draft is begun, the
 * project or the draft is altered, and the draft is committed under the same frame. Replacing
 * lyrics or chords checks and tidies the whole word list before that path is entered, so a refused
 * list leaves the set-ups as they were.
 */
#include "ortle/document/setup_path.hpp"

#include <map>
#include <string>
#include <utility>

#include "ortle/base/format.hpp"
#include "ortle/base/text.hpp"
#include "ortle/base/utf8.hpp"
#include "ortle/core/edit/apply.hpp"
#include "ortle/document/history.hpp"
#include "ortle/document/install.hpp"
#include "ortle/document/mixer_edit.hpp"
#include "ortle/document/shared_tracks.hpp"
#include "ortle/project/upkeep/upkeep.hpp"

namespace ortle::document {

namespace {

using WordList = std::vector<project::LyricWord> project::TrackSetup::*;

base::Result<void> replace_words(OpenDocument& d, std::uint64_t track, std::span<const project::LyricWord> words,
                                 WordList list, std::size_t chars) {
    auto found = core::track_for_edit(d.song().tracks, track);
    if (!found) return base::fail(std::move(found).error());
    const std::uint32_t end = (*found)->space_count;
    std::map<std::uint32_t, std::string> kept;
    for (const project::LyricWord& word : words) {
        const std::string_view text = base::trim_white_space(word.text);
        // The range check comes before the blank check, so even a blank word past the end fails
        // the call. With 16 spaces, space 15 is accepted and 16 is refused.
        if (word.space >= end) return base::fail(base::fill("\"{}\" is past the end of the track.", text));
        if (text.empty()) continue;
        // The map sorts by space and a later word replaces an earlier one: "la" at 8, "do" at 4,
        // "mi" at 8 become "do" at 4, "mi" at 8.
        kept[word.space] = std::string(base::truncate_scalars(text, chars));
    }
    std::vector<project::LyricWord> replaced;
    replaced.reserve(kept.size());
    for (auto& [space, text] : kept) replaced.push_back(project::LyricWord{space, std::move(text)});
    change_track_setups(d, [&](std::vector<project::TrackSetup>& setups) {
        if (track < setups.size()) setups[track].*list = std::move(replaced);
    });
    return {};
}

}  // namespace

bool change_track_setups(OpenDocument& d, const std::function<void(std::vector<project::TrackSetup>&)>& change) {
    MixerDraft draft = begin_mixer_change(d, kSetupFrame);
    change(d.project.tracks);
    const base::Result<bool> changed = commit_mixer_change(d, kSetupFrame, std::move(draft));
    // False stands both for a refused commit and for one that changed nothing.
    return changed && *changed;
}

bool commit_arrangement(OpenDocument& d, project::Arrangement arrangement) {
    MixerDraft draft = begin_mixer_change(d, kArrangementFrame);
    draft.working = std::move(arrangement);
    const base::Result<bool> changed = commit_mixer_change(d, kArrangementFrame, std::move(draft));
    return changed && *changed;
}

base::Result<void> replace_track_lyrics(OpenDocument& d, std::uint64_t track, std::span<const project::LyricWord> words) {
    return replace_words(d, track, words, &project::TrackSetup::lyrics, kLyricChars);
}

base::Result<void> replace_track_chords(OpenDocument& d, std::uint64_t track, std::span<const project::LyricWord> words) {
    return replace_words(d, track, words, &project::TrackSetup::chords, kChordChars);
}

}  // namespace ortle::document
