#include "commands/document/history_commands.hpp"

#include "answers/answer.hpp"
#include "document/docs.hpp"
#include "document/history.hpp"

namespace ortle::desktop {

namespace {

base::Result<AnswerText> view_answer(base::Result<DocumentView> view) {
    if (!view) return base::fail(std::move(view).error());
    return AnswerText{serialize_view_result(*view)};
}

}  // namespace

void register_history_commands(CommandSet& commands) {
    must_add(commands, "undo", make_handler([](Docs& docs) { return view_answer(undo(docs)); }, state<Docs>("docs")));
    must_add(commands, "redo", make_handler([](Docs& docs) { return view_answer(redo(docs)); }, state<Docs>("docs")));
}

}  // namespace ortle::desktop
