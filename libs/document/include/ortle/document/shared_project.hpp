#pragma once
// The open document brought in line with its shared session's project value: the track
// set-ups the value holds, and its arrangement, whose takes are named by content. Values in
// the shared project come from other people's computers and are read like a file: what does
// not read is left out, never trusted.

#include <cstddef>
#include <filesystem>
#include <span>
#include <string_view>
#include <string>
#include <vector>

#include "ortle/collab/session.hpp"
#include "ortle/document/record.hpp"
#include "ortle/json/value/value.hpp"

namespace ortle::document {

// The "id" of each element of the value's "tracks" array, in order: a missing or non-text id
// (and a value without that array) counts as the empty text.
std::vector<std::string> shared_track_ids(const json::Value& project);

// Whether a shared track id is one that a change gave a track added in the session (the
// tracks there were when the song was shared are numbered "t-1", "t-2", … by place instead).
bool is_added_track_id(std::string_view id);

// A track added in the session has the shared track id that its sequenced change gave it as
// its set-up's id, the same in every copy, rather than the next free number each copy would
// give it. Renames the set-ups whose shared id (`ids`, in track order) is such an id and not
// yet theirs, unless another set-up holds it, and the tab lanes that named them by their former
// ids; the places renamed with their former ids, in order.
struct RenamedSetup {
    std::size_t track = 0;
    std::string former_id;
};
std::vector<RenamedSetup> name_added_track_setups(OpenDocument& document, std::span<const std::string> ids);

// Each "tracks"[i]."setup" of the session's local project that is an object and reads as a
// track set-up replaces set-up i where it differs (keeping set-up i's id when another set-up
// holds the shared one); set-ups of another JSON kind or that do not read, and places beyond
// the project's set-ups, are left. Set-ups of added tracks are named first as above, and an
// added track whose entry holds no set-up (none was confirmed for it) has the default one.
void apply_shared_track_setups(OpenDocument& document, const collab::SharedSession& session);

// When the local project's "arrangement" differs from the shared form of the document's own,
// the document takes the arrangement it stands for (local takes found by their content, the
// others under their shared names in `media_folder`). The reader's sentence, with the
// document's arrangement as it was, when the shared arrangement does not read.
base::Result<void> apply_shared_arrangement(OpenDocument& document, const collab::SharedSession& session,
                                            const std::filesystem::path& media_folder);

// The warning the view shows when the shared arrangement did not read: this copy keeps its
// own arrangement and shares it again with the next outgoing change.
std::string unreadable_arrangement_warning(std::string_view reason);

// apply_shared_arrangement, with a failure kept once among the document's warnings.
void follow_shared_arrangement(OpenDocument& document, const collab::SharedSession& session,
                               const std::filesystem::path& media_folder);

}  // namespace ortle::document
