// A package's "meta.json" comes from whoever made the package: any bytes must either be refused
// with a sentence or give a description whose written text reads back to the same description
// and writes again byte for byte.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.hpp"
#include "share/package_meta.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ortle;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto meta = desktop::read_package_meta(bytes);
    if (!meta) {
        fuzz::check(!meta.error().empty());
        return 0;
    }
    const std::string written = desktop::write_package_meta_json(*meta);
    const auto again = desktop::read_package_meta(written);
    fuzz::check(again.has_value() && *again == *meta);
    fuzz::check(desktop::write_package_meta_json(*again) == written);
    fuzz::check(!desktop::read_package_meta(std::string(bytes) + "x"));
    return 0;
}
