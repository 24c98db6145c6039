/*
 * Checks ids and idempotency keys before they go into a request, and takes a port, origin or root
 * out of an address. Each check gives either the text to send or an error, so a refusal leaves the
 * caller nothing to send. The address helpers only cut strings and contact nothing.
 */
#include "ortle/hub/address.hpp"

#include "digits.hpp"
#include "ortle/base/utf8.hpp"
#include "ortle/hub/request.hpp"

namespace ortle::hub {
namespace {

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

}  // namespace

HubResult<std::string> check_item_id(std::string_view id) {
    // Text that is not UTF-8 names no item.
    if (!base::is_valid_utf8(id)) return base::unexpected(no_such_item_error());
    // The limit counts Unicode scalars, not bytes: 200 times "é" is 400 bytes, passes, and grows
    // to 1200 characters once encoded.
    const std::size_t characters = base::count_scalars(id);
    if (characters < 1 || characters > 200) return base::unexpected(no_such_item_error());
    // "." and ".." stay unencoded and are dot segments: the HTTP client removes them from the
    // path, so "/projects/p/members/.." would reach "/projects/p". They name no item.
    if (id == "." || id == "..") return base::unexpected(no_such_item_error());
    // A "/" inside an id becomes "%2F", so the id stays a single path segment.
    return percent_encode(id);
}

HubResult<std::string> check_idempotency_key(std::string_view key) {
    bool ok = key.size() == 36;
    for (std::size_t i = 0; ok && i < key.size(); ++i) {
        // Hyphens at 8, 13, 18 and 23 leave 32 hex digits of either case; the UUID's version digit
        // is not looked at.
        ok = (i == 8 || i == 13 || i == 18 || i == 23) ? key[i] == '-' : is_hex_digit(key[i]);
    }
    if (!ok) {
        return base::unexpected(hub_error(
            "invalid", "invalid_request",
            "An idempotency key is a UUID (crypto.randomUUID()); reuse it when retrying the same request."));
    }
    return std::string(key);
}

std::optional<std::uint16_t> local_hub_port(std::string_view address) {
    constexpr std::string_view scheme = "http://";
    if (!address.starts_with(scheme)) return std::nullopt;
    const std::string_view rest = address.substr(scheme.size());
    const std::string_view authority = rest.substr(0, rest.find('/'));
    std::string_view host = authority;
    std::string_view port = "80";
    // The colons of a bare "[::1]" belong to the host, so it skips the split; "[::1]:8080" splits
    // at its last colon.
    if (authority != "[::1]") {
        if (const auto colon = authority.rfind(':'); colon != std::string_view::npos) {
            host = authority.substr(0, colon);
            port = authority.substr(colon + 1);
        }
    }
    if (host != "localhost" && host != "127.0.0.1" && host != "[::1]") return std::nullopt;
    const auto number = detail::read_decimal(port, 65535);
    if (!number) return std::nullopt;
    return static_cast<std::uint16_t>(*number);
}

std::string hub_origin(std::string_view address) {
    std::string_view scheme = "http";
    std::string_view rest = address;
    if (const auto mark = address.find("://"); mark != std::string_view::npos) {
        scheme = address.substr(0, mark);
        rest = address.substr(mark + 3);
    }
    return std::string(scheme) + "://" + std::string(rest.substr(0, rest.find('/')));
}

std::string strip_api_version(const HubClient& client) {
    const std::string& base = client.base_address();
    if (base.ends_with("/v1")) return base.substr(0, base.size() - 3);
    return hub_origin(base);
}

}  // namespace ortle::hub
