/*
 * Builds the world in which tests call the AI DI commands. The constructor points the platform's
 * folders into a temporary folder and hands over the store and a recording sleeper. After that,
 * call() sends a command through the dispatcher and waits for its outcome, while write_file() and
 * file() reach the server file directly, past the commands.
 */
#include "aidi_rig.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "commands/aidi/aidi_commands.hpp"
#include "ortle/json/read/text_reader.hpp"

namespace ortle::desktop::testing {

namespace {

AppPlatform platform_in(const std::filesystem::path& temp) {
    AppPlatform platform;
    platform.environment = Environment::of({{"HOME", (temp / "home").string()},
                                            {"XDG_DATA_HOME", (temp / "data").string()},
                                            {"XDG_STATE_HOME", (temp / "state").string()}});
    return platform;
}

}  // namespace

AidiRig::AidiRig(CredentialStore* store)
    : server_file(temp.path / "data" / "com.nadrel.tunvale" / "aidi-server.json"), app(events, platform_in(temp.path)) {
    AidiParts parts;
    parts.store = store;
    parts.sleep = [this](std::chrono::milliseconds pause) {
        std::lock_guard lock(mutex_);
        pauses_.push_back(pause);
    };
    register_aidi_commands(app, commands, std::move(parts));
}

// The recording sleeper captures this, and mutex_ and pauses_, declared last, are the first
// members destroyed, so the pool has to stop before any member goes.
AidiRig::~AidiRig() { pool.shut_down(); }

Outcome AidiRig::call(std::string_view name, std::string_view args) {
    auto payload = json::parse_text(args);
    EXPECT_TRUE(payload) << args;
    return call_and_wait(dispatcher, name, std::move(*payload));
}

void AidiRig::write_file(const std::string& text) {
    std::filesystem::create_directories(server_file.parent_path());
    std::ofstream(server_file, std::ios::binary) << text;
}

// An empty file gives an empty string and a missing one gives nullopt, so a test can tell the two
// apart.
std::optional<std::string> AidiRig::file() const {
    std::ifstream in(server_file, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<std::chrono::milliseconds> AidiRig::pauses() const {
    std::lock_guard lock(mutex_);
    return pauses_;
}

}  // namespace ortle::desktop::testing
