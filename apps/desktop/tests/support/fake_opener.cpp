/*
 * Writes a shell script in place of the browser opener and polls for the record it leaves, so a
 * test can check the arguments passed.
 */
#include "fake_opener.hpp"

#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

namespace ortle::desktop::testing {

namespace fs = std::filesystem;

fs::path fake_opener(const fs::path& folder, const fs::path& record) {
    fs::create_directories(folder);
    const fs::path program = folder / "xdg-open";
    // The arguments go to a ".part" file that is then renamed, because wait_for_file reads as soon
    // as the record exists and could otherwise see half of it.
    std::ofstream(program) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << record.string()
                           << ".part'\nmv '" << record.string() << ".part' '" << record.string() << "'\n";
    fs::permissions(program, fs::perms::owner_all);
    return folder;
}

std::string wait_for_file(const fs::path& path) {
    for (int i = 0; i < 500 && !fs::exists(path); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace ortle::desktop::testing
