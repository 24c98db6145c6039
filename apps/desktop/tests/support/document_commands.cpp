/*
 * Registers the document's command sets on one CommandSet over a fixture's App and calls them by
 * name with JSON text, which is parsed, dispatched and waited for. The free functions give tests
 * something to compare around such calls: counters, events and song pushes from the fixture, or
 * the project and the undo depth read from Docs.
 */
#include "document_commands.hpp"

#include <gtest/gtest.h>

#include "app/document_names.hpp"
#include "commands/analysis/take_tab.hpp"
#include "commands/arrange/arrange_commands.hpp"
#include "commands/document/document_commands.hpp"
#include "commands/document/history_commands.hpp"
#include "commands/edit/edit_commands.hpp"
#include "commands/edit/section_rig_commands.hpp"
#include "commands/edit/setup_commands.hpp"
#include "commands/edit/tempo_commands.hpp"
#include "commands/midi/midi_effect_commands.hpp"
#include "commands/mixer/effect_chain_commands.hpp"
#include "commands/mixer/mixer_commands.hpp"
#include "ortle/core/edit/session.hpp"
#include "ortle/document/status.hpp"
#include "ortle/json/read/text_reader.hpp"

namespace ortle::desktop::testing {

// The five values are read in a single visit to the document, so a Counts from before a command
// can be compared as a whole with one from after it.
Counts counts(DocumentFixture& f) {
    return f.with([](OpenDocument& d) {
        return Counts{d.undo_stack.size(), d.redo_stack.size(), d.change, d.joinable, document_stamp(d)};
    });
}

std::size_t changed_events(DocumentFixture& f) { return f.emitter.named("document-changed").size(); }

std::size_t song_pushes(DocumentFixture& f) {
    std::size_t n = 0;
    // Each name adds 0 or 1: reload_song, play, load_new_song give 2.
    for (const std::string& name : f.audio.names()) n += name == "reload_song" || name == "load_new_song";
    return n;
}

DocumentCommands::DocumentCommands(DocumentFixture& fixture)
    : commands_(fixture.app), pool_(2, 2, "test"), dispatcher_(commands_, pool_) {
    register_document_commands(commands_);
    register_history_commands(commands_);
    register_edit_commands(commands_);
    register_tempo_commands(commands_);
    register_setup_commands(commands_);
    register_mixer_commands(commands_);
    register_arrange_commands(commands_);
    register_effect_chain_commands(commands_);
    register_section_rig_commands(commands_);
    register_take_tab_command(commands_);
    register_midi_effect_commands(commands_);
}

// Every queued task runs (and answers) before the handlers go.
DocumentCommands::~DocumentCommands() { pool_.shut_down(); }

Outcome DocumentCommands::call(std::string_view name, std::string_view args_json) {
    auto args = json::parse_text(args_json);
    if (!args) {
        // Text that does not parse fails the test and gives a default Outcome without reaching the
        // dispatcher.
        ADD_FAILURE() << "arguments that do not parse: " << args.error();
        return {};
    }
    return call_and_wait(dispatcher_, name, std::move(*args));
}

Outcome call_with_text(Dispatcher& dispatcher, std::string_view name, std::string_view args) {
    auto payload = json::parse_text(args);
    EXPECT_TRUE(payload) << args;
    if (!payload) return {};
    return call_and_wait(dispatcher, name, std::move(*payload));
}

std::string reply_or_refusal(const Outcome& out) {
    if (out.ok) return out.json;
    auto text = json::parse_text(out.json);
    // A refusal is JSON too: a JSON string such as "no song" comes back without its quotes, while
    // an object, or text that does not parse, comes back as it stands.
    return text && text->is_string() ? *text->as_string() : out.json;
}

void open_small_song(Docs& docs, project::Project project) {
    install_document(docs, new_document_state(core::edit_session_from_song(small_song()), {}, {}, std::move(project)),
                     {});
}

project::Project document_project(Docs& docs) {
    // The guard lives until the returned copy has been made, so the caller gets a project that
    // later commands do not change.
    auto guard = docs.lock();
    return (*guard)->project;
}

std::size_t undo_steps(Docs& docs) {
    auto guard = docs.lock();
    return (*guard)->undo_stack.size();
}

}  // namespace ortle::desktop::testing
