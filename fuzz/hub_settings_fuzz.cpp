// hub.json is read from the user's data folder, whatever a person or another program left there.
// Reading never crashes; the address chosen is the default or an allowed one; an address that is
// written reads back as itself.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.hpp"
#include "hub/hub_settings.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ortle::desktop;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string address = address_from_hub_file(text);
    ortle::fuzz::check(address == default_hub_address() || is_allowed_hub_address(address));
    const auto url = read_hub_file(text);
    if (!url) return 0;
    ortle::fuzz::check(read_hub_file(hub_file_text(*url)) == url);
    return 0;
}
