#pragma once
// The Hub commands over an App whose HOME and XDG folders lie in a temporary folder, with a Hub
// state built from the given parts (a session store in memory and no development folder unless
// a test says otherwise), and the dispatcher on a small task pool.
//
//   HubRig rig;
//   rig.use_address(server.url("/v1"));
//   rig.call("hub_forums", R"({"offset":0,"limit":12})");

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "app/app.hpp"
#include "dispatch/call.hpp"
#include "dispatch/commands.hpp"
#include "dispatch/dispatcher.hpp"
#include "dispatch/task_pool.hpp"
#include "hub/hub_state.hpp"
#include "hub_fakes.hpp"
#include "recording_emitter.hpp"
#include "temp_folder.hpp"

namespace ortle::desktop::testing {

struct HubRig {
    // `variables` join HOME and the XDG folders of the temporary folder (PATH, ORTLE_HUB_DIR …).
    explicit HubRig(std::map<std::string, std::string, std::less<>> variables = {}, HubParts parts = no_extras());
    ~HubRig();

    // Parts with a memory session store (`memory`) and no development folder.
    static HubParts no_extras();

    base::testing::TempFolder temp{"hub"};
    std::filesystem::path hub_json;  // in the application data folder
    RecordingEmitter events;
    TaskPool pool{4, 2, "test"};
    App app;
    CommandSet commands{app};
    Dispatcher dispatcher{commands, pool};

    Hub& hub() { return *app.states().find<Hub>(); }
    // Writes hub.json with this address, as a user would by hand.
    void use_address(const std::string& url);
    // The call's outcome; the arguments are JSON text.
    Outcome call(std::string_view name, std::string_view args = "{}");
};

}  // namespace ortle::desktop::testing
