// Any bytes as the assistant's model zip (ask_model_zip_check.hpp).
#include <cstddef>
#include <cstdint>
#include <string>

#include "ask_model_zip_check.hpp"
#include "memory_file.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ortle::fuzz::MemoryFile file("ask-model.zip", data, size);
    if (!file.ok()) return 0;
    // The digits after the prefix are the open descriptor: "/proc/self/fd/7" gives 7. It is not
    // closed here, and file must outlive the check.
    const int fd = std::stoi(file.path().substr(std::string("/proc/self/fd/").size()));
    ortle::fuzz::check_ask_model_zip(fd);
    return 0;
}
