// The history commands of the program: undo and redo registered on the open document.
#include <gtest/gtest.h>

#include "app/document_names.hpp"
#include "ortle/core/edit/session.hpp"
#include "ortle/document/history.hpp"
#include "ortle/document/install.hpp"
#include "ortle/document/status.hpp"
#include "song_builder.hpp"
#include "test_program.hpp"

using namespace ortle;
using namespace ortle::desktop;
using namespace ortle::desktop::testing;

TEST(HistoryCommands, UndoAndRedoAreRegistered) {
    TestProgram program;
    for (const char* name : {"undo", "redo"}) {
        const Outcome out = program.call(name);
        EXPECT_FALSE(out.ok) << name;
        // The refusal is itself a JSON string, so the quotes belong to the expected text.
        EXPECT_EQ(out.json, "\"No song is open.\"") << name;
    }
    // This is the state the program's own commands work on, so a document installed here is the
    // one the next call finds.
    Docs* docs = program.program().app().states().find<Docs>();
    ASSERT_NE(docs, nullptr);
    install_document(*docs,
                     new_document_state(core::edit_session_from_song(core::testing::guitar_song()), {}, {}, {}), {});
    const Outcome out = program.call("undo");
    ASSERT_TRUE(out.ok) << out.json;
    // Undo answers with the whole serialized view, which must equal the view of the document as it
    // stands after the call.
    EXPECT_EQ(out.json, serialize_view_result(current_view(*docs).value()));
}
