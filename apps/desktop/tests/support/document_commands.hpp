#pragma once
// The document's commands over a DocumentFixture, as the program registers them (document,
// history, edit and mixer commands), behind a real dispatcher and task pool: call() dispatches like
// the shell and waits for the answer, while the fixture's recording audio side and emitter see
// what the bodies did.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "dispatch/call.hpp"
#include "dispatch/commands.hpp"
#include "dispatch/dispatcher.hpp"
#include "dispatch/task_pool.hpp"
#include "document_fixture.hpp"
#include "ortle/core/song/song.hpp"
#include "ortle/project/root/project.hpp"

namespace ortle::desktop::testing {

// What the front end and the history see of the open document: undo and redo steps, the change
// id, the joinable mark and the stamp.
struct Counts {
    std::size_t undo, redo;
    std::uint64_t change;
    bool joinable;
    std::string stamp;
};
Counts counts(DocumentFixture& f);

// The `document-changed` events sent so far.
std::size_t changed_events(DocumentFixture& f);
// The songs sent to the audio side so far.
std::size_t song_pushes(DocumentFixture& f);

class DocumentCommands {
public:
    explicit DocumentCommands(DocumentFixture& fixture);
    ~DocumentCommands();
    DocumentCommands(const DocumentCommands&) = delete;
    DocumentCommands& operator=(const DocumentCommands&) = delete;

    // Calls `name` with the JSON text `args` (a text that does not parse fails the test).
    Outcome call(std::string_view name, std::string_view args_json = "{}");

private:
    CommandSet commands_;
    TaskPool pool_;
    Dispatcher dispatcher_;
};

// For rigs with a dispatcher of their own: calls `name` with the JSON text `args` and waits (a
// text that does not parse fails the test).
Outcome call_with_text(Dispatcher& dispatcher, std::string_view name, std::string_view args);
// The reply's text, or the refusal's sentence.
std::string reply_or_refusal(const Outcome& out);
// Installs small_song with `project` on `docs` as a new document without a file.
void open_small_song(Docs& docs, project::Project project);
// The open document's project, and how many steps it can undo.
project::Project document_project(Docs& docs);
std::size_t undo_steps(Docs& docs);

using ortle::document::testing::small_project;
using ortle::document::testing::small_song;

}  // namespace ortle::desktop::testing
