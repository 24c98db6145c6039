#include "ortle/aidi/server_file.hpp"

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

bool is_loopback_v4(std::string_view host) {
    // Four decimal parts of at most three digits, the first 127.
    if (!host.starts_with("127.")) return false;
    int parts = 0;
    std::size_t digits = 0;
    for (char c : host) {
        if (c == '.') {
            if (digits == 0) return false;
            ++parts;
            digits = 0;
        } else if (c >= '0' && c <= '9') {
            if (++digits > 3) return false;
        } else {
            return false;
        }
    }
    return parts == 3 && digits > 0;
}

}  // namespace

bool token_may_go_to(std::string_view url) {
    if (url.starts_with("https://")) return true;
    if (!url.starts_with("http://")) return false;
    const std::string host = host_of(url);
    return host == "localhost" || host == "::1" || is_loopback_v4(host);
}

}  // namespace ortle::aidi
