#pragma once
// A fake `xdg-open` for the tests of commands that open the browser: a script that writes its
// arguments, one per line, to a record file, and a bounded wait for that file.

#include <filesystem>
#include <string>

namespace ortle::desktop::testing {

// Writes the script `xdg-open` into `folder` (created) and answers the folder, to be put on PATH.
std::filesystem::path fake_opener(const std::filesystem::path& folder, const std::filesystem::path& record);

// What the record file holds once it exists; empty when it does not appear within 5 seconds.
std::string wait_for_file(const std::filesystem::path& path);

}  // namespace ortle::desktop::testing
