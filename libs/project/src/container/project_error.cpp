/*
 * Turns project errors into readable text, checks the names of plug-in states and derives the side
 * path that a save is given.
 */
#include "ortle/project/container/project_error.hpp"

namespace ortle::project {

std::string project_error_text(const ProjectError& error) {
    switch (error.kind) {
        case ProjectError::Kind::Io: return error.text;
        case ProjectError::Kind::NotProject: return "not a Tunvale project: " + error.text;
        case ProjectError::Kind::UnreadableSong: return "the song inside the project can't be read: " + error.text;
        case ProjectError::Kind::UnreadableSettings: return "the project settings can't be read: " + error.text;
    }
    return error.text;
}

bool is_valid_state_name(std::string_view name) {
    // A name has 1 to 100 bytes and no leading dot. The loop lets no slash through, so a name
    // cannot add a folder level to its archive entry.
    if (name.empty() || name.size() > 100 || name.front() == '.') return false;
    for (const char c : name) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                        c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}

std::filesystem::path saving_path(const std::filesystem::path& target) {
    const std::string file = target.filename().string();
    const auto dot = file.rfind('.');
    // A leading dot does not count as the start of an extension: demo.abc gives demo.ortle.saving,
    // but .abc gives .abc.ortle.saving.
    std::string name = (dot == std::string::npos || dot == 0) ? file + ".ortle.saving" : file.substr(0, dot) + ".ortle.saving";
    return target.parent_path() / name;
}

}  // namespace ortle::project
