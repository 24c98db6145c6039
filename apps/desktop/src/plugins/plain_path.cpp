/*
 * Works on listed paths and digests purely as text; nothing here looks at the disk.
 * plain_components refuses a path before splitting it, and join_names builds on its names, so a
 * refused path yields the bare folder just as the empty path does. A caller that must tell the two
 * apart has to ask is_plain_relative_path first.
 */
#include "plugins/plain_path.hpp"

namespace ortle::desktop {

namespace {

char ascii_lower_char(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

bool is_plain_relative_path(std::string_view path) {
    if (!path.empty() && (path.front() == '/' || path.front() == '\\')) return false;
    // A drive letter and colon stand for another volume on the systems packs are also built for.
    if (path.size() >= 2 && is_ascii_letter(path[0]) && path[1] == ':') return false;
    bool first = true;
    std::size_t start = 0;
    // The bound includes the size itself so that a last empty part gets its turn: "a/" is visited
    // at 0 and 2, and start = 3 ends the loop.
    while (start <= path.size()) {
        std::size_t end = path.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = path.size();
        const std::string_view part = path.substr(start, end - start);
        if (part == "..") return false;
        if (part == "." && first) return false;
        if (!part.empty()) first = false;
        start = end + 1;
    }
    return true;
}

// The names are views into the text behind `path` and must not outlive it.
std::vector<std::string_view> plain_components(std::string_view path) {
    std::vector<std::string_view> parts;
    if (!is_plain_relative_path(path)) return parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = path.size();
        const std::string_view part = path.substr(start, end - start);
        if (!part.empty() && part != ".") parts.push_back(part);
        start = end + 1;
    }
    return parts;
}

bool digest_matches(std::string_view computed, std::string_view listed) {
    // Equal lengths also keep computed[i] in range below.
    if (listed.empty() || computed.size() != listed.size()) return false;
    for (std::size_t i = 0; i < listed.size(); ++i)
        if (ascii_lower_char(computed[i]) != ascii_lower_char(listed[i])) return false;
    return true;
}

std::filesystem::path join_names(const std::filesystem::path& folder, std::string_view relative) {
    std::filesystem::path joined = folder;
    for (const std::string_view part : plain_components(relative)) joined /= std::string(part);
    return joined;
}

}  // namespace ortle::desktop
