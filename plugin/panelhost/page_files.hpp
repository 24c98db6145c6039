#pragma once
// The panel's page files, compiled into the helper, and the rule that answers a request of the
// helper's own URI scheme from them. Nothing here touches the file system: a request can reach
// only the files of the table.

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

namespace fernhollow::panelhost {

struct PageFile {
    const char* resourceName;  // "panel_css", "index_html", …
    const char* fileName;      // "panel.css", "index.html", … (the lookup key)
    const unsigned char* bytes;
    std::size_t size;
};

// The twelve page files in table order; the helper's table holds those of them that exist.
inline constexpr std::array<std::string_view, 12> page_file_names{
    "panel.css", "index.html", "bridge.js",  "factory.js", "qz_core.js", "qz_profiles.js",
    "panel_model.js", "ui.js", "gyre.css", "gyre.html", "gyre.js", "desktop_shim.js"};

// The table compiled into this program.
std::span<const PageFile> pageFiles();

// The file a table entry with this name holds; none when the table has no such file.
const PageFile* findPageFile(std::span<const PageFile> files, std::string_view fileName);

struct ServedFile {
    const PageFile* file;
    std::string_view mimeType;
};

// Answers a request path: the query and fragment are cut, leading "/" removed, the empty path is
// "index.html"; the last path component names the file (case-sensitive; a path ending in "/"
// names none); "desktop_shim.js" is never served, under any path. None when nothing is served.
std::optional<ServedFile> serveResource(std::span<const PageFile> files, std::string_view path);

// "text/html", "text/css", "text/javascript" or "application/octet-stream" by the name's ending.
std::string_view mimeTypeFor(std::string_view fileName);

}  // namespace fernhollow::panelhost
