/*
 * Builds the Docs state inside the fixture's own application and passes opening, editing and
 * marking saved to the document library's test helpers, which all act on that one Docs.
 */
#include "document_fixture.hpp"

#include "app/document_events.hpp"
#include "app/document_names.hpp"

namespace ortle::desktop::testing {

using ortle::document::testing::edit_song;
using ortle::document::testing::mark_document_saved;
using ortle::document::testing::open_song;

// docs takes app, audio, slots and crash here, so it has to stay declared after them. The lambda
// reads catalogue at each call, so entries added later are seen.
DocumentFixture::DocumentFixture()
    : docs(app.states().manage<Docs>(
          DocumentEngine::Parts{audio, slots, crash, [this] { return catalogue; }, kUnsavedAudio})) {
    send_document_events(app, docs);
}

DocumentView DocumentFixture::open(core::Song song, project::Project project, std::optional<std::string> path,
                                   InstallOptions options) {
    return open_song(docs, std::move(song), std::move(project), std::move(path), options);
}

base::Result<DocumentView> DocumentFixture::edit(const std::vector<core::Edit>& edits, bool merge) {
    return edit_song(docs, edits, merge);
}

void DocumentFixture::mark_saved() { mark_document_saved(docs); }

}  // namespace ortle::desktop::testing
