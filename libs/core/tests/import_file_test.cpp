// The fallback title of an imported file and the reader each import format chooses by content.

#include "ortle/core/import/import_file.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ortle::core {
namespace {

TEST(ImportFile, FallbackTitleFromThePath) {
    struct Case {
        std::string path, title;
    };
    const Case cases[] = {
        {"/music/Song.mid", "Song"},
        {"/music/.mid", ".mid"},            // a leading dot is no extension
        {"/music/a.b.musicxml", "a.b"},
        {"/music/noext", "noext"},
        {"relative/Take 2.gp5", "Take 2"},
        {"/music/folder/", "folder"},
        {"/music/folder/.", "folder"},
        {"Song.mid", "Song"},
        {"/", ""},
        {"", ""},
        {"/music/..", ""},
        {"/music/caf\xE9.mid", "caf\xEF\xBF\xBD"},  // not UTF-8: U+FFFD
        {"C:\\music\\Song.mid", "C:\\music\\Song"},   // a backslash is part of a name here
    };
    for (const Case& c : cases) EXPECT_EQ(import_fallback_title(c.path), c.title) << c.path;
}

TEST(ImportFile, GuitarProReaderByFirstBytes) {
    struct Case {
        std::vector<std::uint8_t> bytes;
        std::string error_start;
    };
    const Case cases[] = {
        {{'P', 'K'}, "Could not open the .gp file: "},
        {{'B', 'C', 'F', 'Z'}, ""},
        {{'x'}, ""},
        {{}, ""},
    };
    for (const Case& c : cases) {
        const auto read = import_file_bytes(ImportFormat::GuitarPro, c.bytes);
        ASSERT_FALSE(read);
        if (!c.error_start.empty()) EXPECT_EQ(read.error().rfind(c.error_start, 0), 0u) << read.error();
        else EXPECT_EQ(read.error().find(".gp file"), std::string::npos) << read.error();
    }
}

}  // namespace
}  // namespace ortle::core
