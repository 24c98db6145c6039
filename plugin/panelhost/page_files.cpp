/*
 * Answers page requests from a table in memory. serveResource cuts a request path down to its last
 * component, looks that name up with findPageFile and pairs the entry with the type that
 * mimeTypeFor reads from the ending. The result points into the caller's table, so the table must
 * outlive it.
 */
#include "page_files.hpp"

namespace fernhollow::panelhost {

const PageFile* findPageFile(std::span<const PageFile> files, std::string_view fileName) {
    for (const PageFile& file : files)
        if (fileName == file.fileName) return &file;
    return nullptr;
}

std::string_view mimeTypeFor(std::string_view fileName) {
    if (fileName.ends_with(".html")) return "text/html";
    if (fileName.ends_with(".css")) return "text/css";
    if (fileName.ends_with(".js")) return "text/javascript";
    return "application/octet-stream";
}

std::optional<ServedFile> serveResource(std::span<const PageFile> files, std::string_view path) {
    // Traced: "//gyre/ui.js?v=2" loses its query, then its leading slashes, and "gyre/ui.js" ends
    // as the lookup name "ui.js".
    if (const auto query = path.find('?'); query != std::string_view::npos) path = path.substr(0, query);
    if (const auto fragment = path.find('#'); fragment != std::string_view::npos) path = path.substr(0, fragment);
    while (!path.empty() && path.front() == '/') path.remove_prefix(1);
    if (path.empty()) path = "index.html";
    const auto slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    // The shim is injected into every document; no path serves it as a file.
    if (name.empty() || name == "desktop_shim.js") return std::nullopt;
    const PageFile* file = findPageFile(files, name);
    if (file == nullptr) return std::nullopt;
    return ServedFile{file, mimeTypeFor(name)};
}

}  // namespace fernhollow::panelhost
