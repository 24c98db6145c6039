// hub.json is read from the user's data folder, whatever a person or another program left there.
// Reading never crashes; the address chosen is the default or an allowed one; an address that is
// written reads back as itself; the page policy made from any address admits one socket origin at
// most and adds no source or directive of its own.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <string_view>

#include "bridge/assets.hpp"
#include "fuzz_check.hpp"
#include "hub/hub_settings.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ortle::desktop;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string address = address_from_hub_file(text);
    ortle::fuzz::check(address == default_hub_address() || is_allowed_hub_address(address));
    for (const std::string_view candidate : {std::string_view(address), std::string_view(text)}) {
        const std::string origin = bridge::socket_origin_of(candidate);
        ortle::fuzz::check(origin.empty() || origin.starts_with("ws://") || origin.starts_with("wss://"));
        ortle::fuzz::check(origin.find_first_of(" ;,'\"\t\r\n*") == std::string::npos);
        const std::string policy = bridge::content_security_policy(origin);
        const auto directives = [](std::string_view p) { return std::count(p.begin(), p.end(), ';'); };
        ortle::fuzz::check(directives(policy) == directives(bridge::kContentSecurityPolicy));
        ortle::fuzz::check(policy.size() == bridge::kContentSecurityPolicy.size() + (origin.empty() ? 0 : origin.size() + 1));
    }
    const auto url = read_hub_file(text);
    if (!url) return 0;
    ortle::fuzz::check(read_hub_file(hub_file_text(*url)) == url);
    return 0;
}
