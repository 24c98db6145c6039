#pragma once
// The AI DI commands over an App whose HOME and XDG folders lie in a temporary folder, with the
// given credential store (the Secret Service when none) and a sleeper that records the busy
// pauses instead of waiting them, and the dispatcher on a small task pool.
//
//   MemoryCredentials store;
//   AidiRig rig(&store);
//   rig.call("aidi_set_server", R"({"url":"http://127.0.0.1:8650","token":"t"})");

#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.hpp"
#include "dispatch/call.hpp"
#include "dispatch/commands.hpp"
#include "dispatch/dispatcher.hpp"
#include "dispatch/task_pool.hpp"
#include "recording_emitter.hpp"
#include "temp_folder.hpp"

namespace ortle::desktop {
class CredentialStore;
}

namespace ortle::desktop::testing {

struct AidiRig {
    explicit AidiRig(CredentialStore* store = nullptr);
    ~AidiRig();

    base::testing::TempFolder temp{"aidi"};
    std::filesystem::path server_file;  // aidi-server.json in the application data folder
    RecordingEmitter events;
    TaskPool pool{2, 2, "test"};
    App app;
    CommandSet commands{app};
    Dispatcher dispatcher{commands, pool};

    // The call's outcome; the arguments are JSON text.
    Outcome call(std::string_view name, std::string_view args = "{}");
    // Writes aidi-server.json as a user would by hand.
    void write_file(const std::string& text);
    // The file's bytes, none when it is missing.
    std::optional<std::string> file() const;
    std::vector<std::chrono::milliseconds> pauses() const;

private:
    mutable std::mutex mutex_;
    std::vector<std::chrono::milliseconds> pauses_;
};

}  // namespace ortle::desktop::testing
