/*
 * Classifies a plug-in by its path's extension or its category text, and finds the binary inside a
 * bundle folder for Windows, Mac and Linux. The three finders check the disk and return none when
 * their folders hold nothing suitable, while bundle_binary_path only composes the expected Linux
 * path. File system errors met while looking for a binary count as absence.
 */
#include <algorithm>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

#include "ortle/base/text.hpp"
#include "ortle/base/utf8.hpp"
#include "ortle/plughost/bundle/plugin_files.hpp"

namespace ortle::plughost {

namespace fs = std::filesystem;

namespace {

bool is_file(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

// The last name of a bundle folder, a trailing "/" passed over.
std::string bundle_name(const fs::path& bundle) {
    fs::path p = bundle;
    if (!p.has_filename()) p = p.parent_path();
    return p.filename().native();
}

std::string bundle_stem(const fs::path& bundle) {
    fs::path p = bundle;
    if (!p.has_filename()) p = p.parent_path();
    return p.stem().native();
}

// The files of a folder (optionally only those with the extension "so"), sorted by path.
std::optional<fs::path> first_file_of(const fs::path& folder, bool so_only) {
    std::error_code ec;
    std::vector<fs::path> files;
    // An error, such as a missing folder, ends the loop without throwing, and files gathered so
    // far still count.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& entry = it->path();
        if (!is_file(entry)) continue;
        if (so_only && entry.extension().native() != ".so") continue;
        files.push_back(entry);
    }
    if (files.empty()) return std::nullopt;
    // Directories are listed in no fixed order; taking the smallest path gives the same file on
    // each run.
    return *std::min_element(files.begin(), files.end());
}

std::optional<std::string> read_text(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    // An Info.plist is small; a bigger file is not one.
    constexpr std::size_t max_bytes = 4u * 1024u * 1024u;
    std::string bytes;
    char buffer[16384];
    // The last block is normally short, which makes read() fail although gcount() still reports
    // its bytes; without the second test the end of the file would be lost.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        bytes.append(buffer, static_cast<std::size_t>(in.gcount()));
        if (bytes.size() > max_bytes) return std::nullopt;
    }
    if (in.bad()) return std::nullopt;
    return base::decode_utf8_lossy(bytes);
}

}  // namespace

std::optional<std::string> plugin_format_of(const fs::path& path) {
    // The extension of the path's last name: after its last dot; a name whose only dot is its
    // first character, "." and ".." have none. Read on a view of the path's text: a refresh asks
    // this of every plug-in file on each start, so no copy of the name is made.
    const std::string_view text = path.native();
    const std::size_t slash = text.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? text : text.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") return std::nullopt;
    const std::size_t dot = name.rfind('.');
    // So ".vst3" has no format, and "Foo.so.1" has the extension "1" and gets none either.
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    const std::string_view extension = name.substr(dot + 1);
    if (!base::is_valid_utf8(extension)) return std::nullopt;
    using namespace std::string_view_literals;
    for (const std::string_view format : {"vst3"sv, "clap"sv, "lv2"sv})
        if (base::equal_ignoring_ascii_case(extension, format)) return std::string(format);
    if (base::equal_ignoring_ascii_case(extension, "dll"sv) || base::equal_ignoring_ascii_case(extension, "so"sv)) return "vst2";
    return std::nullopt;
}

// Parts between "|" are compared whole and untrimmed. An instrument part wins wherever it stands,
// so "Fx|Instrument" is an instrument although effect was already set; "Fx|Delay" is an effect and
// an empty text is "other".
std::string plugin_kind_of(std::string_view sub_categories) {
    bool effect = false;
    std::size_t i = 0;
    for (;;) {
        const std::size_t bar = sub_categories.find('|', i);
        const std::string_view part = sub_categories.substr(i, bar == std::string_view::npos ? std::string_view::npos : bar - i);
        if (base::equal_ignoring_ascii_case(part, "instrument")) return "instrument";
        if (base::equal_ignoring_ascii_case(part, "fx")) effect = true;
        if (bar == std::string_view::npos) break;
        i = bar + 1;
    }
    return effect ? "effect" : "other";
}

std::optional<fs::path> windows_bundle_binary(const fs::path& bundle) {
    const std::string name = bundle_name(bundle);
    if (name.empty()) return std::nullopt;
    for (const char* folder : {"x86_64-win", "x86-win"}) {
        // The inner file bears the folder's full name, extension included:
        // Foo.vst3/Contents/x86_64-win/Foo.vst3.
        const fs::path candidate = bundle / "Contents" / folder / name;
        if (is_file(candidate)) return candidate;
    }
    return std::nullopt;
}

std::optional<fs::path> mac_bundle_binary(const fs::path& bundle) {
    const fs::path macos = bundle / "Contents" / "MacOS";
    // A named executable that isn't there doesn't end the search: the bundle's stem is tried next,
    // then the smallest path in MacOS.
    if (const auto plist = read_text(bundle / "Contents" / "Info.plist"))
        if (const auto executable = plist_string_value(*plist, "CFBundleExecutable"))
            if (is_file(macos / *executable)) return macos / *executable;
    const std::string stem = bundle_stem(bundle);
    if (!stem.empty() && is_file(macos / stem)) return macos / stem;
    return first_file_of(macos, false);
}

std::optional<fs::path> linux_bundle_binary(const fs::path& bundle) {
    const std::string stem = bundle_stem(bundle);
    // Each folder is finished before the next, so any .so in x86_64-linux is taken before an
    // exactly named one in aarch64-linux.
    for (const char* folder : {"x86_64-linux", "aarch64-linux"}) {
        const fs::path dir = bundle / "Contents" / folder;
        if (!stem.empty() && is_file(dir / (stem + ".so"))) return dir / (stem + ".so");
        if (auto first = first_file_of(dir, true)) return first;
    }
    return std::nullopt;
}

std::optional<std::string> plist_string_value(std::string_view plist, std::string_view key) {
    const std::string element = "<key>" + std::string(key) + "</key>";
    const std::size_t at = plist.find(element);
    if (at == std::string_view::npos) return std::nullopt;
    const std::string_view after = plist.substr(at + element.size());
    const std::size_t open = after.find("<string>");
    // Only white space may stand between the key and its value; otherwise the string element found
    // could belong to a later key.
    if (open == std::string_view::npos || !base::is_blank(after.substr(0, open))) return std::nullopt;
    const std::string_view inside = after.substr(open + 8);
    const std::size_t close = inside.find("</string>");
    if (close == std::string_view::npos) return std::nullopt;
    const std::string_view value = base::trim_white_space(inside.substr(0, close));
    // The value gets joined to a folder path, so only a single name passes: "../Foo" would lead
    // out of that folder and "a/b" below it.
    if (value.empty() || value == "." || value == ".." || value.find_first_of("/\\") != std::string_view::npos)
        return std::nullopt;
    return std::string(value);
}

// Doesn't ask whether the binary exists, so the caller must check. Unlike linux_bundle_binary it
// knows x86_64-linux alone: the folder Foo.vst3 gives Foo.vst3/Contents/x86_64-linux/Foo.so.
// Anything but a folder comes back as it is.
fs::path bundle_binary_path(const fs::path& path) {
    std::error_code ec;
    const std::string stem = bundle_stem(path);
    if (fs::is_directory(path, ec) && !stem.empty()) return path / "Contents" / "x86_64-linux" / (stem + ".so");
    return path;
}

}  // namespace ortle::plughost
