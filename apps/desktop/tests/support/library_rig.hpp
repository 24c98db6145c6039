#pragma once
// The song library and TabArea commands over an App whose HOME and XDG folders lie in a
// temporary folder (no PATH, so Documents is "<home>/Documents"), with the TabArea collection
// looked for only in `collection`, and the dispatcher on a small task pool.
//
//   LibraryRig rig;
//   rig.call("library_add_folder", R"({"path":"/m/Songs"})");

#include <filesystem>
#include <string>
#include <string_view>

#include "app/app.hpp"
#include "dispatch/call.hpp"
#include "dispatch/commands.hpp"
#include "dispatch/dispatcher.hpp"
#include "dispatch/task_pool.hpp"
#include "recording_emitter.hpp"
#include "temp_folder.hpp"

namespace ortle::desktop::testing {

struct LibraryRig {
    LibraryRig();
    ~LibraryRig();

    base::testing::TempFolder temp{"library"};
    std::filesystem::path home;
    std::filesystem::path library_json;  // in the application data folder
    std::filesystem::path documents;
    std::filesystem::path collection;    // where the TabArea collection is looked for
    RecordingEmitter events;
    TaskPool pool{4, 2, "test"};
    App app;
    CommandSet commands{app};
    Dispatcher dispatcher{commands, pool};

    // The call's outcome; the arguments are JSON text.
    Outcome call(std::string_view name, std::string_view args = "{}");
};

// The JSON text of a string (a path as a command argument).
std::string json_string(std::string_view text);

}  // namespace ortle::desktop::testing
