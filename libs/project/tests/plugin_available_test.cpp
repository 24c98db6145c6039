/*
 * Checks that a stored plug-in entry counts as available when a resolver callback accepts it, and
 * not merely because its file exists. The entry is JSON; its format, path and cid are turned into
 * a PluginRef, which the callback judges. The tests record what the callback was asked or swap in
 * callbacks with fixed answers.
 */
#include "ortle/project/effects/plugin_available.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "temp_folder.hpp"
#include "ortle/json/json.hpp"

namespace ortle::project {
namespace {

// Broken JSON marks the test as failed and yields a default value, so the remaining checks still
// run.
json::Value parse(std::string_view text) {
    auto v = json::parse_text(text);
    EXPECT_TRUE(v) << text;
    return v ? *v : json::Value();
}

TEST(PluginAvailable, OnlyWhatThePluginListResolves) {
    std::vector<PluginRef> asked;
    const PluginResolver list = [&](const PluginRef& ref) {
        asked.push_back(ref);
        return ref.format == "vst3" && ref.cid == "C1" && ref.path == "/usr/lib/vst3/Amp.vst3";
    };
    EXPECT_TRUE(plugin_available(list, parse(R"({"format": "vst3", "path": "/usr/lib/vst3/Amp.vst3", "cid": "C1",
                                                "name": "Amp", "vendor": "V", "state": "s"})")));
    ASSERT_EQ(asked.size(), 1u);
    // Name, vendor and state are not passed on; the designated initialisers leave any other
    // PluginRef member at its default.
    EXPECT_EQ(asked[0], (PluginRef{.format = "vst3", .path = "/usr/lib/vst3/Amp.vst3", .cid = "C1"}));

    // Missing or non-text members are empty texts, handed to the list as such.
    EXPECT_FALSE(plugin_available(list, parse(R"({"format": "vst3", "path": 5, "cid": "C1"})")));
    EXPECT_EQ(asked.back(), (PluginRef{.format = "vst3", .cid = "C1"}));
    // An entry that isn't an object still reaches the list, with every text empty.
    EXPECT_FALSE(plugin_available(list, parse("[1, 2]")));
    EXPECT_EQ(asked.back(), PluginRef{});
}

TEST(PluginAvailable, AFileAtThePathIsNotEnough) {
    base::testing::TempFolder dir("plugin_available");
    const std::filesystem::path file = dir.path / "Evil.so";
    std::ofstream(file) << "not a plug-in";
    json::Value entry = parse(R"({"format": "vst2", "cid": "0"})");
    // The path is known only at run time; inserting it as a value avoids escaping it inside the
    // JSON text.
    entry.as_object()->insert("path", json::Value(file.string()));

    EXPECT_FALSE(plugin_available(PluginResolver(), entry));  // no plug-in list: nothing is available
    EXPECT_FALSE(plugin_available([](const PluginRef&) { return false; }, entry));
    EXPECT_TRUE(plugin_available([&](const PluginRef& ref) { return ref.path == file.string(); }, entry));
}

}  // namespace
}  // namespace ortle::project
