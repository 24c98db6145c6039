#include "ortle/aidi/server_file.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cctype>

#include "ortle/base/text.hpp"
#include "ortle/json/record/io.hpp"

namespace ortle::aidi {

base::Result<ServerFile> read_server_file(std::string_view bytes) { return json::read_text<ServerFile>(bytes); }

std::string server_file_text(std::string_view url) { return json::write_pretty(ServerFile{std::string(url), ""}); }

base::Result<std::string> normalise_server_address(std::string_view url) {
    std::string_view trimmed = base::trim_white_space(url);
    while (!trimmed.empty() && trimmed.back() == '/') trimmed.remove_suffix(1);
    if (!trimmed.empty() && !trimmed.starts_with("http://") && !trimmed.starts_with("https://"))
        return base::fail(std::string(kServerAddressText));
    return std::string(trimmed);
}

namespace {

// The host of an absolute address, lower-cased, without user information, port or brackets.
std::string host_of(std::string_view url) {
    const auto scheme_end = url.find("://");
    if (scheme_end == std::string_view::npos) return {};
    std::string_view rest = url.substr(scheme_end + 3);
    rest = rest.substr(0, rest.find_first_of("/?#"));
    if (const auto at = rest.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
    std::string_view host;
    if (rest.starts_with('[')) {
        const auto close = rest.find(']');
        if (close == std::string_view::npos) return {};
        host = rest.substr(1, close - 1);
    } else {
        host = rest.substr(0, rest.find(':'));
    }
    std::string out(host);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Whether an address literal is this computer or lies in a private range: 127.0.0.0/8,
// 10.0.0.0/8, 172.16.0.0/12 and 192.168.0.0/16 written as a dotted quad, ::1 and fc00::/7.
// Any other form of an IPv4 address (leading zeros, fewer parts, hexadecimal) counts as a name.
bool is_local_or_private_ip(const std::string& host) {
    in_addr v4{};
    if (::inet_pton(AF_INET, host.c_str(), &v4) == 1) {
        const auto* b = reinterpret_cast<const unsigned char*>(&v4.s_addr);
        return b[0] == 127 || b[0] == 10 || (b[0] == 172 && (b[1] & 0xF0) == 16) || (b[0] == 192 && b[1] == 168);
    }
    in6_addr v6{};
    if (::inet_pton(AF_INET6, host.c_str(), &v6) == 1) {
        if (IN6_IS_ADDR_LOOPBACK(&v6)) return true;
        return (v6.s6_addr[0] & 0xFE) == 0xFC;
    }
    return false;
}

}  // namespace

bool token_may_go_to(std::string_view url) {
    if (url.starts_with("https://")) return true;
    if (!url.starts_with("http://")) return false;
    const std::string host = host_of(url);
    return host == "localhost" || is_local_or_private_ip(host);
}

}  // namespace ortle::aidi
