// A take spool's "json" sidecar is read back after a crash, whatever the disk kept: any bytes
// must either be refused or give a description that writes back and reads again the same.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.hpp"
#include "ortle/audio/record/capture_files.hpp"
#include "ortle/json/record/io.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ortle;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto meta = audio::read_spool_meta(bytes);
    if (!meta) return 0;
    const std::string written = json::write_compact(*meta);
    const auto again = audio::read_spool_meta(written);
    fuzz::check(again.has_value() && *again == *meta);
    // Only white space may follow the object: another non-blank byte after it is refused.
    fuzz::check(!audio::read_spool_meta(std::string(bytes) + "x"));
    return 0;
}
