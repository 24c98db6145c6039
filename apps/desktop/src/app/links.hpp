#pragma once
// Opening web pages in the user's browser. The front end asks with open_url, which opens only
// secure addresses of the product's own site and of the survey forms it uses; other commands
// open their own addresses through the same launcher.

#include <string>
#include <string_view>

#include "app/environment.hpp"
#include "ortle/base/result.hpp"

namespace ortle::desktop {

// The hosts open_url accepts. Hosts are compared without regard to ASCII case.
struct LinkHosts {
    std::string_view own_site;       // also accepted with "www." in front; any path
    std::string_view forms_short;    // any path
    std::string_view forms_documents;  // only paths beginning "/forms/"
};

inline constexpr LinkHosts kLinkHosts{"tunvale.com", "forms.gle", "docs.google.com"};

inline constexpr std::string_view kOnlyOwnPages = "Tunvale only opens its own web pages.";

// Whether the address passes the guard, rule by rule: "https://" exactly at the start; at most
// 2000 bytes; only visible ASCII (33–126); none of < > " ' \ ^ ` |; the host (the text up to the
// first "/" after the scheme) one of the allowed hosts, with the path that host allows.
bool link_allowed(std::string_view url, const LinkHosts& hosts = kLinkHosts);

// Whether a page may open the address with the shell's link.open: an absolute http: or https:
// address (scheme in any case, then "//" and a host, with an optional port of digits) of at most
// 2048 characters, without a user name or password and without control characters (C0, DEL or
// C1). The address goes to the browser as it stands; nothing in it is rewritten.
bool page_link_allowed(std::string_view url);

inline constexpr std::string_view kPageLinkRefused =
    "Only web addresses beginning with http:// or https:// can be opened.";

// Starts `xdg-open` (found on the environment's PATH) with `target` as its one argument and does
// not wait for it. Refuses a target beginning with "-", which the launcher would take for an
// option. The sentence "Could not open the browser: {}" when it cannot be started.
base::Result<void> open_in_browser(std::string_view target, const Environment& env);

// The body of open_url: the guard, then the launcher; "Tunvale only opens its own web pages."
// for an address the guard refuses.
base::Result<void> open_url_body(std::string_view url, const Environment& env, const LinkHosts& hosts = kLinkHosts);

}  // namespace ortle::desktop
