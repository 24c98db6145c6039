#pragma once
// The open document's state for a library test: Docs over a recording audio side, recording
// plug-in slots and crash lines, a catalogue the test may fill and a port that keeps every change
// Docs tells of; with builders of documents and a plain edit step, which the program's own
// document fixture shares.

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ortle/core/edit/edit.hpp"
#include "ortle/core/song/song.hpp"
#include "ortle/document/docs.hpp"
#include "ortle/document/effect_info.hpp"
#include "ortle/document/install.hpp"
#include "ortle/document/record.hpp"
#include "ortle/document/status.hpp"
#include "ortle/project/root/project.hpp"
#include "recording_document_audio.hpp"
#include "recording_plugin_slots.hpp"

namespace ortle::document::testing {

// The folder unsaved documents keep their audio in, in every fixture.
inline constexpr const char* kUnsavedAudio = "/unsaved/Tunvale/Unsaved audio";

// A port that keeps every change Docs tells of, in order.
class RecordingDocumentEvents final : public DocumentEvents {
public:
    void document_changed(const DocumentChanged& change) const override;
    // The changes told so far, oldest first.
    std::vector<DocumentChanged> changes() const;
    void clear();

private:
    mutable std::mutex mutex_;
    mutable std::vector<DocumentChanged> changes_;
};

// Makes a record of the song (a saved session) and project, and installs it in `docs`; the view.
DocumentView open_song(Docs& docs, core::Song song, project::Project project = {},
                       std::optional<std::string> path = {}, InstallOptions options = {});

// One accepted edit batch as the edit command makes it: the edits applied to the song, the step
// recorded (joining the previous one when `merge` allows), the song pushed; under the stamp
// guard. The refusal of an edit, with nothing changed.
base::Result<DocumentView> edit_song(Docs& docs, const std::vector<core::Edit>& edits, bool merge = false);

// Marks the open document saved as a save does (its change becomes the saved one).
void mark_document_saved(Docs& docs);

class DocumentRig {
public:
    DocumentRig();
    DocumentRig(const DocumentRig&) = delete;
    DocumentRig& operator=(const DocumentRig&) = delete;

    DocumentView open(core::Song song, project::Project project = {}, std::optional<std::string> path = {},
                      InstallOptions options = {}) {
        return open_song(docs, std::move(song), std::move(project), std::move(path), options);
    }

    // Runs `f` on the open document with Docs held (no stamp guard, nothing told).
    template <class F>
    decltype(auto) with(F&& f) {
        auto guard = docs.lock();
        return f(**guard);
    }

    base::Result<DocumentView> edit(const std::vector<core::Edit>& edits, bool merge = false) {
        return edit_song(docs, edits, merge);
    }
    void mark_saved() { mark_document_saved(docs); }
    // The undo steps the open document holds.
    std::size_t undo_steps() {
        return with([](OpenDocument& d) { return d.undo_stack.size(); });
    }
    // How many whole songs were sent to the engine (a reload or a new song), not single-track pushes.
    std::size_t song_pushes() const {
        std::size_t n = 0;
        for (const std::string& name : audio.names()) n += name == "reload_song" || name == "load_new_song";
        return n;
    }

    RecordingAudio audio;
    RecordingSlots slots;
    RecordingCrashContext crash;
    std::vector<EffectInfo> catalogue;
    RecordingDocumentEvents events;
    Docs docs;
};

// A fret on string 0 of track 0 at `space`: a small edit that always changes the song.
core::Edit fret_edit(std::uint64_t space, std::uint8_t fret, std::uint64_t track = 0);

// An effect of a kind with an id and parameters.
project::EffectSpec effect(std::string id, std::string kind, std::map<std::string, float> params = {},
                           bool bypass = false);

// A plug-in effect with its reference (its state key given or none).
project::EffectSpec plugin_effect(std::string id, std::optional<std::string> key = std::nullopt);

// Two six-string guitars and a drum track over three 4/4 bars, one 3/4 bar and a 4/4 bar; the
// first guitar holds three spaces in the time of two at spaces 4..6. Frets at 0 (track 0), 20
// and 40 (track 1).
core::Song small_song();

// A set-up for each track of small_song, with the ids t-1, t-2 and t-3.
project::Project small_project();

// Adds an owner of each arrangement chain to `p`, each holding its one effect: the audio track
// a-1, the MIDI track m-1, the bus b-1 ("Drums") and the master.
void add_chain_owners(project::Project& p, project::EffectSpec audio, project::EffectSpec midi,
                      project::EffectSpec bus, project::EffectSpec master);

// small_project with the effect "fx-d" (a delay) in every chain (the tab track's and each owner's
// of add_chain_owners), and the first tab track sending to the bus: a lane of every kind.
project::Project lanes_project();

// A catalogue of that delay alone, whose "mix" runs from 0 to 1.
std::vector<EffectInfo> delay_catalogue();

// "ok", or the refusal's sentence.
std::string error_of(const base::Result<DocumentView>& r);

// The open document's project as it is now.
project::Project project_of(DocumentRig& f);

}  // namespace ortle::document::testing
