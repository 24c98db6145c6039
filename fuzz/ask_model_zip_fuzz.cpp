// Any bytes as the assistant's model zip, unpacked into a scratch staging folder: nothing is
// written outside that folder, and whatever it holds afterwards is plain files whose names pass
// the entry rules.
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "ask/ask_install.hpp"
#include "fuzz_check.hpp"
#include "memory_file.hpp"

namespace {

namespace fs = std::filesystem;

const fs::path& scratch() {
    static const fs::path path = [] {
        std::string pattern = (fs::temp_directory_path() / "ask_zip_fuzz_XXXXXX").string();
        const char* made = ::mkdtemp(pattern.data());
        return fs::path(made ? made : "");
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ortle;
    if (scratch().empty()) return 0;
    const fs::path staging = scratch() / "Ask.unpacking";
    std::error_code error;
    fs::remove_all(staging, error);
    fs::create_directories(staging, error);
    fuzz::MemoryFile file("ask-model.zip", data, size);
    if (!file.ok()) return 0;
    const int fd = std::stoi(file.path().substr(std::string("/proc/self/fd/").size()));
    (void)desktop::check_model_zip(staging, fd);
    for (const auto& entry : fs::directory_iterator(scratch())) fuzz::check(entry.path() == staging);
    for (const auto& entry : fs::directory_iterator(staging)) {
        fuzz::check(entry.is_regular_file() && !entry.is_symlink());
        fuzz::check(desktop::is_model_zip_entry_name(entry.path().filename().string()));
    }
    return 0;
}
