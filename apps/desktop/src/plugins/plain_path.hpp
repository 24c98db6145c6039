#pragma once
// The two rules every file list of the shipped plug-ins and packs is checked by: where a listed
// path may point, and when a listed SHA-256 digest matches a file.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace ortle::desktop {

// Whether `path` is a plain relative path: split at "/" and "\", every component an ordinary
// name. A leading separator (a root), a drive prefix ("C:" before anything else), a first "."
// component or a ".." component anywhere make it not plain; empty components and "." components
// after the first are passed over; the empty path is plain (it names the folder itself).
bool is_plain_relative_path(std::string_view path);

// The ordinary names of a plain relative path in order ("a//./b" gives "a", "b"); empty for a
// path that is not plain, and for the empty path.
std::vector<std::string_view> plain_components(std::string_view path);

// `folder` with the plain components of `relative` appended one by one.
std::filesystem::path join_names(const std::filesystem::path& folder, std::string_view relative);

// Whether a computed digest (lower-case hexadecimal) matches a listed one: the same length and
// the same characters, ASCII case ignored. An empty listed digest matches nothing.
bool digest_matches(std::string_view computed, std::string_view listed);

}  // namespace ortle::desktop
