#include "document_fixture.hpp"

#include "app/document_events.hpp"
#include "app/document_names.hpp"
#include "ortle/core/edit/session.hpp"
#include "ortle/document/history.hpp"
#include "ortle/document/shared_tracks.hpp"
#include "ortle/document/status.hpp"

namespace ortle::desktop::testing {

DocumentFixture::DocumentFixture()
    : docs(app.states().manage<Docs>(
          DocumentEngine::Parts{audio, slots, crash, [this] { return catalogue; }, kUnsavedAudio})) {
    send_document_events(app, docs);
}

DocumentView DocumentFixture::open(core::Song song, project::Project project, std::optional<std::string> path,
                                   InstallOptions options) {
    OpenDocument record =
        new_document_state(core::edit_session_from_song(std::move(song)), std::move(path), {}, std::move(project));
    return install_document(docs, std::move(record), options);
}

base::Result<DocumentView> DocumentFixture::edit(const std::vector<core::Edit>& edits, bool merge) {
    return with_open_document(docs, [&](OpenDocument& d) -> base::Result<DocumentView> {
        UndoSnapshot before = snapshot_of(d);
        if (auto applied = core::session_apply_edits(d.session, edits); !applied) return base::fail(applied.error());
        reconcile_tracks(d, before, edits);
        record_edit_step(d, merge, std::move(before));
        return push_song_to_engine(d, docs.engine());
    });
}

void DocumentFixture::mark_saved() {
    with([](OpenDocument& d) {
        d.saved_change = d.change;
        d.touched = false;
    });
}

core::Edit fret_edit(std::uint64_t space, std::uint8_t fret, std::uint64_t track) {
    return core::Edit::SetNote{track, space, 0, core::NoteValue::Fret{fret}};
}

project::EffectSpec effect(std::string id, std::string kind, std::map<std::string, float> params, bool bypass) {
    project::EffectSpec e;
    e.id = std::move(id);
    e.kind = std::move(kind);
    e.params = std::move(params);
    e.bypass = bypass;
    return e;
}

project::EffectSpec plugin_effect(std::string id, std::optional<std::string> key) {
    project::EffectSpec e;
    e.id = std::move(id);
    e.kind = "plugin";
    e.plugin = project::PluginRef{"vst3", "/usr/lib/vst3/Comp.vst3", "cid", "Comp", "Maker", std::move(key)};
    return e;
}

}  // namespace ortle::desktop::testing
