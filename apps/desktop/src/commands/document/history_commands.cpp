/*
 * Registers undo and redo, which run the document's history functions on the shared Docs state and
 * hand the result, or the refusal, to view_answer; both answer a View, so the page can redraw from
 * it.
 */
#include "commands/document/history_commands.hpp"

#include "app/document_names.hpp"
#include "dispatch/answer.hpp"
#include "dispatch/view_answer.hpp"
#include "ortle/document/docs.hpp"
#include "ortle/document/history.hpp"

namespace ortle::desktop {

void register_history_commands(CommandSet& commands) {
    declare(commands, {"undo", Async, Family::OpenDocument, View},
            make_handler([](Docs& docs) { return view_answer(undo(docs)); }, state<Docs>("docs")));
    declare(commands, {"redo", Async, Family::OpenDocument, View},
            make_handler([](Docs& docs) { return view_answer(redo(docs)); }, state<Docs>("docs")));
}

}  // namespace ortle::desktop
