// The Hub address: hub_set_url's checks and file, reading hub.json, and what changing the address
// does to the old sign-in.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "hub/hub_settings.hpp"
#include "hub_rig.hpp"
#include "ortle/hub/address.hpp"
#include "ortle/json/write/writer.hpp"

namespace ortle::desktop::hub_settings_test {
namespace {

using testing::HubRig;

// Checks how a Hub address is accepted, stored in hub.json, read back and given to the client. The
// two ways in treat a bad address differently: hub_set_url refuses it with an error and leaves the
// file alone, while reading the file falls back to the built-in default. Changing the address also
// drops the sign-in kept for the old origin. read_all returns the exact bytes, and an empty string
// for a file it can't open, so a file's absence is checked with exists() instead.
std::string read_all(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One refusal serves every bad address. Its status is null because no HTTP answer lies behind it.
const std::string address_refused =
    R"({"kind":"invalid","status":null,"code":"invalid_request","message":"A Hub address starts with https:// (http:// only for this computer)."})";

TEST(HubSetUrl, KeepsTheTrimmedAddressOrRefusesIt) {
    const std::string fallback(default_hub_address());
    // stored and reply differ only when the address trims to nothing: the file then keeps an empty
    // string and the reply names the default. A refused row uses neither.
    struct Case {
        std::string url;
        bool ok;
        std::string stored;  // hub.json's url
        std::string reply;   // the base address in use
    };
    // Outer blanks go first, Unicode ones included, then the slashes at the end, so "  //  "
    // becomes "//" and then empty. Plain http needs the whole host to be local, which
    // localhost.example.org is not, and the scheme has to be in lower case.
    const Case cases[] = {
        {"  https://hub.example.org/v1//  ", true, "https://hub.example.org/v1", "https://hub.example.org/v1"},
        {"\u00a0https://hub.example.org/v1\u2003", true, "https://hub.example.org/v1", "https://hub.example.org/v1"},
        {"", true, "", fallback},
        {"  //  ", true, "", fallback},
        {"http://localhost:8787/v1", true, "http://localhost:8787/v1", "http://localhost:8787/v1"},
        {"http://127.0.0.1", true, "http://127.0.0.1", "http://127.0.0.1"},
        {"http://[::1]:9000/v1", true, "http://[::1]:9000/v1", "http://[::1]:9000/v1"},
        {"http://hub.example.org/v1", false, "", ""},
        {"http://localhost.example.org/v1", false, "", ""},
        {"HTTPS://hub.example.org/v1", false, "", ""},
        {"ftp://hub.example.org", false, "", ""},
        {"hub.example.org", false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        // A new rig for each row, so no hub.json from an earlier row can hide a missing write or
        // upset the check that none exists.
        HubRig rig;
        const auto outcome = rig.call("hub_set_url", json::write_compact(json::Value(json::Object{{"url", c.url}})));
        if (!c.ok) {
            EXPECT_EQ(outcome, (Outcome{false, address_refused}));
            EXPECT_FALSE(std::filesystem::exists(rig.hub_json));
            continue;
        }
        EXPECT_EQ(outcome, (Outcome{true, json::write_compact(json::Value(c.reply))}));
        // The layout is part of the check: two spaces of indent and no newline at the end.
        EXPECT_EQ(read_all(rig.hub_json), "{\n  \"url\": " + json::write_compact(json::Value(c.stored)) + "\n}");
    }
}

TEST(HubSetUrl, FailedWriteLeavesTheFileAndTheClient) {
    HubRig rig;
    rig.use_address("https://old.example.org/v1");
    const std::string before = read_all(rig.hub_json);
    const auto old_client = hub_client(rig.app, rig.hub());
    // The safe writer's temporary name is taken by a folder, so the write fails before the rename.
    std::filesystem::create_directories(rig.hub_json.string() + ".saving/inside");
    const auto outcome = rig.call("hub_set_url", R"({"url":"https://new.example.org/v1"})");
    EXPECT_FALSE(outcome.ok);
    EXPECT_NE(outcome.json.find(R"("code":"invalid_request")"), std::string::npos) << outcome.json;
    // File and client have to stay together. If only one of them changed, the app would use one
    // address now and another after a restart.
    EXPECT_EQ(read_all(rig.hub_json), before);
    // Compares the clients themselves, so a new one built for the old address would fail too.
    EXPECT_EQ(hub_client(rig.app, rig.hub()), old_client);
}

TEST(HubSetUrl, WithoutAppDataFolder) {
    testing::RecordingEmitter events;
    // Built by hand, without a data folder. The address passed below is a good one, so the folder
    // is the only reason left to fail.
    App app(events, AppPlatform{{}, Environment::of({}), nullptr});
    Hub hub(HubRig::no_extras());
    const auto result = set_hub_address(app, hub, "https://hub.example.org");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "No app data folder.");
    EXPECT_EQ(result.error().code, "invalid_request");
}

TEST(HubSetUrl, ForgetsTheOldOriginsSignIn) {
    auto store = std::make_shared<hub::testing::MemorySessionStore>();
    auto parts = HubRig::no_extras();
    parts.store = store;
    HubRig rig({}, parts);
    rig.use_address("https://old.example.org/v1");
    // Saved under the origin, not the full address. The second entry is there to show that other
    // origins keep their sign-in.
    store->save(hub::hub_origin("https://old.example.org/v1"), "r-old");
    store->save(hub::hub_origin("https://other.example.org"), "r-other");
    ASSERT_EQ(hub_client(rig.app, rig.hub())->base_address(), "https://old.example.org/v1");
    ASSERT_TRUE(rig.call("hub_set_url", R"({"url":"https://new.example.org/v1"})").ok);
    EXPECT_FALSE(store->token("https://old.example.org"));
    EXPECT_EQ(store->token("https://other.example.org"), "r-other");
    EXPECT_EQ(hub_client(rig.app, rig.hub())->base_address(), "https://new.example.org/v1");
}

TEST(HubFile, ChoosesTheAddress) {
    const std::string fallback(default_hub_address());
    // nullopt stands for no file. Unknown members such as theme are ignored, but the text has to
    // be one complete JSON object: a stray x after it or a string cut short gives the default,
    // even where an address could be made out.
    const std::pair<std::optional<std::string>, std::string> cases[] = {
        {std::nullopt, fallback},
        {R"({"url":"https://a.example/v1","theme":"dark"})", "https://a.example/v1"},
        {"{\n  \"url\": \"http://localhost:8787/v1\"\n}\n", "http://localhost:8787/v1"},
        {R"({"url":""})", fallback},
        {R"({})", fallback},
        {R"({"url":7})", fallback},
        {R"(["https://a.example"])", fallback},
        {R"({"url":"https://a.example"} x)", fallback},
        {R"({"url":"https://a.exa)", fallback},
        // A planted plain-http address to another host would carry the password in clear.
        {R"({"url":"http://evil.example/v1"})", fallback},
    };
    for (const auto& [text, address] : cases) {
        SCOPED_TRACE(text.value_or("(none)"));
        EXPECT_EQ(address_from_hub_file(text), address);
    }
    EXPECT_TRUE(fallback.starts_with("https://"));
    // Names under .invalid are reserved and never resolve, so a Hub left at the default reaches no
    // real host.
    EXPECT_NE(fallback.find(".invalid/"), std::string::npos);
}

TEST(HubFile, IsReadWhenTheClientIsBuilt) {
    HubRig rig;
    rig.use_address("https://hand.example.org/api/v1");
    // The path is kept whole, with its extra api part.
    EXPECT_EQ(hub_client(rig.app, rig.hub())->base_address(), "https://hand.example.org/api/v1");
}

}  // namespace
}  // namespace ortle::desktop::hub_settings_test
