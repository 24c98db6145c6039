// What a page asks the shell's link.open to open is outside text: the check must never crash,
// and an address it lets through must be one the browser can only take as a plain web page.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/links.hpp"

namespace {

bool starts_ignoring_case(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view url(reinterpret_cast<const char*>(data), size);
    if (!ortle::desktop::page_link_allowed(url)) return 0;

    // http:// or https://, so never an option for xdg-open nor another scheme.
    const bool http = starts_ignoring_case(url, "http://");
    if (!http && !starts_ignoring_case(url, "https://")) std::abort();
    // No control byte, no byte that is not UTF-8 lead or continuation.
    std::size_t points = 0;
    for (const char c : url) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || byte >= 0xF8) std::abort();
        if ((byte & 0xC0) != 0x80) ++points;
    }
    if (points > 2048) std::abort();
    // No user name or password: no "@" before the path, query or fragment.
    const std::string_view rest = url.substr(http ? 7 : 8);
    const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    if (authority.empty() || authority.find('@') != std::string_view::npos || authority.find('\\') != std::string_view::npos)
        std::abort();
    return 0;
}
