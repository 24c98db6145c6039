#pragma once
// The managed state Hub: the one shared Hub client (built from hub.json or the default address),
// the local Hub server this program started, and the note of its last failed start. Two locks:
// the start lock, held for a whole local Hub start, is taken before the main lock, which guards
// the members for short reads and replacements only (never across a request, a start or a
// sleep), except that stopping the child holds it while the child is killed and reaped.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "app/app.hpp"
#include "app/process.hpp"
#include "ortle/base/clock.hpp"
#include "ortle/hub/client.hpp"
#include "ortle/hub/error.hpp"
#include "ortle/json/record/record.hpp"

namespace ortle::desktop {

// The development Hub folder this build was configured with, if any.
std::optional<std::filesystem::path> built_in_hub_folder();

// What a Hub state is built with; tests replace the clock, the session store and the client.
struct HubParts {
    // The monotonic clock of the start time-outs and of the note's age.
    base::Clock* clock = &base::real_clock();
    // The session store of every client; none: the system's credential store.
    std::shared_ptr<hub::SessionStore> store;
    // Builds a client for an address; empty: the HTTP transport.
    std::function<std::shared_ptr<hub::HubClient>(std::string base, std::shared_ptr<hub::SessionStore>)> new_client;
    // The Hub folder tried after ORTLE_HUB_DIR; only builds other than release have one.
    std::optional<std::filesystem::path> development_folder = built_in_hub_folder();
};

class Hub {
public:
    explicit Hub(HubParts parts = {});
    ~Hub();  // kills a child still held
    Hub(const Hub&) = delete;
    Hub& operator=(const Hub&) = delete;

    const HubParts& parts() const { return parts_; }
    const std::shared_ptr<hub::SessionStore>& store() const { return store_; }

    std::mutex start_lock;
    std::mutex lock;  // the main lock, for the members below
    std::unique_ptr<ChildProcess> child;
    std::int64_t failed_at_ns = 0;  // meaningful while `failure` holds a note
    std::optional<std::string> failure;
    std::shared_ptr<hub::HubClient> client;

private:
    HubParts parts_;
    std::shared_ptr<hub::SessionStore> store_;
};

// The reply of hub_status.
struct HubStatus {
    bool reachable = false;
    std::string url;
    std::optional<std::string> mode;
    std::optional<std::uint64_t> api_version;
    std::vector<std::string> capabilities;
    bool managed = false;
    bool signed_in = false;
    std::optional<std::string> message;
};

inline auto describe_json(json::Tag<HubStatus>) {
    return json::record<HubStatus>(
        "HubStatus", json::field("reachable", &HubStatus::reachable), json::field("url", &HubStatus::url),
        json::field("mode", &HubStatus::mode), json::field("apiVersion", &HubStatus::api_version),
        json::field("capabilities", &HubStatus::capabilities), json::field("managed", &HubStatus::managed),
        json::field("signedIn", &HubStatus::signed_in), json::field("message", &HubStatus::message));
}

// The path of hub.json, none without an application data folder.
std::optional<std::filesystem::path> hub_settings_path(const App& app);

// The shared client, built on first use from hub.json (or the default address).
std::shared_ptr<hub::HubClient> hub_client(const App& app, Hub& hub);

// hub_set_url: checks and writes the address, forgets the old client's sign-in, stops the local
// Hub, clears the note and gives the new client's base address.
hub::HubResult<std::string> set_hub_address(const App& app, Hub& hub, std::string_view url);

// hub_status; never fails (an unreachable Hub is reported inside).
HubStatus hub_status_report(const App& app, Hub& hub);

// The error with " (note)" after its message when it is an offline error and a note is present.
hub::HubError add_local_hub_note(hub::HubError error, const std::optional<std::string>& note);

// ---- the local Hub server (local_hub.cpp)

struct LocalHub {
    std::shared_ptr<hub::HubClient> client;
    std::optional<std::string> note;  // why a local Hub could not be started
};

// The shared client, with the local Hub started first when the address points to this computer
// and nothing answers there. Never fails; may block for up to about 13 s.
LocalHub ensure_local_hub(const App& app, Hub& hub);

// Kills and forgets the child held in Hub, if any.
void stop_hub_child(Hub& hub);

// The three notes.
std::string node_missing_note(std::string_view error_text);
std::string stopped_at_start_note(int wait_status);
inline constexpr std::string_view no_answer_note = "The local Hub didn't answer in time.";

}  // namespace ortle::desktop
