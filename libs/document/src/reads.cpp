/*
 * Answers small questions about the open document, reading it inside with_open_document without
 * recording a change or pushing to the engine.
 */
#include "ortle/document/reads.hpp"

#include "ortle/core/song/queries.hpp"
#include "ortle/document/install.hpp"

namespace ortle::document {

base::Result<std::uint32_t> open_song_space_count(Docs& docs) {
    return with_open_document(docs, [](OpenDocument& d) { return core::song_space_count(d.song()); });
}

base::Result<std::vector<MixEntry>> midi_track_mixes(Docs& docs) {
    return with_open_document(docs, [](OpenDocument& d) {
        return midi_track_mix_entries(d.project, d.song().tracks.size());
    });
}

}  // namespace ortle::document
