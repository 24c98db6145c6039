#pragma once
// The open document's state for a program test: Docs (a managed state of the fixture's
// application) over a recording audio side, recording plug-in slots and crash lines, a catalogue
// the test may fill, and a recording emitter behind the application handle; the builders of
// documents and the plain edit step are libs/document's test support (document_rig.hpp).

#include <optional>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "app/document_names.hpp"
#include "document_rig.hpp"
#include "ortle/core/edit/edit.hpp"
#include "ortle/core/song/song.hpp"
#include "ortle/document/docs.hpp"
#include "ortle/document/install.hpp"
#include "ortle/document/record.hpp"
#include "ortle/project/root/project.hpp"
#include "recording_audio.hpp"
#include "recording_emitter.hpp"
#include "recording_slots.hpp"

namespace ortle::desktop::testing {

using ortle::document::testing::effect;
using ortle::document::testing::fret_edit;
using ortle::document::testing::kUnsavedAudio;
using ortle::document::testing::plugin_effect;

class DocumentFixture {
public:
    DocumentFixture();
    DocumentFixture(const DocumentFixture&) = delete;
    DocumentFixture& operator=(const DocumentFixture&) = delete;

    // Makes a record of the song (a saved session) and project, and installs it; the view.
    DocumentView open(core::Song song, project::Project project = {}, std::optional<std::string> path = {},
                      InstallOptions options = {});

    // Runs `f` on the open document with Docs held (no stamp guard, nothing emitted).
    template <class F>
    decltype(auto) with(F&& f) {
        auto guard = docs.lock();
        return f(**guard);
    }

    // One accepted edit batch as the edit command makes it: the edits applied to the song, the
    // step recorded (joining the previous one when `merge` allows), the song pushed; under the
    // stamp guard. The refusal of an edit, with nothing changed.
    base::Result<DocumentView> edit(const std::vector<core::Edit>& edits, bool merge = false);

    // Marks the open document saved as a save does (its change becomes the saved one).
    void mark_saved();

    RecordingEmitter emitter;
    App app{emitter};
    RecordingAudio audio;
    RecordingSlots slots;
    RecordingCrashContext crash;
    std::vector<EffectInfo> catalogue;
    Docs& docs;  // managed by `app`, so commands registered on it reach this document
};

}  // namespace ortle::desktop::testing
