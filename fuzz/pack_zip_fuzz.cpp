// A plug-in pack zip, checked and unpacked (pack_zip_check.hpp). The zip's size and digest are
// taken from the input itself, so every input passes the index check and reaches the zip layer.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "memory_file.hpp"
#include "pack_zip_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ortle::fuzz::MemoryFile file("pack_zip", data, size);
    if (!file.ok()) return 0;
    ortle::fuzz::check_pack_zip(file.path(), std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
