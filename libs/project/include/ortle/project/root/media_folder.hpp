#pragma once
// Where a document's audio files live, and the check that keeps names read from project data
// inside the folder they are meant for.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "ortle/project/arrangement/arrangement.hpp"

namespace ortle::project {

// True when the path names a project file: it ends in ".tnv" or ".ortle", ASCII letters in
// any case. Paths of 3 characters or fewer are none.
bool is_project_path(std::string_view path);

// The folder for the audio of documents that are not saved as a project: "Tunvale/Unsaved
// audio" inside the user's local data folder.
std::filesystem::path unsaved_audio_folder(const std::filesystem::path& local_data);

// True when a media folder name from project data is one plain folder name: not empty, not "."
// or "..", without "/" or NUL. Anything else could place a received project's files elsewhere.
bool is_plain_folder_name(std::string_view name);

// The folder that holds the document's audio. For a project path: the project file's folder
// joined with the arrangement's media folder when that is a plain folder name (an absolute path,
// a path of several parts or one that climbs out counts as unset), else with "{stem} Audio"
// ("Song Audio" when the path has no file name). For no path or a song file: `unsaved_audio`.
// Only computes; creates nothing and never fails.
std::filesystem::path media_folder(std::optional<std::string_view> document_path, const Arrangement& arrangement,
                                   const std::filesystem::path& unsaved_audio);

// True when a relative name stays inside the folder it is joined to: walking its components
// ("/" between them), ".." never climbs above the start. An absolute name gives false.
bool stays_inside_folder(std::string_view relative_name);

// True for a bare file name: not empty, not beginning with ".", without "/", ":", "\\" or NUL.
// Every file name from project data that is joined to the media folder (a take's file, a sample,
// a pass of an unfinished take) must be one, so that it names a file of that folder.
bool is_bare_file_name(std::string_view name);

// "{track}: {file} is not a file of the media folder." for a take whose file is no bare name.
std::string not_a_media_file(std::string_view track, std::string_view file);

}  // namespace ortle::project
