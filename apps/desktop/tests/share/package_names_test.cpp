/*
 * Checks which file names may travel in a package and how a song title becomes a folder name.
 */
#include "share/package_names.hpp"

#include <gtest/gtest.h>

namespace ortle::desktop::package_names_test {
namespace {

// Only the name's form counts: "CON" and "x?*<>|.wav" pass, while a leading dot, a slash, a
// backslash or a colon does not.
TEST(PackageNames, SafeFileNames) {
    for (const char* name : {"take 1.wav", "Café.wav", "CON", "a..b", "x?*<>|.wav"}) EXPECT_TRUE(is_safe_file_name(name)) << name;
    for (const char* name : {"", ".x", "..", "a/b", "a\\b", "c:d"}) EXPECT_FALSE(is_safe_file_name(name)) << name;
}

TEST(PackageNames, FolderNames) {
    const struct {
        const char* title;
        const char* folder;
    } cases[] = {
        {"", "Song"},
        {"   ", "Song"},
        {" ?? ? ", "__ _"},
        {"AC/DC: Back?", "AC_DC_ Back_"},
        {"Café 42 -_()'!&,", "Café 42 -_()'!&,"},
        {"Ⅻ ½ 漢字", "Ⅻ ½ 漢字"},
        {"a\tb", "a_b"},
    };
    for (const auto& c : cases) EXPECT_EQ(package_folder_name(c.title), c.folder) << c.title;
    const std::string long_title(100, 'x');
    EXPECT_EQ(package_folder_name(long_title), std::string(80, 'x'));
    // The limit counts characters, not bytes: 79 x and one é make 80 characters in 81 bytes.
    EXPECT_EQ(package_folder_name(std::string(79, 'x') + "éé"), std::string(79, 'x') + "é");
}

}  // namespace
}  // namespace ortle::desktop::package_names_test
