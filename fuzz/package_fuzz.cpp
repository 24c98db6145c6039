// Any bytes as a song package file (package_check.hpp).
#include <cstddef>
#include <cstdint>
#include <fstream>

#include "package_check.hpp"

// Overwrites one fixed file with the input and passes its path to check_package.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto package = ortle::fuzz::package_input_path();
    // The temporary stream closes when this statement ends, so its bytes are flushed before the
    // read.
    std::ofstream(package, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    ortle::fuzz::check_package(package);
    return 0;
}
