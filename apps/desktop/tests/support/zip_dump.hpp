#pragma once
// A zip as python3's zipfile reads it, for tests of the zips the program writes: every entry in
// archive order with its method, date, attributes and content. python3 is part of the build
// machine (scripts/packages.txt), so a missing one fails the test rather than skipping it.
//
//   auto entries = testing::dump_zip(path);
//   EXPECT_EQ(entries.at(0).name, "about.txt");

#include <filesystem>
#include <string>
#include <vector>

namespace ortle::desktop::testing {

struct ZipDumpEntry {
    std::string name;
    int method = -1;             // 8: deflated
    std::string date;            // "1980-01-01 00:00:00"
    unsigned long external = 0;  // external attributes
    int system = -1;             // 0: MS-DOS
    std::string content;
};

// The entries, or an empty list after a failed assertion (python3 missing or the zip unreadable).
std::vector<ZipDumpEntry> dump_zip(const std::filesystem::path& zip);

// Names only, in archive order.
std::vector<std::string> zip_names(const std::vector<ZipDumpEntry>& entries);

// The content of the entry of that name; a failed assertion when there is none.
std::string zip_entry(const std::vector<ZipDumpEntry>& entries, const std::string& name);

}  // namespace ortle::desktop::testing
