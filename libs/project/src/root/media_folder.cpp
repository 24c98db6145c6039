/*
 * Works out which folder holds a project's audio and checks names by their text alone, without
 * touching the disk. media_folder ties the path helpers together: a document path that passes
 * is_project_path gets a folder beside the document, and anything else gets the caller's
 * unsaved-audio folder. The functions share no state, so they can be called in any order.
 */
#include "ortle/project/root/media_folder.hpp"

#include <string>

#include "ortle/base/utf8.hpp"

namespace ortle::project {

namespace {

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Only `text` is folded to lower case, so `suffix` must be passed in lower case or its capitals
// never match.
bool ends_with_ascii_nocase(std::string_view text, std::string_view suffix) {
    if (text.size() < suffix.size()) return false;
    const std::string_view tail = text.substr(text.size() - suffix.size());
    for (std::size_t i = 0; i < suffix.size(); ++i)
        if (ascii_lower(tail[i]) != suffix[i]) return false;
    return true;
}

}  // namespace

bool is_plain_folder_name(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

bool is_project_path(std::string_view path) {
    if (path.size() <= 3) return false;
    return ends_with_ascii_nocase(path, ".tnv") || ends_with_ascii_nocase(path, ".ortle");
}

std::filesystem::path unsaved_audio_folder(const std::filesystem::path& local_data) {
    return local_data / "Tunvale" / "Unsaved audio";
}

std::filesystem::path media_folder(std::optional<std::string_view> document_path, const Arrangement& arrangement,
                                   const std::filesystem::path& unsaved_audio) {
    if (!document_path || !is_project_path(*document_path)) return unsaved_audio;
    const std::filesystem::path path{std::string(*document_path)};
    std::string folder_name;
    // A stored name that is empty, "." or "..", or holds a slash or NUL, is ignored in favour of
    // the stem, so the result is always a direct child of the document's folder.
    if (arrangement.media_folder && is_plain_folder_name(*arrangement.media_folder)) {
        folder_name = *arrangement.media_folder;
    } else {
        // The stem: the file name without its last extension; a name whose only dot leads it
        // stays whole (the standard library's stem does both).
        const std::string stem = path.has_filename() ? base::decode_utf8_lossy(path.stem().native()) : "Song";
        // "/music/Demo.tnv" gives "/music/Demo Audio".
        folder_name = stem + " Audio";
    }
    std::filesystem::path parent = path.parent_path();
    if (parent.empty()) parent = ".";
    return parent / folder_name;
}

bool stays_inside_folder(std::string_view relative_name) {
    if (!relative_name.empty() && relative_name.front() == '/') return false;
    // Depth below the folder after each part: "a/../b" runs 1, 0, 1 and passes, while "a/../../b"
    // reaches -1 and fails at once, even though a later part would climb back. An empty name
    // passes.
    long depth = 0;
    std::size_t start = 0;
    while (start <= relative_name.size()) {
        std::size_t end = relative_name.find('/', start);
        if (end == std::string_view::npos) end = relative_name.size();
        const std::string_view part = relative_name.substr(start, end - start);
        if (part == "..") {
            if (--depth < 0) return false;
        } else if (!part.empty() && part != ".") {
            ++depth;
        }
        start = end + 1;
    }
    return true;
}

bool is_bare_file_name(std::string_view name) {
    // The explicit length 4 keeps the NUL in the set; without it the literal would end before the
    // NUL. Refusing a leading dot also rules out "." and "..".
    return !name.empty() && name.front() != '.' && name.find_first_of(std::string_view("/:\\\0", 4)) == std::string_view::npos;
}

std::string not_a_media_file(std::string_view track, std::string_view file) {
    std::string out(track);
    out += ": ";
    out += file;
    out += " is not a file of the media folder.";
    return out;
}

}  // namespace ortle::project
