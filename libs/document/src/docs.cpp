#include "ortle/document/docs.hpp"

#include <exception>

#include "ortle/project/root/media_folder.hpp"

namespace ortle::document {

std::filesystem::path DocumentEngine::media_folder(const OpenDocument& document) const {
    std::optional<std::string_view> path;
    if (document.path) path = *document.path;
    return project::media_folder(path, document.project.arrangement, parts_.unsaved_audio);
}

void Docs::emit_document_changed(const OpenDocument& document) const {
    const DocumentEvents* events = events_.load(std::memory_order_acquire);
    if (events == nullptr) return;
    try {
        events->document_changed(
            DocumentChanged{document.doc_id, document_stamp(document), document.shared_session != nullptr});
    } catch (const std::exception&) {
        // A window that cannot be told learns of the change with the next event or answer.
    }
}

base::Result<DocumentView> current_view(Docs& docs) {
    return with_open_document(docs, [&](OpenDocument& d) { return document_view(d, docs.engine().catalogue()); });
}

std::optional<DocumentView> optional_view(Docs& docs) {
    base::Result<DocumentView> view = current_view(docs);
    if (!view) return std::nullopt;
    return std::move(view).value();
}

std::optional<DocStatus> optional_status(Docs& docs) {
    base::Result<DocStatus> status = with_open_document(docs, [](OpenDocument& d) { return build_status(d); });
    if (!status) return std::nullopt;
    return std::move(status).value();
}

void touch_document(Docs& docs) {
    auto guard = docs.lock();
    if (!guard->has_value()) return;
    OpenDocument& d = **guard;
    d.touched = true;
    d.touch_count += 1;
    // What changed is outside the history (a practice mix, a plug-in's state): every part may
    // read otherwise, so every revision moves.
    bump_parts(d);
    docs.emit_document_changed(d);
}

}  // namespace ortle::document
