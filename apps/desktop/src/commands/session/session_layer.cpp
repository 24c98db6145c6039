/*
 * Turns typed command bodies into handlers that the command set can call. Each maker passes
 * make_handler a lambda followed by one source per lambda parameter: managed states first, then
 * named arguments. The sources are matched to the parameters by position, so both lists must stay
 * in the same order. Bodies that return a document view have it written by view_answer, while the
 * others return their result directly. The bodies are passed in as functions, so this code does
 * not depend on how a command does its work.
 */
#include "commands/session/session_layer.hpp"

#include <utility>

#include "app/document_names.hpp"
#include "audio/audio_state.hpp"
#include "commands/session/session_view.hpp"
#include "dispatch/view_answer.hpp"
#include "ortle/document/docs.hpp"

namespace ortle::desktop::session_layer {

namespace {

// The managed states and the argument kinds of the session commands.
auto docs() { return state<Docs>("docs"); }
// States are found by type and name, unlike the helpers below, which read values sent with the
// call.
auto audio() { return state<Audio>("audio"); }
// The key is the argument's name as the caller sends it, so renaming one here breaks calls that
// still use the old name.
auto text(std::string_view key) { return arg<Text>(key); }
// Rows are unsigned 32-bit numbers, so a body never has to deal with a negative row.
auto index(std::string_view key) { return arg<Row>(key); }

}  // namespace

// The pattern the other makers follow: the body is moved into the lambda because the handler lives
// on after this function returns. The lambda receives its decoded arguments by value and lends
// them to the body by reference, so a body must copy whatever it wants to keep after the call.
Handler add_slot_clip(std::function<View(Docs&, Audio&, const Text&, Row, const project::SlotClipInput&)> body) {
    return make_handler([body = std::move(body)](Docs& d, Audio& a, Text track, Row row, project::SlotClipInput clip) {
        return view_answer(body(d, a, track, row, clip));
    },
                        docs(), audio(), text("track"), index("row"), arg<project::SlotClipInput>("clip"));
}

Handler update_slot_clip(std::function<View(Docs&, Audio&, const Text&, Row, const project::SlotClipPatch&)> body) {
    // The patch is decoded as a whole from one argument, so a malformed patch is refused before
    // the body runs and no part of it is applied.
    return make_handler([body = std::move(body)](Docs& d, Audio& a, Text track, Row row, project::SlotClipPatch patch) {
        return view_answer(body(d, a, track, row, patch));
    },
                        docs(), audio(), text("track"), index("row"), arg<project::SlotClipPatch>("patch"));
}

// Track and target track share a type, and so do the two rows. Swapping "row" with "toRow" in the
// source list would still compile but would move the clip the wrong way, so check the order by eye
// after any change.
Handler move_slot_clip(std::function<View(Docs&, Audio&, const Text&, Row, const Text&, Row)> body) {
    return make_handler([body = std::move(body)](Docs& d, Audio& a, Text track, Row row, Text to_track, Row to_row) {
        return view_answer(body(d, a, track, row, to_track, to_row));
    },
                        docs(), audio(), text("track"), index("row"), text("toTrack"), index("toRow"));
}

Handler delete_slot_clip(std::function<View(Docs&, Audio&, const Text&, Row)> body) {
    return make_handler([body = std::move(body)](Docs& d, Audio& a, Text track, Row row) {
        return view_answer(body(d, a, track, row));
    },
                        docs(), audio(), text("track"), index("row"));
}

Handler import_slot_audio(std::function<View(Docs&, Audio&, const Text&, Row, const Text&)> body) {
    // The path stays plain text at this stage; the body turns it into a file path and resolves it
    // against the media folder.
    return make_handler([body = std::move(body)](Docs& d, Audio& a, Text track, Row row, Text path) {
        return view_answer(body(d, a, track, row, path));
    },
                        docs(), audio(), text("track"), index("row"), text("path"));
}

// Here the clip comes before the row. Arguments are decoded in this order, so when both are bad
// the caller gets the refusal for "clip".
Handler arrangement_clip_to_slot(std::function<View(Docs&, Audio&, const Text&, const Text&, Row)> body) {
    return make_handler([body = std::move(body)](Docs& d, Audio& a, Text track, Text clip, Row row) {
        return view_answer(body(d, a, track, clip, row));
    },
                        docs(), audio(), text("track"), text("clip"), index("row"));
}

Handler slot_to_arrangement(std::function<View(Docs&, Audio&, const Text&, Row, double)> body) {
    // The position is passed on as decoded. Its meaning depends on the song's clock, which the
    // body supplies.
    return make_handler([body = std::move(body)](Docs& d, Audio& a, Text track, Row row, double at) {
        return view_answer(body(d, a, track, row, at));
    },
                        docs(), audio(), text("track"), index("row"), arg<double>("at"));
}

Handler set_scene(std::function<View(Docs&, Audio&, const project::SceneInput&)> body) {
    // The whole scene arrives as one object under "scene"; there is no separate row argument.
    return make_handler([body = std::move(body)](Docs& d, Audio& a, project::SceneInput scene) {
        return view_answer(body(d, a, scene));
    },
                        docs(), audio(), arg<project::SceneInput>("scene"));
}

Handler set_launch_quantise(std::function<View(Docs&, Audio&, project::Quantise)> body) {
    return make_handler([body = std::move(body)](Docs& d, Audio& a, project::Quantise quantise) {
        return view_answer(body(d, a, quantise));
    },
                        docs(), audio(), arg<project::Quantise>("quantise"));
}

Handler duplicate_slot_clip(std::function<base::Result<SlotCopyReply>(Docs&, Audio&, const Text&, Row)> body) {
    // The body's result is returned without view_answer, because the reply is a record of its own
    // whose JSON fields are set by describe_json for SlotCopyReply.
    return make_handler([body = std::move(body)](Docs& d, Audio& a, Text track, Row row) { return body(d, a, track, row); },
                        docs(), audio(), text("track"), index("row"));
}

Handler record_launches(std::function<base::Result<std::optional<DocumentView>>(Docs&, Audio&, bool)> body) {
    // The return type is spelled out because the three returns below have different types, which
    // the compiler could not reduce to one by deduction.
    return make_handler(
        [body = std::move(body)](Docs& d, Audio& a, bool on) -> base::Result<std::optional<AnswerPieces>> {
            base::Result<std::optional<DocumentView>> view = body(d, a, on);
            // Failure is tested first because the optional inside the result exists just on
            // success.
            if (!view)
                return base::fail(std::move(view).error());
            // Success without a view, which is what switching recording on gives. It must be kept
            // apart from a failure, or the caller would see an error where nothing went wrong.
            if (!*view)
                return std::optional<AnswerPieces>(); // answers null
            // The first star opens the result and the second the optional; both were checked
            // above.
            return std::optional<AnswerPieces>(view_answer(**view));
        },
        docs(), audio(), arg<bool>("on"));
}

// For a body returning Done, success carries no value and is answered as null, so a failure
// sentence is the only content such a command can send back.
Handler record_slot(std::function<Done(Docs&, Audio&, const Text&, Row)> body) {
    return make_handler([body = std::move(body)](Docs& d, Audio& a, Text track, Row row) { return body(d, a, track, row); },
                        docs(), audio(), text("track"), index("row"));
}

Handler launch_clip(std::function<Done(Docs&, Audio&, const Text&, Row, std::optional<bool>)> body) {
    // "down" is read with opt and not arg, so a call without it still runs and the body sees an
    // empty optional. Track and row remain required.
    return make_handler([body = std::move(body)](Docs& d, Audio& a, Text track, Row row, std::optional<bool> down) {
        return body(d, a, track, row, down);
    },
                        docs(), audio(), text("track"), index("row"), opt<bool>("down"));
}

Handler launch_scene(std::function<Done(Docs&, Audio&, Row)> body) {
    return make_handler([body = std::move(body)](Docs& d, Audio& a, Row row) { return body(d, a, row); }, docs(), audio(),
                        index("row"));
}

// Has the same arguments and result type as record_slot, so the compiler cannot notice if the two
// bodies are exchanged at registration.
Handler stop_clip(std::function<Done(Docs&, Audio&, const Text&, Row)> body) {
    return make_handler([body = std::move(body)](Docs& d, Audio& a, Text track, Row row) { return body(d, a, track, row); },
                        docs(), audio(), text("track"), index("row"));
}

Handler stop_track(std::function<Done(Docs&, Audio&, const Text&)> body) {
    return make_handler([body = std::move(body)](Docs& d, Audio& a, Text track) { return body(d, a, track); }, docs(),
                        audio(), text("track"));
}

// Docs is not among the sources, so the command neither asks for the document state nor can fail
// for lack of a song at this stage.
Handler stop_all(std::function<Done(Audio&)> body) {
    return make_handler([body = std::move(body)](Audio& a) { return body(a); }, audio());
}

Handler back_to_arrangement(std::function<Done(Audio&)> body) {
    return make_handler([body = std::move(body)](Audio& a) { return body(a); }, audio());
}

// The body delivers JSON that is already written, so the result goes back as it is, without
// view_answer.
Handler get_session(std::function<base::Result<WrittenAs<SessionView>>(Docs&)> body) {
    return make_handler([body = std::move(body)](Docs& d) { return body(d); }, docs());
}

}  // namespace ortle::desktop::session_layer
