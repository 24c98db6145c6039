#pragma once
// The Hub settings file "hub.json" ({"url": …} in the application data folder) and the rule an
// API base address must meet: https, or plain http to this computer only, so that neither the
// password nor a token ever travels unencrypted to another host.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "ortle/base/result.hpp"
#include "ortle/hub/error.hpp"

namespace ortle::desktop {

// The address used when hub.json holds none; a build setting (the default lies under the
// reserved ".invalid" domain, so that nothing leaves the machine until a Hub is configured).
std::string_view default_hub_address();

// "A Hub address starts with https:// (http:// only for this computer)."
inline constexpr std::string_view hub_address_sentence =
    "A Hub address starts with https:// (http:// only for this computer).";

// True for an address beginning with "https://" (exactly), or a plain-http address of this
// computer (`local_hub_port`).
bool is_allowed_hub_address(std::string_view address);

// The address as `hub_set_url` keeps it: Unicode white space trimmed from both ends, every
// trailing "/" removed; empty selects the default. A refused address gives the address error.
hub::HubResult<std::string> normalize_hub_address(std::string_view url);

// The `url` of a hub.json text: a JSON object (other members ignored) holding `url` as a string;
// none for malformed JSON, another kind of value or a missing or non-text `url`.
std::optional<std::string> read_hub_file(std::string_view text);

// The address a hub.json text selects: its `url` when present, not empty and allowed; otherwise
// (no file, a broken one, an empty or refused address) the default.
std::string address_from_hub_file(const std::optional<std::string>& text);

// The text written to hub.json: two-space indented, no line break after the closing brace.
std::string hub_file_text(const std::string& url);

// Writes hub.json (its folder created first) with the safe writer: a failed write leaves the
// old file as it was. The sentence is the system's error text.
base::Result<void> write_hub_file(const std::filesystem::path& path, const std::string& url);

// The file's text, none when it cannot be read or is larger than any settings file should be.
std::optional<std::string> load_hub_file(const std::filesystem::path& path);

}  // namespace ortle::desktop
