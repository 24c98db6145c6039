/*
 * Decides which links may leave the program and hands them to xdg-open. open_url_body applies the
 * strict rule, link_allowed, which accepts https links to a few given hosts, and only then calls
 * open_in_browser. page_link_allowed is a separate, wider rule that checks the form of an http or
 * https address without a host list. open_in_browser applies neither rule itself, so its callers
 * must choose one beforehand.
 */
#include "app/links.hpp"

#include <algorithm>
#include <cerrno>
#include <optional>

#include "app/process.hpp"
#include "ortle/base/safe_file.hpp"

namespace ortle::desktop {

namespace {

constexpr std::string_view kScheme = "https://";
constexpr std::size_t kMaxLinkBytes = 2000;
constexpr std::string_view kRefusedCharacters = "<>\"'\\^`|";

// Folds only A to Z, independent of the locale; other bytes must match exactly.
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        char y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// The number of code points of UTF-8 text when none of them is a control character, else
// nothing. Bytes that are not valid UTF-8 count as refused too.
std::optional<std::size_t> code_points_without_controls(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        char32_t point = 0;
        // The lead byte's high bits give the sequence length, and its remaining bits start the
        // code point. A stray continuation byte fits no case and is refused.
        if (lead < 0x80) {
            length = 1;
            point = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
            point = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            point = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            point = lead & 0x07;
        } else {
            return std::nullopt;
        }
        // A sequence cut off by the end of the text is refused before its missing bytes are read.
        if (i + length > text.size()) return std::nullopt;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return std::nullopt;
            // Each continuation byte adds six bits: C3 A9 starts with 3 and becomes (3 << 6) |
            // 0x29 = 0xE9.
            point = (point << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates and points beyond U+10FFFF are not UTF-8.
        constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        // The table is indexed by length: C0 AF would decode to 0x2F, below the 0x80 where
        // two-byte forms begin.
        if (point < kSmallest[length] || (point >= 0xD800 && point <= 0xDFFF) || point > 0x10FFFF) return std::nullopt;
        if (point < 0x20 || (point >= 0x7F && point <= 0x9F)) return std::nullopt;
        ++count;
        i += length;
    }
    return count;
}

std::string browser_failure(std::string_view why) { return "Could not open the browser: " + std::string(why); }

}  // namespace

bool link_allowed(std::string_view url, const LinkHosts& hosts) {
    if (url.substr(0, kScheme.size()) != kScheme) return false;
    if (url.size() > kMaxLinkBytes) return false;
    for (const char c : url) {
        const auto byte = static_cast<unsigned char>(c);
        // Leaves printable ASCII without the space. The cast matters because plain char may be
        // signed, which would make bytes from 0x80 up negative.
        if (byte < 33 || byte > 126) return false;
    }
    if (url.find_first_of(kRefusedCharacters) != std::string_view::npos) return false;

    const std::string_view rest = url.substr(kScheme.size());
    const std::size_t slash = rest.find('/');
    // Runs to the first slash, or to the end without one, and is compared whole. A port, user name
    // or query before that slash therefore stays in the host and keeps it from equalling a bare
    // host name.
    const std::string_view host = rest.substr(0, slash);
    const std::string_view path = slash == std::string_view::npos ? std::string_view("/") : rest.substr(slash);

    const std::string www = "www." + std::string(hosts.own_site);
    if (equal_ignoring_ascii_case(host, hosts.own_site) || equal_ignoring_ascii_case(host, www)) return true;
    if (equal_ignoring_ascii_case(host, hosts.forms_short)) return true;
    // This host is accepted only below one folder: "/forms/x" passes, while "/forms" without the
    // closing slash does not.
    if (equal_ignoring_ascii_case(host, hosts.forms_documents)) return path.substr(0, 7) == "/forms/";
    return false;
}

bool page_link_allowed(std::string_view url) {
    constexpr std::size_t kMaxPageLink = 2048;
    const auto length = code_points_without_controls(url);
    // The limit counts code points, not bytes, so a two-byte letter counts once.
    if (!length || *length > kMaxPageLink) return false;
    std::size_t after = 0;
    if (url.size() >= 7 && equal_ignoring_ascii_case(url.substr(0, 7), "http://")) after = 7;
    else if (url.size() >= 8 && equal_ignoring_ascii_case(url.substr(0, 8), "https://")) after = 8;
    else return false;
    const std::string_view rest = url.substr(after);
    // Ends at the first of the three delimiters, or takes everything: "host:80?q=1" gives
    // "host:80".
    const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    // No user name or password; no backslash, which browsers read as a slash here; no space.
    if (authority.find_first_of("@\\ ") != std::string_view::npos) return false;
    // The host, bracketed for IPv6, then an optional port of digits.
    std::size_t host_end = 0;
    if (!authority.empty() && authority.front() == '[') {
        host_end = authority.find(']');
        // Refuses a missing closing bracket and the empty "[]". For "[::1]:8080" the bracket is at
        // 4, so host_end becomes 5 and the port text is ":8080".
        if (host_end == std::string_view::npos || host_end == 1) return false;
        ++host_end;
    } else {
        // min turns "no colon found" into the full length, which leaves the port empty.
        host_end = std::min(authority.find(':'), authority.size());
        if (host_end == 0) return false;
    }
    const std::string_view port = authority.substr(host_end);
    if (port.empty()) return true;
    // The colon must be followed by at least one digit and nothing else, so "host:" and "host:80a"
    // are refused.
    return port.front() == ':' && port.size() > 1 && port.find_first_not_of("0123456789", 1) == std::string_view::npos;
}

base::Result<void> open_in_browser(std::string_view target, const Environment& env) {
    // xdg-open would take a leading hyphen as the start of an option instead of an address.
    if (!target.empty() && target.front() == '-')
        return base::fail(browser_failure("the address must not begin with \"-\"."));
    const std::string path_variable = env.get("PATH").value_or("");
    const auto program = find_program("xdg-open", path_variable);
    // A program not found on PATH is reported with the system's own text for a missing file.
    if (!program) return base::fail(browser_failure(base::os_error_text(ENOENT)));
    auto started = launch_detached(*program, {std::string(target)});
    if (!started) return base::fail(browser_failure(started.error()));
    return {};
}

base::Result<void> open_url_body(std::string_view url, const Environment& env, const LinkHosts& hosts) {
    // Checked before anything is launched; a refused link ends here with the fixed sentence.
    if (!link_allowed(url, hosts)) return base::fail(std::string(kOnlyOwnPages));
    return open_in_browser(url, env);
}

}  // namespace ortle::desktop
