#include "app/links.hpp"

#include <cerrno>

#include "app/process.hpp"
#include "ortle/base/safe_file.hpp"

namespace ortle::desktop {

namespace {

constexpr std::string_view kScheme = "https://";
constexpr std::size_t kMaxLinkBytes = 2000;
constexpr std::string_view kRefusedCharacters = "<>\"'\\^`|";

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

std::string browser_failure(std::string_view why) { return "Could not open the browser: " + std::string(why); }

}  // namespace

bool link_allowed(std::string_view url, const LinkHosts& hosts) {
    if (url.substr(0, kScheme.size()) != kScheme) return false;
    if (url.size() > kMaxLinkBytes) return false;
    for (const char c : url) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 33 || byte > 126) return false;
    }
    if (url.find_first_of(kRefusedCharacters) != std::string_view::npos) return false;

    const std::string_view rest = url.substr(kScheme.size());
    const std::size_t slash = rest.find('/');
    const std::string_view host = rest.substr(0, slash);
    const std::string_view path = slash == std::string_view::npos ? std::string_view("/") : rest.substr(slash);

    const std::string www = "www." + std::string(hosts.own_site);
    if (equal_ignoring_ascii_case(host, hosts.own_site) || equal_ignoring_ascii_case(host, www)) return true;
    if (equal_ignoring_ascii_case(host, hosts.forms_short)) return true;
    if (equal_ignoring_ascii_case(host, hosts.forms_documents)) return path.substr(0, 7) == "/forms/";
    return false;
}

base::Result<void> open_in_browser(std::string_view target, const Environment& env) {
    if (!target.empty() && target.front() == '-')
        return base::fail(browser_failure("the address must not begin with \"-\"."));
    const std::string path_variable = env.get("PATH").value_or("");
    const auto program = find_program("xdg-open", path_variable);
    if (!program) return base::fail(browser_failure(base::os_error_text(ENOENT)));
    auto started = launch_detached(*program, {std::string(target)});
    if (!started) return base::fail(browser_failure(started.error()));
    return {};
}

base::Result<void> open_url_body(std::string_view url, const Environment& env, const LinkHosts& hosts) {
    if (!link_allowed(url, hosts)) return base::fail(std::string(kOnlyOwnPages));
    return open_in_browser(url, env);
}

}  // namespace ortle::desktop
