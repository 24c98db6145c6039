#pragma once
// What unpacking the assistant's model zip must give, shared by the target that fuzzes the zip's
// bytes and the one that fuzzes the entries inside a valid zip: nothing is written outside the
// scratch staging folder, and whatever it holds afterwards is plain files whose names pass the
// entry rules.
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "ask/ask_install.hpp"
#include "fuzz_check.hpp"
#include "scratch_home.hpp"

namespace ortle::fuzz {

namespace detail {

// The run's own folder, removed when the run ends.
inline const std::filesystem::path& ask_scratch() { return run_folder("ask_zip_fuzz"); }

}  // namespace detail

// Unpacks the zip open at `fd` into a fresh staging folder and checks what is there.
inline void check_ask_model_zip(int fd) {
    namespace fs = std::filesystem;
    if (detail::ask_scratch().empty()) return;
    const fs::path staging = detail::ask_scratch() / "Ask.unpacking";
    std::error_code error;
    fs::remove_all(staging, error);
    fs::create_directories(staging, error);
    (void)desktop::check_model_zip(staging, fd);
    for (const auto& entry : fs::directory_iterator(detail::ask_scratch())) check(entry.path() == staging);
    for (const auto& entry : fs::directory_iterator(staging)) {
        check(entry.is_regular_file() && !entry.is_symlink());
        check(desktop::is_model_zip_entry_name(entry.path().filename().string()));
    }
}

}  // namespace ortle::fuzz
