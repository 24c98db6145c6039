#pragma once
// The command layer of the nineteen clip-launcher session commands: for each, the handler that
// takes its managed states ("docs" before "audio") and decodes its arguments in the order of
// its table row (the first refusal answers the call and the body never runs), runs the body on
// the command's pool thread and writes its success in the command's reply shape. A family
// registers a command by handing its body to the command's handler here:
//
//     declare(commands, {"launch_clip", Async, Family::ClipLauncher, Plain},
//     session_layer::launch_clip(&launch_clip));
//
// Reply shapes: the document view; null; {update, row} for a copy; null or the document view;
// the session view. A failure is the body's sentence, unchanged.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "app/document_names.hpp"
#include "commands/session/session_view.hpp"
#include "dispatch/handler.hpp"
#include "ortle/base/result.hpp"
#include "ortle/document/status.hpp"
#include "ortle/json/record/record.hpp"
#include "ortle/project/session/session.hpp"
#include "ortle/project/session/session_payloads.hpp"

namespace ortle::document {
class Docs;
}  // namespace ortle::document

namespace ortle::desktop {

class Audio;
struct SessionView;

// The answer of duplicate_slot_clip: the view and the row that received the copy.
struct SlotCopyReply {
    DocumentView update;
    std::uint32_t row = 0;
};

inline auto describe_json(json::Tag<SlotCopyReply>) {
    return json::record<SlotCopyReply>("SlotCopyReply", json::field("update", &SlotCopyReply::update),
                                       json::field("row", &SlotCopyReply::row));
}

namespace session_layer {

using Text = std::string;
using Row = std::uint32_t;
using View = base::Result<DocumentView>;
using Done = base::Result<void>;

// Document changes answering the view.
Handler add_slot_clip(std::function<View(Docs&, Audio&, const Text& track, Row row, const project::SlotClipInput& clip)> body);
Handler update_slot_clip(std::function<View(Docs&, Audio&, const Text& track, Row row, const project::SlotClipPatch& patch)> body);
Handler move_slot_clip(std::function<View(Docs&, Audio&, const Text& track, Row row, const Text& to_track, Row to_row)> body);
Handler delete_slot_clip(std::function<View(Docs&, Audio&, const Text& track, Row row)> body);
Handler import_slot_audio(std::function<View(Docs&, Audio&, const Text& track, Row row, const Text& path)> body);
Handler arrangement_clip_to_slot(std::function<View(Docs&, Audio&, const Text& track, const Text& clip, Row row)> body);
Handler slot_to_arrangement(std::function<View(Docs&, Audio&, const Text& track, Row row, double at)> body);
Handler set_scene(std::function<View(Docs&, Audio&, const project::SceneInput& scene)> body);
Handler set_launch_quantise(std::function<View(Docs&, Audio&, project::Quantise quantise)> body);

// The copy.
Handler duplicate_slot_clip(std::function<base::Result<SlotCopyReply>(Docs&, Audio&, const Text& track, Row row)> body);

// Launch recording: null, or the view when recorded launches were written into the document.
Handler record_launches(std::function<base::Result<std::optional<DocumentView>>(Docs&, Audio&, bool on)> body);

// Engine commands answering null.
Handler record_slot(std::function<Done(Docs&, Audio&, const Text& track, Row row)> body);
Handler launch_clip(std::function<Done(Docs&, Audio&, const Text& track, Row row, std::optional<bool> down)> body);
Handler launch_scene(std::function<Done(Docs&, Audio&, Row row)> body);
Handler stop_clip(std::function<Done(Docs&, Audio&, const Text& track, Row row)> body);
Handler stop_track(std::function<Done(Docs&, Audio&, const Text& track)> body);
// These two take no arguments (any sent are ignored) and only the Audio state.
Handler stop_all(std::function<Done(Audio&)> body);
Handler back_to_arrangement(std::function<Done(Audio&)> body);

// The session view, written already (session_json); no arguments, only Docs.
Handler get_session(std::function<base::Result<WrittenAs<SessionView>>(Docs&)> body);

}  // namespace session_layer

}  // namespace ortle::desktop
