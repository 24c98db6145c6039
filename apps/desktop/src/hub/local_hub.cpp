// The local Hub server: `node src/server.js` in the Hub folder with PORT set, started when the
// Hub address points to this computer and nothing answers there, and ended with the program.

#include <sys/wait.h>

#include <chrono>
#include <cerrno>
#include <system_error>

#include "ortle/base/safe_file.hpp"

#include "hub/hub_state.hpp"
#include "ortle/hub/address.hpp"
#include "ortle/hub/capabilities.hpp"
#include "ortle/plughost/client/host_link.hpp"

namespace ortle::desktop {

namespace {

constexpr std::int64_t second_ns = 1'000'000'000;
constexpr std::int64_t start_limit_seconds = 5;
constexpr std::int64_t note_lifetime_seconds = 60;
// A tenth of a second between polls, so the 5 s limit allows about 50 of them at most.
constexpr std::int64_t poll_ns = 100'000'000;

bool holds_server(const std::filesystem::path& folder) {
    std::error_code ec;
    // With an error_code the test gives false for a folder that is missing or cannot be read,
    // where the other overload could throw.
    return std::filesystem::is_regular_file(folder / "src" / "server.js", ec);
}

std::optional<std::filesystem::path> hub_folder(const App& app, const Hub& hub) {
    // A folder named in the environment that lacks src/server.js is passed over, and the
    // development folder is tried next.
    if (auto named = app.environment().get("ORTLE_HUB_DIR"); named && holds_server(*named)) return *named;
    if (const auto& built_in = hub.parts().development_folder; built_in && holds_server(*built_in)) return built_in;
    return std::nullopt;
}

// Stores the note with its time, so that calls in the next minute return it without another start.
// It takes hub.lock itself, so it must be called without that lock.
LocalHub failed(Hub& hub, std::shared_ptr<hub::HubClient> client, std::string note) {
    std::lock_guard lock(hub.lock);
    hub.failure = note;
    hub.failed_at_ns = hub.parts().clock->now_ns();
    return {std::move(client), std::move(note)};
}

}  // namespace

std::string node_missing_note(std::string_view error_text) {
    return "The local Hub needs Node.js 22 or newer (" + std::string(error_text) + ").";
}

std::string stopped_at_start_note(int wait_status) {
    return "The local Hub stopped as it started (" + plughost::exit_status_text(wait_status) + ").";
}

// Works from the cheaper checks towards the launch: an address elsewhere, a running child, a
// recent failure, a server that already answers and a missing folder each return before anything
// is started. The client is handed back in every case, and the note is set only for a failed
// start.
LocalHub ensure_local_hub(const App& app, Hub& hub) {
    auto client = hub_client(app, hub);
    const auto port = hub::local_hub_port(client->base_address());
    if (!port) return {std::move(client), std::nullopt};

    // Held to the end of the call, so a second caller waits for the first start and then finds its
    // child or its note, and does not launch another server for the same port.
    std::lock_guard start(hub.start_lock);
    base::Clock& clock = *hub.parts().clock;
    {
        std::lock_guard lock(hub.lock);
        if (hub.child) {
            auto ended = hub.child->try_wait();
            // The outer value says that the query worked, the inner one that the child has ended.
            // A failed query is handled like an ended child and goes on to the reset.
            if (ended && !*ended) return {std::move(client), std::nullopt};
            hub.child.reset();  // ended (killed from outside, say): forgotten, and started again
        }
        // The division drops the fraction: at 59.9 s the quotient is 59 and the note still holds,
        // at 60 s a new start is tried.
        if (hub.failure && (clock.now_ns() - hub.failed_at_ns) / second_ns < note_lifetime_seconds)
            return {std::move(client), hub.failure};
    }

    // Whatever answers there already is taken for the Hub: it is this user's own computer.
    if (hub::health_request(*client)) return {std::move(client), std::nullopt};

    const auto folder = hub_folder(app, hub);
    // Having nothing to start is not recorded as a failure, so the next call looks for a folder
    // again.
    if (!folder) return {std::move(client), std::nullopt};

    const auto node = find_program("node", app.environment().get("PATH").value_or(""));
    if (!node) return failed(hub, std::move(client), node_missing_note(base::os_error_text(ENOENT)));
    ChildSpec spec;
    spec.program = *node;
    spec.arguments = {"src/server.js"};
    spec.working_folder = folder->string();
    // The port comes from the client's own address, so the polls below ask where the child was
    // told to listen.
    spec.environment = environment_with("PORT", std::to_string(*port));
    auto started = start_child(spec);
    if (!started) return failed(hub, std::move(client), node_missing_note(started.error()));
    std::unique_ptr<ChildProcess> child = std::move(*started);
    const std::int64_t started_at = clock.now_ns();

    for (;;) {
        if ((clock.now_ns() - started_at) / second_ns >= start_limit_seconds) {
            // The child is not in hub yet and stop_hub_child cannot reach it, so it has to be
            // ended here.
            child->terminate_and_reap();
            return failed(hub, std::move(client), std::string(no_answer_note));
        }
        if (hub::health_request(*client)) {
            // Declared outside the inner scope so that a replaced child is destroyed only after
            // hub.lock is released.
            std::unique_ptr<ChildProcess> replaced;
            {
                std::lock_guard lock(hub.lock);
                replaced = std::move(hub.child);
                hub.child = std::move(child);
            }
            return {std::move(client), std::nullopt};
        }
        // A child that has ended stops the wait at once, with its wait status in the note. If the
        // query itself fails, polling goes on until the time limit.
        if (auto ended = child->try_wait(); ended && *ended)
            return failed(hub, std::move(client), stopped_at_start_note(**ended));
        clock.sleep_until(clock.now_ns() + poll_ns);
    }
}

void stop_hub_child(Hub& hub) {
    std::lock_guard lock(hub.lock);
    // Moving the pointer out leaves hub.child null, so a repeated call, such as the one from the
    // destructor, does nothing.
    std::unique_ptr<ChildProcess> child = std::move(hub.child);
    if (child) child->terminate_and_reap();
}

}  // namespace ortle::desktop
