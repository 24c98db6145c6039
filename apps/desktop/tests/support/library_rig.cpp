/*
 * Sets up the library commands over an App in a temporary folder. The paths a test needs are
 * worked out before the App is built, the TabArea state is put in place before registration, and
 * calls then run through the dispatcher and are waited for.
 */
#include "library_rig.hpp"

#include <gtest/gtest.h>

#include "commands/library/library_commands.hpp"
#include "ortle/json/read/text_reader.hpp"
#include "ortle/json/record/io.hpp"
#include "scratch_platform.hpp"

namespace ortle::desktop::testing {

LibraryRig::LibraryRig()
    : home(temp.path / "home"),
      library_json(temp.path / "data" / "com.nadrel.tunvale" / "library.json"),
      documents(temp.path / "home" / "Documents"),
      collection(temp.path / "resources" / "tabarea"),
      app(events, scratch_platform(temp.path)) {
    // The lambda holds its own copy of the path, so it does not depend on the rig's member.
    app.states().manage<TabArea>([folder = collection] { return std::vector<std::filesystem::path>{folder}; });
    register_library_commands(app, commands);  // keeps the state made above
}

// Shut down while the App and dispatcher, which are destroyed before the pool, still exist.
LibraryRig::~LibraryRig() { pool.shut_down(); }

Outcome LibraryRig::call(std::string_view name, std::string_view args) {
    auto payload = json::parse_text(args);
    EXPECT_TRUE(payload) << args;
    return call_and_wait(dispatcher, name, std::move(*payload));
}

// Adds the quotes and escapes, so the result can be pasted into argument text as a value.
std::string json_string(std::string_view text) { return json::write_compact(std::string(text)); }

}  // namespace ortle::desktop::testing
