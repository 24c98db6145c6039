#pragma once
// The commands that edit the open song's tablature through the edit path: `edit` (EditJson ops),
// `edit_time` (ops with a stretch of time the arrangement follows), and the document's own tab
// clipboard: `copy` and `paste` in space indexes, `copy_plain` and `paste_plain` in plain song
// positions (spaces of 240 ticks, the same stretch of time on every track).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/document_names.hpp"
#include "dispatch/commands.hpp"
#include "ortle/base/result.hpp"
#include "ortle/core/editjson/edit_json.hpp"
#include "ortle/document/apply_edit_json.hpp"
#include "ortle/document/docs.hpp"
#include "ortle/document/status.hpp"

namespace ortle::desktop {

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
