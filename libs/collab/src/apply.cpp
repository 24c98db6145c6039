/*
 * Applies project ops to a JSON tree in place and turns local edits into the ops of a change.
 * apply_project_op picks a handler, which walks the op's path through objects by field and through
 * lists by element id, and makes its refusals before it alters the tree, so a failed op leaves the
 * root as it was. In the other direction ops_for_local_edit reads the track ids in list order, so
 * that a track number of the core becomes an id, and yields tab ops plus at most one track op.
 * collab_state_hash folds the song and the shared part of the project into one number.
 */
#include "ortle/collab/apply.hpp"

#include "ortle/base/try.hpp"
#include "ortle/core/kve/body.hpp"
#include "ortle/core/kve/metadata.hpp"
#include "ortle/json/write/writer.hpp"

#include <algorithm>
#include <iterator>
#include <utility>

namespace ortle::collab {

namespace {

using FailureKind = OpFailure::Kind;

// Invalid stands for an op that is malformed or meets a value of the wrong shape, Missing for a
// field or item on the path that the tree doesn't hold. The error type carries no result type, so
// the same helper serves functions with different outcomes.
base::Unexpected<OpFailure> invalid(std::string text) { return {OpFailure{FailureKind::Invalid, std::move(text)}}; }
base::Unexpected<OpFailure> missing(std::string text) { return {OpFailure{FailureKind::Missing, std::move(text)}}; }

// The element's "id" when it is an object with a text "id".
const std::string* element_id(const json::Value& element) {
    // The returned pointer leads into the element, so it must not be used after the element is
    // moved or erased.
    const json::Value* id = element.get("id");
    return id ? id->as_string() : nullptr;
}

// The index of the first element whose "id" is `id`, or the array's size.
std::size_t index_of(const json::Array& list, const std::string& id) {
    for (std::size_t i = 0; i < list.size(); ++i) {
        // Elements without a text id are passed over rather than treated as errors, so they still
        // count in the index of those behind them.
        const std::string* own = element_id(list[i]);
        if (own && *own == id) return i;
    }
    return list.size();
}

bool is_tracks_path(const Path& path) {
    return path.size() == 1 && path[0].kind == Step::Kind::Field && path[0].text == "tracks";
}

OpOutcome<void> apply_set(const ProjectOp::Set& op, json::Value& root) {
    // The empty path has to be refused first, since the size less one below would wrap around.
    if (op.path.empty() || op.path.back().kind != Step::Kind::Field) return invalid("Set needs a field as its last step");
    const std::span<const Step> parent_steps(op.path.data(), op.path.size() - 1);
    // Only the parent has to exist: the last field isn't looked up, so a Set can name a field the
    // object doesn't have yet.
    auto parent = resolve_path(root, parent_steps);
    if (!parent) return base::Unexpected<OpFailure>{std::move(parent).error()};
    json::Object* object = (*parent)->as_object();
    if (!object) return invalid(path_text(parent_steps) + " is not an object");
    object->insert(op.path.back().text, op.value);
    return {};
}

OpOutcome<void> apply_insert(const ProjectOp::Insert& op, json::Value& root) {
    const std::string* id = element_id(op.item);
    if (!id) return invalid("inserted item has no id");
    auto list = resolve_list(root, op.path);
    if (!list) return base::Unexpected<OpFailure>{std::move(list).error()};
    json::Array& items = **list;
    // A second item with the same id is refused because index_of stops at the first match, so
    // later ops could never reach the other one.
    if (index_of(items, *id) != items.size()) return invalid(path_text(op.path) + " already has an item " + *id);
    std::size_t at = 0;
    // Without `after` the item goes to the front. A neighbour that isn't in the list sends it to
    // the end instead of failing the op: in [a, b], after a gives index 1 and after an unknown id
    // gives 2.
    if (op.after && !items.empty()) {
        const std::size_t found = index_of(items, *op.after);
        at = found == items.size() ? items.size() : found + 1;
    }
    items.insert(items.begin() + static_cast<std::ptrdiff_t>(at), op.item);
    return {};
}

OpOutcome<void> apply_remove(const ProjectOp::Remove& op, json::Value& root) {
    auto list = resolve_list(root, op.path);
    if (!list) return base::Unexpected<OpFailure>{std::move(list).error()};
    json::Array& items = **list;
    const std::size_t at = index_of(items, op.id);
    if (at == items.size()) return missing(path_text(op.path) + "[" + op.id + "]");
    items.erase(items.begin() + static_cast<std::ptrdiff_t>(at));
    return {};
}

OpOutcome<void> apply_move(const ProjectOp::Move& op, json::Value& root) {
    auto list = resolve_list(root, op.path);
    if (!list) return base::Unexpected<OpFailure>{std::move(list).error()};
    json::Array& items = **list;
    const std::size_t from = index_of(items, op.id);
    if (from == items.size()) return missing(path_text(op.path) + "[" + op.id + "]");
    json::Value moved = std::move(items[from]);
    // The item leaves the list before the neighbour is looked up, so the index found already
    // counts without it. Moving a after c in [a, b, c] leaves [b, c], finds c at 1 and inserts at
    // 2, which gives [b, c, a].
    items.erase(items.begin() + static_cast<std::ptrdiff_t>(from));
    std::size_t at = 0;
    if (op.after) {
        // An item placed after itself can't be found once it is erased and would land at the end,
        // so it goes back to its old index.
        if (*op.after == op.id) {
            at = from;
        } else {
            const std::size_t found = index_of(items, *op.after);
            at = found == items.size() ? items.size() : found + 1;
        }
    }
    items.insert(items.begin() + static_cast<std::ptrdiff_t>(at), std::move(moved));
    return {};
}

const Path& path_of(const ProjectOp& op) {
    // The return type is spelled out because a deduced one would copy the path, and the caller's
    // reference would then point at a dead temporary.
    return std::visit([](const auto& o) -> const Path& { return o.path; }, op.value);
}

}  // namespace

// Fields are written bare and ids in brackets, joined by dots: field tracks, id t1 and field name
// give "tracks.[t1].name".
std::string path_text(std::span<const Step> steps) {
    std::string out;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        if (i != 0) out += '.';
        if (steps[i].kind == Step::Kind::Field) {
            out += steps[i].text;
        } else {
            out += '[';
            out += steps[i].text;
            out += ']';
        }
    }
    return out;
}

// An empty path yields the root itself. The pointer leads into the tree and holds only until a
// list or object on the way is changed.
OpOutcome<json::Value*> resolve_path(json::Value& root, std::span<const Step> steps) {
    json::Value* current = &root;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Step& step = steps[i];
        if (step.kind == Step::Kind::Field) {
            json::Object* object = current->as_object();
            // A value of the wrong shape is named by the steps before this one, whereas a missing
            // member or item is named with this step included.
            if (!object) return invalid(path_text(steps.first(i)) + " is not an object");
            json::Value* member = object->find(step.text);
            if (!member) return missing(path_text(steps.first(i + 1)));
            current = member;
        } else {
            json::Array* list = current->as_array();
            if (!list) return invalid(path_text(steps.first(i)) + " is not a list");
            const std::size_t at = index_of(*list, step.text);
            if (at == list->size()) return missing(path_text(steps.first(i + 1)));
            current = &(*list)[at];
        }
    }
    return current;
}

OpOutcome<json::Array*> resolve_list(json::Value& root, std::span<const Step> path) {
    auto value = resolve_path(root, path);
    if (!value) return base::Unexpected<OpFailure>{std::move(value).error()};
    json::Array* list = (*value)->as_array();
    if (!list) return invalid(path_text(path) + " is not a list");
    return list;
}

OpOutcome<void> apply_project_op(const ProjectOp& op, json::Value& root) {
    const Path& path = path_of(op);
    // The check looks at the first step alone, so it covers the view and everything below it, for
    // each kind of op.
    if (!path.empty() && path[0].kind == Step::Kind::Field && path[0].text == "view")
        return invalid("view is private to each person");
    return std::visit(
        [&](const auto& o) -> OpOutcome<void> {
            using T = std::decay_t<decltype(o)>;
            if constexpr (std::is_same_v<T, ProjectOp::Set>) return apply_set(o, root);
            else if constexpr (std::is_same_v<T, ProjectOp::Insert>) return apply_insert(o, root);
            else if constexpr (std::is_same_v<T, ProjectOp::Remove>) return apply_remove(o, root);
            else return apply_move(o, root);
        },
        op.value);
}

std::string op_failure_sentence(const OpFailure& failure) {
    return (failure.kind == FailureKind::Invalid ? "invalid change: " : "no longer there: ") + failure.text;
}

bool is_track_list_op(const ProjectOp& op) {
    // A Set never counts, even at the path "tracks", and neither does an op on a list inside one
    // track, whose path is longer than one step.
    return !std::holds_alternative<ProjectOp::Set>(op.value) && is_tracks_path(path_of(op));
}

std::optional<std::string> inserted_track_id(const Op& op) {
    const auto* project = std::get_if<ProjectOp>(&op.value);
    if (!project) return std::nullopt;
    const auto* insert = std::get_if<ProjectOp::Insert>(&project->value);
    if (!insert || !is_tracks_path(insert->path)) return std::nullopt;
    const std::string* id = element_id(insert->item);
    if (!id) return std::nullopt;
    return *id;
}

base::Result<std::vector<std::string>> track_ids(const json::Array& tracks) {
    std::vector<std::string> out;
    out.reserve(tracks.size());
    for (const json::Value& track : tracks) {
        const std::string* id = element_id(track);
        // One track without an id fails the whole list: skipping it would shift the later ids away
        // from their track numbers.
        if (!id) return base::fail("a track has no id");
        out.push_back(*id);
    }
    return out;
}

base::Result<std::vector<std::string>> project_track_ids(const json::Value& project) {
    const json::Value* tracks = project.get("tracks");
    const json::Array* list = tracks ? tracks->as_array() : nullptr;
    if (!list) return base::fail("project has no tracks list");
    return track_ids(*list);
}

base::Result<std::optional<ProjectOp>> track_op_for_edit(const core::Edit& edit, const std::vector<std::string>& ids,
                                                         const std::optional<std::string>& new_id) {
    using Edit = core::Edit;
    const std::uint64_t n = ids.size();
    const Path tracks{Step{Step::Kind::Field, "tracks"}};
    if (const auto* add = std::get_if<Edit::AddTrack>(&edit.op)) {
        // The id comes from the caller because an AddTrack carries only a position, while later
        // ops need an id to address the track.
        if (!new_id) return base::fail("an added track needs an id");
        std::optional<std::string> neighbour;
        // A position past the end means after the last track. Without a position the track also
        // goes last, and in an empty list it gets no neighbour.
        if (add->after && *add->after < n) {
            neighbour = ids[static_cast<std::size_t>(*add->after)];
        } else if (add->after) {
            if (n == 0) return base::fail("no tracks");
            neighbour = ids.back();
        } else if (n != 0) {
            neighbour = ids.back();
        }
        json::Object item{{"id", json::Value(*new_id)}};
        return std::optional<ProjectOp>(ProjectOp{ProjectOp::Insert{tracks, std::move(neighbour), json::Value(std::move(item))}});
    }
    if (const auto* del = std::get_if<Edit::DeleteTrack>(&edit.op)) {
        if (del->track >= n) return base::fail("no track " + std::to_string(del->track + 1));
        return std::optional<ProjectOp>(ProjectOp{ProjectOp::Remove{tracks, ids[static_cast<std::size_t>(del->track)]}});
    }
    if (const auto* move = std::get_if<Edit::MoveTrack>(&edit.op)) {
        if (move->from >= n) return base::fail("no track " + std::to_string(move->from + 1));
        const std::string& id = ids[static_cast<std::size_t>(move->from)];
        std::vector<std::string> others;
        // `to` counts places with the moved track taken out, so the neighbour is sought among the
        // others. For [a, b, c], moving 0 to 2 leaves [b, c] and takes c as neighbour; moving to 0
        // gives no neighbour, which means the front.
        std::copy_if(ids.begin(), ids.end(), std::back_inserter(others), [&](const std::string& o) { return o != id; });
        const std::uint64_t m = std::min<std::uint64_t>(move->to, others.size());
        std::optional<std::string> after;
        if (m != 0) after = others[static_cast<std::size_t>(m - 1)];
        return std::optional<ProjectOp>(ProjectOp{ProjectOp::Move{tracks, id, std::move(after)}});
    }
    // An empty optional is a success: the edit doesn't touch the track list and needs no project
    // op.
    return std::optional<ProjectOp>();
}

// Author a, change 7 and counter 0 give "t-a.7.0". The counter keeps several tracks added in one
// change apart.
std::string new_track_id(const ChangeId& id, std::uint64_t k) {
    return "t-" + id.author + "." + std::to_string(id.n) + "." + std::to_string(k);
}

// Both `song` and `project` must be as they were before the edit, as its track numbers are looked
// up in them. `added_tracks` is shared by the edits of one change and must not be reset between
// them.
base::Result<std::vector<Op>> ops_for_local_edit(const core::Edit& edit, const core::Song& song,
                                                 const json::Value& project, const ChangeId& id,
                                                 std::uint64_t& added_tracks) {
    using Edit = core::Edit;
    ORTLE_TAKE(ids, project_track_ids(project));
    const std::uint64_t last = ids.empty() ? 0 : ids.size() - 1;
    // The clamped copy feeds the tab ops and the track op alike, so both work from the same
    // position. With three tracks, an AddTrack after 9 or without a position becomes after 2, and
    // a move to 9 becomes a move to 2.
    Edit clamped = edit;
    std::optional<std::string> new_id;
    if (auto* add = std::get_if<Edit::AddTrack>(&clamped.op)) {
        add->after = add->after ? std::min(*add->after, last) : last;
        new_id = new_track_id(id, added_tracks);
        ++added_tracks;
    } else if (auto* move = std::get_if<Edit::MoveTrack>(&clamped.op)) {
        move->to = std::min(move->to, last);
    }
    ORTLE_TAKE(track_op, track_op_for_edit(clamped, ids, new_id));
    std::vector<Op> out;
    for (Tab& tab : make_tab_ops(split_edit_by_track_ranges(clamped, song), song, ids)) out.push_back(Op{std::move(tab)});
    if (track_op) out.push_back(Op{std::move(*track_op)});
    return out;
}

// Giving both ends makes lists of different length unequal instead of reading past the shorter
// one.
bool ops_equal(std::span<const Op> a, std::span<const Op> b) { return std::equal(a.begin(), a.end(), b.begin(), b.end()); }

bool paths_equal(const Path& a, const Path& b) { return a == b; }

// FNV-1a with the running hash passed in: hashing two blocks one after the other gives the same
// number as hashing them joined. The product wraps modulo 2^64 by design of the hash.
std::uint64_t fnv1a_64(std::span<const std::uint8_t> bytes, std::uint64_t hash) {
    for (const std::uint8_t b : bytes) hash = (hash ^ b) * kFnvPrime;
    return hash;
}

// Participants can only compare hashes built in the same order: metadata, body, then project text.
std::uint64_t collab_state_hash(const core::Song& song, const json::Value& project) {
    std::uint64_t hash = fnv1a_64(core::write_kve_metadata(song));
    hash = fnv1a_64(core::write_kve_body(song), hash);
    std::string text;
    if (const json::Object* object = project.as_object(); object && object->contains("view")) {
        // The view differs from person to person, so it is taken out of a copy; the caller's
        // project stays whole, and the copy is made only when there is a view.
        json::Value shared = project;
        shared.as_object()->erase("view");
        text = json::write_compact(shared);
    } else {
        text = json::write_compact(project);
    }
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    return fnv1a_64(std::span<const std::uint8_t>(bytes, text.size()), hash);
}

}  // namespace ortle::collab
