#pragma once
// The mixer edit: the one road by which a change of the project's tracks, buses, routing, effect
// chains or set-ups reaches the open document. Under Docs it clears the joinable mark, takes the
// undo snapshot, lets the change edit a working copy (or the document itself), checks the bus
// loops and the instrument inputs, records one undo step only when the compared parts changed
// (ids made unique, effect ids de-duplicated, a fresh change id, at most 50 steps, redo emptied),
// pushes the document to the engine after every success and answers its view; `document-changed`
// follows only when the stamp moved. A refusal changes nothing, pushes nothing and sends nothing.
//
// The frame's options are data: each command names the row it uses.

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "ortle/base/result.hpp"
#include "ortle/document/docs.hpp"
#include "ortle/document/record.hpp"
#include "ortle/document/status.hpp"
#include "ortle/project/arrangement/arrangement.hpp"
#include "ortle/project/tracks/track_setup.hpp"

namespace ortle::document {

// What the change edits: copies put in place on commit, or the document's own parts (the change
// then refuses before its first write).
enum class ChangeTarget : std::uint8_t { WorkingCopy, Document };
// What the change test compares with the snapshot (and what a commit puts in place).
enum class ComparedParts : std::uint8_t { Both, Arrangement, Setups };

struct MixerFrame {
    ChangeTarget target = ChangeTarget::WorkingCopy;
    ComparedParts compared = ComparedParts::Both;
    bool unique_ids = true;      // ensure_unique_ids on commit (changes that add tracks or buses)
    bool routing_checks = true;  // the bus-loop and instrument-input checks after the change
};

// The rows of the commands: buses and instrument inputs use the full frame; audio tracks compare
// the arrangement without routing checks; the set-up change edits the set-ups in place.
inline constexpr MixerFrame kFullFrame{};
inline constexpr MixerFrame kAudioTrackFrame{ChangeTarget::WorkingCopy, ComparedParts::Arrangement, true, false};
inline constexpr MixerFrame kTrackSetupFrame{ChangeTarget::Document, ComparedParts::Setups, false, false};
// The presets of the commands that change the arrangement or the set-ups by other roads
// (sections, lessons, lyrics, capos, takes, beat lanes), which push and answer themselves.
inline constexpr MixerFrame kArrangementFrame = kAudioTrackFrame;
inline constexpr MixerFrame kSetupFrame = kTrackSetupFrame;

// The parts a change edits (the working copies, or the document's own).
struct MixerParts {
    project::Arrangement& arrangement;
    std::vector<project::TrackSetup>& setups;
};

// The snapshot and working copies of one mixer edit.
struct MixerDraft {
    UndoSnapshot before;
    project::Arrangement working;
    std::vector<project::TrackSetup> working_setups;
};

// Whether two lists of set-ups are equal, set-up by set-up, every field compared.
bool track_setups_equal(const std::vector<project::TrackSetup>& a, const std::vector<project::TrackSetup>& b);

// Clears the joinable mark and takes the snapshot, with working copies for the working-copy target.
MixerDraft begin_mixer_change(OpenDocument& document, const MixerFrame& frame);
// The parts of the draft (or the document) the change edits.
MixerParts mixer_parts(OpenDocument& document, MixerDraft& draft, const MixerFrame& frame);
// The checks, the change test and the commit; answers whether the document changed. A refusal
// puts back what the change wrote to the document and answers the sentence. The engine push is
// the caller's (it follows every success).
base::Result<bool> commit_mixer_change(OpenDocument& document, const MixerFrame& frame, MixerDraft draft);

// A check that needs the document but runs before the joinable mark is cleared; and the change.
using MixerCheck = std::function<base::Result<void>(OpenDocument&)>;
using MixerChange = std::function<base::Result<void>(const OpenDocument&, MixerParts)>;

// The whole edit under Docs: "No song is open." (or the poisoned record's sentence), the stamp,
// `check`, then the change through the frame, the engine push and the view, and
// `document-changed` when the stamp moved. Early checks that need no document are the caller's,
// before this call; a command that answers with another record builds it from the view.
base::Result<DocumentView> mixer_edit(Docs& docs, const MixerFrame& frame, const MixerChange& change,
                                      const MixerCheck& check = {});

}  // namespace ortle::document
