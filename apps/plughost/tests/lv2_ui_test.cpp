// Opening an LV2 plug-in's interface: the refusals that come before any window is made.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "lv2_rig.hpp"
#include "temp_folder.hpp"

namespace ortle::plughost {
namespace {

namespace fs = std::filesystem;
using testing::installed_bundle;
using testing::load_or_throw;

// The worker probe under a bundle of ours whose interface has this binary and these needs.
fs::path probe_with_ui(const fs::path& folder, const std::string& binary, const std::string& needs) {
    fs::create_directories(folder);
    const fs::path probe = TUNVALE_TEST_LV2_WORKER;
    std::ofstream(folder / "manifest.ttl") << R"(
@prefix lv2: <http://lv2plug.in/ns/lv2core#> .
@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .
@prefix ui: <http://lv2plug.in/ns/extensions/ui#> .
<urn:tunvale:test:worker> a lv2:Plugin ; lv2:binary <file://)" << (probe / "worker_plugin.so").string()
                                          << R"(> ; rdfs:seeAlso <file://)" << (probe / "worker_plugin.ttl").string()
                                          << R"(> ; ui:ui <urn:made:ui> .
<urn:made:ui> a ui:X11UI ; ui:binary <)" << binary << "> " << needs << " .\n";
    return folder;
}

TEST(Lv2Ui, RefusalsBeforeAWindow) {
    base::testing::TempFolder temp("lv2ui");
    const fs::path probe = TUNVALE_TEST_LV2_WORKER;
    const fs::path text = temp.path / "text.so";
    std::ofstream(text) << "not a library";
    const fs::path libm = temp.path / "libm-link.so";  // a library without the export
    fs::create_symlink("/lib/x86_64-linux-gnu/libm.so.6", libm);
    const struct {
        fs::path bundle;
        std::string error;  // the start of the sentence
    } cases[] = {
        {probe_with_ui(temp.path / "needs.lv2", (probe / "worker_ui.so").string(),
                       "; lv2:requiredFeature ui:parent , <urn:made:feature> , <urn:made:other>"),
         "Worker probe's window needs an LV2 feature Tunvale doesn't provide yet (urn:made:feature)."},
        {probe_with_ui(temp.path / "text.lv2", text.string(), ""), "Could not load " + text.string() + ": "},
        {probe_with_ui(temp.path / "libm.lv2", libm.string(), ""), libm.string() + " has no lv2ui_descriptor."},
        {probe_with_ui(temp.path / "other.lv2", (probe / "worker_ui.so").string(), "; a <urn:made:type>"), ""},
    };
    for (const auto& c : cases) {
        auto plugin = load_or_throw(c.bundle, std::nullopt);
        const auto opened = plugin->open_editor(0, "Probe", false);
        ASSERT_FALSE(opened) << c.bundle;
        if (c.error.empty()) {
            EXPECT_EQ(opened.error(), (probe / "worker_ui.so").string() + " doesn't contain urn:made:ui.");
        } else {
            EXPECT_EQ(opened.error().substr(0, c.error.size()), c.error);
        }
        EXPECT_FALSE(plugin->editor_open());
    }
    // The search stops after index 255: the interface at 255 is found (what follows depends on
    // whether a display is at hand), the one at 256 is not.
    for (const int index : {255, 256}) {
        const std::string uri = "urn:tunvale:test:worker#ui-" + std::to_string(index);
        const fs::path folder = temp.path / ("index-" + std::to_string(index) + ".lv2");
        probe_with_ui(folder, (probe / "worker_ui.so").string(), "");
        // The same bundle with the interface's own URI in place of the made-up one.
        std::ifstream read(folder / "manifest.ttl");
        std::string manifest((std::istreambuf_iterator<char>(read)), std::istreambuf_iterator<char>());
        for (std::size_t at; (at = manifest.find("urn:made:ui")) != std::string::npos;) manifest.replace(at, 11, uri);
        std::ofstream(folder / "manifest.ttl") << manifest;
        auto plugin = load_or_throw(folder, std::nullopt);
        const auto opened = plugin->open_editor(0, "Probe", false);
        const std::string missing = (probe / "worker_ui.so").string() + " doesn't contain " + uri + ".";
        if (index == 256) {
            ASSERT_FALSE(opened);
            EXPECT_EQ(opened.error(), missing);
        } else {
            EXPECT_TRUE(opened || opened.error() != missing) << opened.error();
            plugin->close_editor();
        }
    }
    if (const auto amp = installed_bundle("eg-amp.lv2")) {
        auto plugin = load_or_throw(*amp, std::nullopt);
        EXPECT_EQ(plugin->open_editor(0, "Amp", true).error(), "This plugin has no window.");
    }
}

}  // namespace
}  // namespace ortle::plughost
