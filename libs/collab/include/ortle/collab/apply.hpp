#pragma once
// Applying shared changes: project ops on the shared project value (paths walked by field and
// by element id, the top-level "view" kept private), the ops one local edit becomes (its tab
// ops and the op that keeps the shared track list in step), op and path equality, and the
// checksum that peers compare.

#include "ortle/base/result.hpp"
#include "ortle/collab/messages.hpp"
#include "ortle/collab/rebase.hpp"
#include "ortle/core/shared/op.hpp"
#include "ortle/core/song/song.hpp"
#include "ortle/json/value/value.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace ortle::collab {

using core::shared::Path;
using core::shared::ProjectOp;
using core::shared::Step;
using core::shared::Tab;

// Why a project op did not apply: it cannot apply as written (Invalid, with a message) or
// what it names is no longer there (Missing, with the text of what is missing).
struct OpFailure {
    enum class Kind : std::uint8_t { Invalid, Missing };
    Kind kind = Kind::Invalid;
    std::string text;
    bool operator==(const OpFailure&) const = default;
};

template <class T>
using OpOutcome = base::Expected<T, OpFailure>;

// The steps joined with ".": a field step as its name, an id step as "[id]"; empty for none.
std::string path_text(std::span<const Step> steps);

// The value the steps lead to; invalid when a step meets a value of the wrong kind, missing
// when a member or element is not there (the text of the steps up to the failing one).
OpOutcome<json::Value*> resolve_path(json::Value& root, std::span<const Step> steps);
// The array the whole path leads to; invalid when it is no array.
OpOutcome<json::Array*> resolve_list(json::Value& root, std::span<const Step> path);

// Applies one project op; the value changes only when it applies.
OpOutcome<void> apply_project_op(const ProjectOp& op, json::Value& root);

// "invalid change: {}" or "no longer there: {}" with the failure's text.
std::string op_failure_sentence(const OpFailure& failure);

// An insert, remove or move on the path that is exactly the field "tracks".
bool is_track_list_op(const ProjectOp& op);

// For a project op that inserts into "tracks" an item with a text "id": that id.
std::optional<std::string> inserted_track_id(const Op& op);

// The "id" texts of the elements of a "tracks" array; "a track has no id" at the first
// element without one.
base::Result<std::vector<std::string>> track_ids(const json::Array& tracks);
// The same for a shared project value's "tracks"; "project has no tracks list" when it has none.
base::Result<std::vector<std::string>> project_track_ids(const json::Value& project);

// The track-list op that goes with a track edit (none for other edits), or why there is none
// ("an added track needs an id", "no tracks", "no track {}").
base::Result<std::optional<ProjectOp>> track_op_for_edit(const core::Edit& edit, const std::vector<std::string>& ids,
                                                         const std::optional<std::string>& new_id);

// The id of the k-th track added by a change: "t-{author}.{n}.{k}".
std::string new_track_id(const ChangeId& id, std::uint64_t k);

// The ops one local edit becomes against the local song and project value: its tab ops (the
// edit clamped to the track list and split by track ranges), then the track-list op when there
// is one. Adds 1 to `added_tracks` for an added track.
base::Result<std::vector<Op>> ops_for_local_edit(const core::Edit& edit, const core::Song& song,
                                                 const json::Value& project, const ChangeId& id,
                                                 std::uint64_t& added_tracks);

// Equal lengths and equal ops pair by pair (JSON numbers of different kinds differ: 1 is not 1.0).
bool ops_equal(std::span<const Op> a, std::span<const Op> b);
// Equal step counts and steps of equal kind and text.
bool paths_equal(const Path& a, const Path& b);

inline constexpr std::uint64_t kFnvOffsetBasis = 14695981039346656037ull;
inline constexpr std::uint64_t kFnvPrime = 1099511628211ull;

// FNV-1a with 64 bits over the bytes, continuing from `hash`.
std::uint64_t fnv1a_64(std::span<const std::uint8_t> bytes, std::uint64_t hash = kFnvOffsetBasis);

// The checksum of a shared state: FNV-1a over the song's metadata section, its body section and
// the compact JSON of the project value without its top-level "view".
std::uint64_t collab_state_hash(const core::Song& song, const json::Value& project);

}  // namespace ortle::collab
