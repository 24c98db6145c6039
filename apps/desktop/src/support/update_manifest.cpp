/*
 * Reads the update manifest, decides whether its version is newer than the running one, and
 * derives the installer's saved name and arguments. Versions are parsed into numbers and
 * pre-release identifiers, then compared part by part; a text that does not parse never counts as
 * newer. The functions keep no state and work on the texts they are given.
 */
#include "support/update_manifest.hpp"

#include <algorithm>
#include <compare>
#include <tuple>

#include "ortle/base/text.hpp"
#include "ortle/base/utf8.hpp"
#include "ortle/json/read/messages.hpp"
#include "ortle/json/record/io.hpp"

namespace ortle::desktop {

namespace {

// An unsigned decimal number: one optional "+", then digits only, at most 2^64 − 1.
std::optional<std::uint64_t> read_number(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tested before multiplying, since unsigned overflow would wrap silently. After
        // 1844674407370955161 a digit 5 still fits and gives 2^64 − 1, but a 6 is refused.
        if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

// Keeps empty parts: "a..b" gives "a", "" and "b", and an empty text gives one empty part. The
// parts are views into the caller's text and must not outlive it.
std::vector<std::string_view> split(std::string_view text, char at) {
    std::vector<std::string_view> parts;
    for (;;) {
        const std::size_t cut = text.find(at);
        parts.push_back(text.substr(0, cut));
        if (cut == std::string_view::npos) return parts;
        text.remove_prefix(cut + 1);
    }
}

// The order of two pre-release identifiers: numbers by value and before every other text,
// other texts byte by byte.
std::strong_ordering compare_identifiers(std::string_view a, std::string_view b) {
    const auto na = read_number(a);
    const auto nb = read_number(b);
    // By value, "11" comes after "2", which byte order would reverse. A number too large for 64
    // bits counts as text.
    if (na && nb) return *na <=> *nb;
    if (na) return std::strong_ordering::less;
    if (nb) return std::strong_ordering::greater;
    return a.compare(b) <=> 0;
}

}  // namespace

base::Result<Manifest> read_update_manifest(std::string_view bytes) {
    // The manifest is an object; the records' positional (array) form is not one.
    const std::size_t first = bytes.find_first_not_of(" \t\r\n");
    if (first != std::string_view::npos && bytes[first] == '[')
        return base::fail("The update information is damaged: " + json::invalid_type("sequence", "struct Manifest"));
    auto manifest = json::read_text<Manifest>(bytes);
    if (!manifest) return base::fail("The update information is damaged: " + manifest.error());
    return manifest;
}

std::optional<UpdateVersion> parse_update_version(std::string_view text) {
    // White space is looked for only in valid UTF-8; other bytes simply make no version.
    if (!base::is_valid_utf8(text)) return std::nullopt;
    text = base::trim_white_space(text);
    while (text.starts_with('v')) text.remove_prefix(1);
    // Cut before the dash is looked for, so "1.2.3+a-b" has no pre-release. "v1.4.0-beta.2+77"
    // ends as 1, 4, 0 with "beta" and "2".
    text = text.substr(0, text.find('+'));
    UpdateVersion version;
    const std::size_t dash = text.find('-');
    if (dash != std::string_view::npos) {
        std::vector<std::string> identifiers;
        for (const auto part : split(text.substr(dash + 1), '.')) identifiers.emplace_back(part);
        version.pre_release = std::move(identifiers);
        text = text.substr(0, dash);
    }
    const auto core = split(text, '.');
    if (core.size() != 3) return std::nullopt;
    const auto major = read_number(core[0]);
    const auto minor = read_number(core[1]);
    const auto patch = read_number(core[2]);
    if (!major || !minor || !patch) return std::nullopt;
    version.major = *major;
    version.minor = *minor;
    version.patch = *patch;
    return version;
}

bool is_newer_version(std::string_view current, std::string_view candidate) {
    const auto now = parse_update_version(current);
    const auto offered = parse_update_version(candidate);
    if (!now || !offered) return false;
    const auto cores = std::tie(now->major, now->minor, now->patch) <=>
                       std::tie(offered->major, offered->minor, offered->patch);
    if (cores != 0) return cores < 0;
    // With equal numbers a release outranks its pre-releases: 1.4.0 is newer than 1.4.0-beta,
    // never the reverse.
    if (!now->pre_release) return false;
    if (!offered->pre_release) return true;
    const auto& a = *now->pre_release;
    const auto& b = *offered->pre_release;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        const auto order = compare_identifiers(a[i], b[i]);
        if (order != 0) return order < 0;
    }
    // When all shared identifiers are equal the longer list is newer: "beta.1" follows "beta".
    // Equal lengths mean the same version, so false.
    return a.size() < b.size();
}

UpdateStatus update_status(std::string_view current, const Manifest& manifest) {
    UpdateStatus status{true, std::string(current), std::nullopt};
    if (is_newer_version(current, manifest.version))
        status.available = UpdateInfo{manifest.version, manifest.notes, manifest.pub_date};
    return status;
}

bool is_update_installer_name(std::string_view text) {
    const std::size_t slash = text.find_last_of("/\\");
    if (slash != std::string_view::npos) text.remove_prefix(slash + 1);
    text = text.substr(0, text.find_first_of("?#"));
    constexpr std::string_view ending = "-update.run";
    // The ending has 11 characters; the size test keeps the subtraction from wrapping below zero
    // on shorter names.
    return text.size() > 10 && base::equal_ignoring_ascii_case(text.substr(text.size() - ending.size()), ending);
}

std::string installer_file_name(std::string_view version, std::string_view url) {
    std::string kept;
    // Dropping other characters, separators among them, keeps the version from adding folders to
    // the name: "1.4/0" becomes "1.40".
    for (const char c : version) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (letter || (c >= '0' && c <= '9') || c == '-' || c == '.') kept.push_back(c);
    }
    return "Tunvale_" + kept + "_x64-" + (is_update_installer_name(url) ? "update" : "setup") + ".run";
}

std::vector<std::string> installer_arguments(std::string_view path) {
    // Works on a saved path too, because installer_file_name carries the kind over:
    // "Tunvale_1.4.0_x64-update.run" still gives "/S".
    return {is_update_installer_name(path) ? "/S" : "/P", "/R"};
}

}  // namespace ortle::desktop
