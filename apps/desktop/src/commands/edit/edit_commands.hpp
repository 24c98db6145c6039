#pragma once
// The commands that edit the open song's tablature through the edit path: `edit` (EditJson ops),
// `edit_time` (ops with a stretch of time the arrangement follows), and the document's own tab
// clipboard: `copy` and `paste` in space indexes, `copy_plain` and `paste_plain` in plain song
// positions (spaces of 240 ticks, the same stretch of time on every track).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dispatch/commands.hpp"
#include "document/docs.hpp"
#include "document/status.hpp"
#include "ortle/base/result.hpp"
#include "ortle/core/editjson/edit_json.hpp"

namespace ortle::desktop {

// The most ops one list from the front end holds (the reader's own bound).
inline constexpr std::size_t kMaxEditOps = core::editjson::max_list_items;
// The most ops one list from an add-in or the assistant holds.
inline constexpr std::size_t kMaxOutsideEditOps = 10000;

// The refusal of a list longer than `limit` ops ("An edit holds at most 10,000 operations.").
std::string too_many_ops_sentence(std::size_t limit);

// How apply_edit_json takes a list of ops.
struct EditJsonOptions {
    // Joined to the change before it as `edit`'s "merge" asks; every other source passes false.
    bool merge = false;
    // A longer list is refused with too_many_ops_sentence before anything is looked at.
    std::size_t max_ops = kMaxEditOps;
    // A last check made once Docs is held, for ops worked out on a copy of the document (their
    // track and space numbers are the copy's): a sentence refuses the whole list, changing nothing.
    std::function<std::optional<std::string>(const OpenDocument&)> guard;
};

// The body of `edit`, and the entry of every other source of EditJson lists (add-ins, the
// transcription into tab, MIDI step entry and recording): converts every op against the song as
// it stands, applies them as one change through the edit path, pushes a changed song to the
// engine and answers with the view; emits `document-changed` when the stamp moved. Takes Docs
// itself.
base::Result<DocumentView> apply_edit_json(Docs& docs, std::vector<core::editjson::EditJson> ops,
                                           const EditJsonOptions& options = {});

// The stretch of time of `edit_time`: the point and length in spaces and in seconds.
struct TimeStretch {
    double at = 0;
    double length = 0;
    double at_seconds = 0;
    double seconds = 0;
    bool remove = false;
};

// The body of `edit_time`: refuses numbers that are no stretch ("Choose a stretch of time
// first.") before anything else, then applies the ops and the arrangement shifted by the
// stretch as one undo step.
base::Result<DocumentView> edit_time(Docs& docs, std::vector<core::editjson::EditJson> ops, const TimeStretch& stretch);

// The bodies of the clipboard commands.
base::Result<DocumentView> copy_tracks(Docs& docs, const std::vector<std::uint64_t>& tracks, std::uint64_t from,
                                       std::uint64_t to, bool cut);
base::Result<DocumentView> paste_tracks(Docs& docs, std::uint64_t track, std::uint64_t at);
base::Result<DocumentView> copy_plain(Docs& docs, const std::vector<std::uint64_t>& tracks, double from, double to,
                                      bool cut);
base::Result<DocumentView> paste_plain(Docs& docs, std::uint64_t track, double at);

// edit, edit_time, copy, paste, copy_plain, paste_plain.
void register_edit_commands(CommandSet& commands);

}  // namespace ortle::desktop
