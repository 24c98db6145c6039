/*
 * Lends copies of the open song and its project parts to callers such as a renderer, and takes in
 * plug-in state changes. Each function does its work inside with_open_document, so what it returns
 * is built while the document is at hand.
 */
#include "ortle/document/lent.hpp"

#include "ortle/document/history.hpp"
#include "ortle/document/install.hpp"
#include "ortle/project/groove/groove.hpp"

namespace ortle::document {

base::Result<SongSnapshot> song_snapshot(Docs& docs) {
    return with_open_document(docs, [](OpenDocument& d) {
        return SongSnapshot{engine_song_copy(d.song(), d.project.tracks), d.project.tracks};
    });
}

base::Result<RenderSnapshot> render_snapshot(Docs& docs) {
    return with_open_document(docs, [&](OpenDocument& d) {
        return RenderSnapshot{engine_song_copy(d.song(), d.project.tracks), d.project.tracks, d.project.arrangement,
                              docs.engine().media_folder(d), document_stamp(d)};
    });
}

base::Result<std::vector<double>> song_bar_starts(Docs& docs) {
    return with_open_document(docs, [](OpenDocument& d) { return project::bar_starts(d.song()); });
}

base::Result<DocumentView> apply_preset_state(Docs& docs, PresetStateChange change) {
    return with_open_document(docs, [&](OpenDocument& d) {
        // The caller supplies the state from both sides of the change, so no snapshot is taken
        // here. The change is recorded before the song is pushed to the engine.
        record_plugin_state_change(d, std::move(change.slot_key), std::move(change.state_before),
                                   std::move(change.state_after));
        return push_song_to_engine(d, docs.engine());
    });
}

}  // namespace ortle::document
