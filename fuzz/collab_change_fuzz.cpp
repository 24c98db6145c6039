// Any bytes read as a list of sequenced changes (or a list of changes) end in the list or a
// reason; what is read is written and read back as the same. The tab edits of what was read are
// then rebased against a fixed pending list on a small song in both directions, and both
// results are anchored and tried on that song: nothing crashes, hangs or grows without bound.
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "ortle/collab/messages.hpp"
#include "ortle/collab/rebase.hpp"
#include "ortle/core/edit/apply.hpp"
#include "ortle/core/edit/session.hpp"

namespace {

using namespace ortle;

collab::AnchoredList tab_edits(const std::vector<collab::Change>& changes) {
    collab::AnchoredList out;
    for (const collab::Change& change : changes)
        for (const collab::Op& op : change.ops)
            if (const auto* tab = std::get_if<core::shared::Tab>(&op.value)) out.push_back(collab::anchored_from_tab(*tab));
    return out;
}

const core::Song& small_song() {
    static const core::Song song = [] {
        core::EditSession s = core::new_song_session(2, 8);
        (void)core::apply_edit_to_song(s.song, core::Edit::AddTrack{core::InstrumentKind::Bass{4}, std::nullopt});
        (void)core::apply_edit_to_song(s.song, core::Edit::SetTimeRegion{1, 2, 6, 3, 2});
        return s.song;
    }();
    return song;
}

const collab::AnchoredList& pending() {
    using core::Edit;
    static const collab::AnchoredList list = [] {
        const std::vector<Edit> edits = {
            Edit::SetNote{0, 5, 1, core::NoteValue::Fret{3}},
            Edit::Clear{{0, 1}, 2, 10, false},
            Edit::InsertSpaces{{1}, 4, 2},
            Edit::Paste{0, 3, {core::Clip{6, std::vector<std::uint8_t>(60, 0), {}}, core::Clip{4, std::vector<std::uint8_t>(40, 0), {}}}},
            Edit::AddTrack{core::InstrumentKind::Guitar{6}, std::uint64_t{0}},
            Edit::MoveTrack{1, 0},
            Edit::DeleteTrack{1},
            Edit::ShiftBarLines{8, 1},
            Edit::RemoveTimeRegion{1, 3, true},
        };
        collab::AnchoredList out;
        for (const Edit& e : edits) out.push_back(collab::anchor_edit(e, small_song()));
        return out;
    }();
    return list;
}

void try_on_song(const collab::AnchoredList& edits) {
    core::Song song = small_song();
    for (const collab::AnchoredEdit& e : edits)
        if (!core::apply_edit_to_song(song, e.edit)) break;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<collab::Change> changes;
    if (auto list = collab::read_sequenced_list_text(text)) {
        for (collab::Sequenced& s : *list) changes.push_back(std::move(s.change));
    } else if (list.error().empty()) {
        std::abort();
    }
    if (auto list = json::read_text<std::vector<collab::Change>>(text)) {
        for (const collab::Change& c : *list) {
            const auto again = collab::read_change_text(collab::write_change_json(c));
            if (!again || !(*again == c)) std::abort();
            changes.push_back(c);
        }
    }
    if (auto value = json::parse_text(text)) {
        if (auto list = collab::read_sequenced_list(*value); !list && list.error().empty()) std::abort();
    }
    const collab::AnchoredList remote = tab_edits(changes);
    if (remote.empty()) return 0;
    const auto [mine, theirs] = collab::cross_transform(pending(), remote);
    const auto [theirs2, mine2] = collab::cross_transform(remote, pending());
    (void)collab::transform_list(remote, pending());
    try_on_song(mine);
    try_on_song(theirs2);
    for (const collab::AnchoredEdit& e : remote)
        for (const core::Edit& piece : collab::split_edit_by_track_ranges(e.edit, small_song()))
            (void)collab::anchor_edit(piece, small_song());
    return 0;
}
