#include "commands/document/history_commands.hpp"

#include "answers/answer.hpp"
#include "commands/view_answer.hpp"
#include "document/docs.hpp"
#include "document/history.hpp"

namespace ortle::desktop {

void register_history_commands(CommandSet& commands) {
    must_add(commands, "undo", make_handler([](Docs& docs) { return view_answer(undo(docs)); }, state<Docs>("docs")));
    must_add(commands, "redo", make_handler([](Docs& docs) { return view_answer(redo(docs)); }, state<Docs>("docs")));
}

}  // namespace ortle::desktop
