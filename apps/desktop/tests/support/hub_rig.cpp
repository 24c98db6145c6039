/*
 * Sets up the Hub commands for a test and carries its calls. The constructor builds an App from a
 * platform made of environment variables, then registers the commands with the Hub parts the test
 * passed in. A call parses its JSON text, goes through the dispatcher and blocks until there is an
 * outcome.
 */
#include "hub_rig.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "commands/hub/hub_commands.hpp"
#include "hub/hub_settings.hpp"
#include "ortle/json/read/text_reader.hpp"

namespace ortle::desktop::testing {

namespace {

// try_emplace leaves a variable the test has set as it is, so only missing folders fall back to
// the temporary ones.
AppPlatform platform_in(const std::filesystem::path& temp, std::map<std::string, std::string, std::less<>> variables) {
    variables.try_emplace("HOME", (temp / "home").string());
    variables.try_emplace("XDG_DATA_HOME", (temp / "data").string());
    variables.try_emplace("XDG_STATE_HOME", (temp / "state").string());
    AppPlatform platform;
    platform.environment = Environment::of(std::move(variables));
    return platform;
}

}  // namespace

HubParts HubRig::no_extras() {
    HubParts parts;
    parts.store = std::make_shared<hub::testing::MemorySessionStore>();
    parts.development_folder.reset();
    return parts;
}

HubRig::HubRig(std::map<std::string, std::string, std::less<>> variables, HubParts parts)
    : hub_json(temp.path / "data" / "com.nadrel.tunvale" / "hub.json"),
      app(events, platform_in(temp.path, std::move(variables))) {
    register_hub_commands(app, commands, std::move(parts));
}

// The App, commands and dispatcher are declared after the pool and so destroyed before it; the
// pool is shut down while they still exist.
HubRig::~HubRig() { pool.shut_down(); }

void HubRig::use_address(const std::string& url) {
    // An ofstream makes no folders, so the parent has to exist first.
    std::filesystem::create_directories(hub_json.parent_path());
    std::ofstream(hub_json) << hub_file_text(url);
}

Outcome HubRig::call(std::string_view name, std::string_view args) {
    auto payload = json::parse_text(args);
    EXPECT_TRUE(payload) << args;
    return call_and_wait(dispatcher, name, std::move(*payload));
}

}  // namespace ortle::desktop::testing
