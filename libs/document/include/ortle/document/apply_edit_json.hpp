#pragma once
// The entry of every EditJson list into the open document (the `edit` command, add-ins, the
// transcription into tab, MIDI step entry and recording): the ops converted against the song as
// it stands and applied as one change through the edit path.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ortle/base/result.hpp"
#include "ortle/core/edit/edit.hpp"
#include "ortle/core/editjson/edit_json.hpp"
#include "ortle/core/song/song.hpp"
#include "ortle/document/docs.hpp"
#include "ortle/document/record.hpp"
#include "ortle/document/status.hpp"

namespace ortle::document {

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
    // The changed song is not sent before the answer: the engine owes the push, which the
    // caller settles with settle_owed_push once the answer has gone (the `edit` command, whose
    // dispatch does so).
    bool push_after = false;
};

// Every op converted against `song` as it stands before any of them applies; the first op that
// does not convert refuses the list with its sentence.
base::Result<std::vector<core::Edit>> convert_edit_json(std::vector<core::editjson::EditJson> ops,
                                                        const core::Song& song);

// Converts every op against the song as it stands, applies them as one change through the edit
// path, pushes a changed song to the engine and answers with the view; Docs tells of the change
// when the stamp moved. Takes Docs itself.
base::Result<DocumentView> apply_edit_json(Docs& docs, std::vector<core::editjson::EditJson> ops,
                                           const EditJsonOptions& options = {});

// Sends the open document to the engine when an edit owes that push, taking Docs itself; the
// debt is cleared only once the song is sent, so a caller that finds none owed knows the engine
// holds every edit answered so far. Nothing when none is owed (no lock taken) or no song is open.
void settle_owed_push(Docs& docs);

}  // namespace ortle::document
