/*
 * Tests the lookup of the helper "ortle-plughost" in the folder of a given program path and in
 * that of the running program, including the message that names the expected path when it is
 * missing.
 */
#include "plugins/plugin_host.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "file_bytes.hpp"
#include "temp_folder.hpp"

namespace ortle::desktop::plugin_host_test {
namespace {

namespace fs = std::filesystem;

TEST(PluginHost, FoundOnlyAsARegularFileBesideTheProgram) {
    base::testing::TempFolder temp("plugin_host");
    const fs::path with = temp.path / "with";
    const fs::path without = temp.path / "without";
    const fs::path as_folder = temp.path / "folder";
    const fs::path as_link = temp.path / "link";
    // Four neighbours to tell apart: a regular file, nothing at all, a folder with the helper's
    // name, and a link to the regular file. The link is followed and accepted, the folder is
    // refused.
    for (const auto& f : {with, without, as_folder, as_link}) fs::create_directories(f);
    const std::string text = "#!/bin/sh\n";
    ASSERT_TRUE(base::testing::write_file_bytes(with / "ortle-plughost",
                                                std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())));
    fs::create_directories(as_folder / "ortle-plughost");
    fs::create_symlink(with / "ortle-plughost", as_link / "ortle-plughost");

    // No "ortle-desktop" is ever created: the lookup works from the folder part of the path.
    const auto found = plugin_host_beside(with / "ortle-desktop");
    ASSERT_TRUE(found.has_value()) << found.error();
    EXPECT_EQ(*found, with / "ortle-plughost");
    EXPECT_TRUE(plugin_host_beside(as_link / "ortle-desktop").has_value());
    for (const auto& folder : {without, as_folder}) {
        const auto missing = plugin_host_beside(folder / "ortle-desktop");
        ASSERT_FALSE(missing.has_value());
        EXPECT_EQ(missing.error(), "The plugin helper is missing (" + (folder / "ortle-plughost").string() + ").");
    }
    EXPECT_FALSE(plugin_host_for().has_value());
}

TEST(PluginHost, TheRunningProgramsFolderIsLookedIn) {
    const auto host = plugin_host_path();
    const fs::path beside = fs::read_symlink("/proc/self/exe").parent_path() / "ortle-plughost";
    // Both outcomes are accepted, because the helper may or may not stand beside the test program;
    // either way the path must be the expected one.
    if (host) EXPECT_EQ(*host, beside);
    else EXPECT_EQ(host.error(), "The plugin helper is missing (" + beside.string() + ").");
}

}  // namespace
}  // namespace ortle::desktop::plugin_host_test
