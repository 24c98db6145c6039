#pragma once
// `take_to_tab`: the audio under an audio track's clips within a time range, heard by the note
// detector and written as tab on a tab track, one undo step. The document is copied under Docs,
// the takes are read and the notes detected and placed without any lock, and the ops are applied
// through the `edit` body, refused when the document changed meanwhile.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/document_names.hpp"
#include "dispatch/commands.hpp"
#include "ortle/audio/analysis/note_detect.hpp"
#include "ortle/audio/wav/take_reader.hpp"
#include "ortle/base/result.hpp"
#include "ortle/document/docs.hpp"
#include "ortle/document/status.hpp"
#include "ortle/json/record/record.hpp"

namespace ortle::desktop {

// The refusal when the document changed between the copy and the edit.
inline constexpr std::string_view kTakeSongChanged = "The song changed while the take was read; run Take to tab again.";

// The arguments of take_to_tab.
struct TakeToTabRequest {
    std::string audio_track;
    std::uint64_t track = 0;
    std::optional<double> from;  // seconds on the arrangement; none: 0
    std::optional<double> to;    // none: unbounded
    std::optional<std::uint32_t> grid;  // spaces; none or 0: 1
    std::optional<bool> keep;           // true: the tab in the range stays
};

struct TakeToTabReply {
    DocumentView update;
    std::uint64_t notes = 0;    // setNote ops written
    std::uint64_t skipped = 0;  // detected notes with no place
};

inline auto describe_json(json::Tag<TakeToTabReply>) {
    using R = TakeToTabReply;
    return json::record<R>("TakeToTabReply", json::field("update", &R::update), json::field("notes", &R::notes),
                           json::field("skipped", &R::skipped));
}

// One onset's time on the arrangement (seconds) and the pitches heard there, ascending.
struct OnsetItem {
    double time = 0;
    std::vector<std::uint8_t> pitches;
    friend bool operator==(const OnsetItem&, const OnsetItem&) = default;
};

// Frames [first, end) as the mean of each frame's channels; empty when end ≤ first. The caller
// keeps end within the audio's frames.
std::vector<float> mono_frames(const audio::TakeAudio& audio, std::uint64_t first, std::uint64_t end);

// The notes that sound at the onset within low..min(high, 120), at most `strings` of them,
// ascending: present with most of their harmonics, risen at least 1.6 times, with a salience of
// at least 0.45; overtones of a lower candidate and sub-octaves without a fundamental dropped;
// the most salient kept.
std::vector<std::uint8_t> onset_pitches(const audio::NoteOnset& record, std::uint8_t low, std::uint8_t high,
                                        std::size_t strings);

// What the command's body calls between detection and the edit, for tests that change the
// document meanwhile; nothing in the program.
struct TakeToTabHooks {
    std::function<void()> detected;
};

// The body of take_to_tab.
base::Result<TakeToTabReply> transcribe_take_range(Docs& docs, const TakeToTabRequest& request,
                                                   const TakeToTabHooks& hooks = {});

// take_to_tab.
void register_take_tab_command(CommandSet& commands);

}  // namespace ortle::desktop
