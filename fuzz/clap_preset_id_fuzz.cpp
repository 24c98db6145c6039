// Any text as a CLAP preset id (the "id" of a loadPreset request): the reader never fails in any
// other way than answering nothing, and what it reads is written back into an id that reads the same.
#include <cstdint>
#include <string_view>

#include "clap_host/clap_presets.hpp"
#include "fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ortle::plughost;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto id = parse_clap_preset_id(text);
    if (!id) return 0;
    const std::string again = clap_preset_id_text({"", "", id->location, id->load_key});
    const auto reread = parse_clap_preset_id(again);
    ortle::fuzz::check(reread.has_value());
    ortle::fuzz::check(reread->location == id->location && reread->load_key == id->load_key);
    return 0;
}
