#pragma once
// The error of opening and saving a project file, the rule for plug-in state names, and the
// temporary name a save writes to.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace ortle::project {

// Saved plug-in states by name, in ascending byte order of the names.
using PluginStates = std::map<std::string, std::vector<std::uint8_t>>;

struct ProjectError {
    enum class Kind : std::uint8_t {
        Io,                  // an I/O error; its text is shown as it is
        NotProject,          // "not a Tunvale project: {}"
        UnreadableSong,      // "the song inside the project can't be read: {}"
        UnreadableSettings,  // "the project settings can't be read: {}"
    };
    Kind kind = Kind::Io;
    std::string text;  // the finished inner text

    bool operator==(const ProjectError&) const = default;
};

// The text shown to the user: the inner text after the variant's prefix.
std::string project_error_text(const ProjectError& error);

// Whether `name` may name a plug-in state: 1 to 100 characters, each an ASCII letter, digit,
// ".", "_" or "-", the first not ".".
bool is_valid_state_name(std::string_view name);

// The temporary file a save writes first: the target with its extension replaced by
// "ortle.saving" (a leading "." does not start an extension; no extension: ".ortle.saving" added).
std::filesystem::path saving_path(const std::filesystem::path& target);

}  // namespace ortle::project
