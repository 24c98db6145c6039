// The TabArea archive is a file beside the program that anyone may replace. Reading a tab out of
// it (held in memory here) never crashes and never gives more than the cap.
#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzz_check.hpp"
#include "ortle/core/archive/zip_reader.hpp"
#include "ortle/tabarea/archive.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ortle;
    auto zip = core::ZipReader::open(std::span<const std::uint8_t>(data, size));
    if (!zip) return 0;
    std::size_t tried = 0;
    for (const std::string& name : zip->entry_names()) {
        if (++tried > 8) break;
        const auto bytes = tabarea::read_tab_from_zip(*zip, name);
        ortle::fuzz::check(!bytes || bytes->size() <= tabarea::kTabEntryMaxBytes);
    }
    (void)tabarea::read_tab_from_zip(*zip, "tabs/1.kve");
    return 0;
}
