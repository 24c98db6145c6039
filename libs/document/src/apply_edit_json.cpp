/*
 * Turns operations in their JSON form into core edits and applies them to the open document as one
 * list, answering with the new view. The count is checked before the document is opened; the
 * guard, the conversion and the edits then run in that order in one with_open_document call, so
 * nothing is applied until the whole list has been converted. The push to the engine may be left
 * owing, and settle_owed_push pays it later.
 */
#include "ortle/document/apply_edit_json.hpp"

#include <utility>

#include "ortle/base/format.hpp"
#include "ortle/core/editjson/to_core.hpp"
#include "ortle/document/edit_path.hpp"
#include "ortle/document/install.hpp"

namespace ortle::document {

namespace {

namespace ej = core::editjson;

// A number with a comma between each group of three digits.
std::string grouped(std::size_t n) {
    std::string digits = std::to_string(n);
    // Goes from the right, so that a comma never shifts a position still to come: 1234567 gets
    // commas at 4 and then at 1, giving 1,234,567. The signed index ends the loop for short
    // numbers.
    for (std::ptrdiff_t at = static_cast<std::ptrdiff_t>(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(static_cast<std::size_t>(at), ",");
    return digits;
}

}  // namespace

std::string too_many_ops_sentence(std::size_t limit) {
    return base::fill("An edit holds at most {} operations.", grouped(limit));
}

base::Result<std::vector<core::Edit>> convert_edit_json(std::vector<ej::EditJson> ops, const core::Song& song) {
    std::vector<core::Edit> edits;
    edits.reserve(ops.size());
    for (ej::EditJson& op : ops) {
        // Each operation is converted against the song before the list, and may give several
        // edits.
        auto converted = ej::edit_json_to_core(std::move(op), song);
        if (!converted) return base::fail(std::move(converted).error());
        for (core::Edit& e : *converted) edits.push_back(std::move(e));
    }
    return edits;
}

base::Result<DocumentView> apply_edit_json(Docs& docs, std::vector<ej::EditJson> ops, const EditJsonOptions& options) {
    if (ops.size() > options.max_ops) return base::fail(too_many_ops_sentence(options.max_ops));
    return with_open_document(docs, [&](OpenDocument& d) -> base::Result<DocumentView> {
        if (options.guard)
            if (auto refusal = options.guard(d)) return base::fail(std::move(*refusal));
        auto edits = convert_edit_json(std::move(ops), d.song());
        if (!edits) return base::fail(std::move(edits).error());
        const std::uint64_t change_before = d.change;
        const base::Result<bool> applied = apply_edits(d, *edits, options.merge);
        return edit_reply(d, docs.engine(), change_before, applied, options.push_after);
    });
}

void settle_owed_push(Docs& docs) {
    DocumentEngine& engine = docs.engine();
    if (!engine.push_owed()) return;
    auto guard = docs.lock();
    if (!engine.push_owed()) return;  // settled by another caller meanwhile
    // Cleared after the push (or when it cannot be made), never before: a caller that finds no
    // debt must find the song sent.
    struct Clear {
        DocumentEngine& engine;
        // Declared after the guard and so destroyed before it: the debt is cleared on each way
        // out, ahead of the guard's release.
        ~Clear() { engine.clear_owed_push(); }
    } clear{engine};
    if (guard.poisoned() || !guard->has_value()) return;
    sync_song_to_engine(**guard, engine);
}

}  // namespace ortle::document
