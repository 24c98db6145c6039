#include "document_commands.hpp"

#include <gtest/gtest.h>

#include "commands/document/document_commands.hpp"
#include "commands/document/history_commands.hpp"
#include "commands/edit/edit_commands.hpp"
#include "commands/edit/setup_commands.hpp"
#include "document/status.hpp"
#include "ortle/json/read/text_reader.hpp"

namespace ortle::desktop::testing {

Counts counts(DocumentFixture& f) {
    return f.with([](OpenDocument& d) {
        return Counts{d.undo_stack.size(), d.redo_stack.size(), d.change, d.joinable, document_stamp(d)};
    });
}

std::size_t changed_events(DocumentFixture& f) { return f.emitter.named("document-changed").size(); }

std::size_t song_pushes(DocumentFixture& f) {
    std::size_t n = 0;
    for (const std::string& name : f.audio.names()) n += name == "reload_song" || name == "load_new_song";
    return n;
}

DocumentCommands::DocumentCommands(DocumentFixture& fixture)
    : commands_(fixture.app), pool_(2, 2, "test"), dispatcher_(commands_, pool_) {
    register_document_commands(commands_);
    register_history_commands(commands_);
    register_edit_commands(commands_);
    register_setup_commands(commands_);
}

// Every queued task runs (and answers) before the handlers go.
DocumentCommands::~DocumentCommands() { pool_.shut_down(); }

Outcome DocumentCommands::call(std::string_view name, std::string_view args_json) {
    auto args = json::parse_text(args_json);
    if (!args) {
        ADD_FAILURE() << "arguments that do not parse: " << args.error();
        return {};
    }
    return call_and_wait(dispatcher_, name, std::move(*args));
}

}  // namespace ortle::desktop::testing
