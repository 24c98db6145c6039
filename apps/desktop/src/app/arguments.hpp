#pragma once
// What the program's arguments are, by the end of their text (ASCII letters compared without
// case, no file looked at), and which document a list of them names:
//   song ".kve"; project ".tnv", ".ortle"; share package ".tnvpkg", ".ortlepkg"; preset ".tnvpreset";
//   a file the File menu imports: Guitar Pro ".gp5", ".gpx", ".gp", MusicXML ".musicxml", ".xml",
//   ".mxl", MIDI ".mid", ".midi", text tab ".txt" (the front end picks the import by the ending).

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ortle/base/result.hpp"

namespace ortle::desktop {

// The summary of an imported preset file (answers/support_payloads.hpp).
struct ImportedPreset;

class App;

bool is_song_path(std::string_view path);
bool is_project_path(std::string_view path);
bool is_package_path(std::string_view path);
bool is_preset_path(std::string_view path);
bool is_import_path(std::string_view path);

// The managed state of the paths handed to the program after its start, taken as further
// arguments after the process's own. Created empty.
class OpenedFiles {
public:
    void add(std::string path);
    // A copy of the paths in their order; the lock is held only while copying.
    std::vector<std::string> paths() const;

private:
    mutable std::mutex mutex_;
    std::vector<std::string> paths_;
};

// Unpacks a share package into a new folder below `folder`; the unpacked song's path, or the
// sentence why not.
using PackageUnpacker = std::function<base::Result<std::string>(const std::string& package,
                                                                const std::filesystem::path& folder)>;

// Imports a preset file; the import summary, or the sentence why not.
using PresetImporter = std::function<base::Result<ImportedPreset>(App& app, const std::string& path)>;

// What turns share packages and preset files into something the program can use. Either may be
// missing: its arguments are then passed over.
struct DocumentImports {
    PackageUnpacker unpack_package;
    PresetImporter import_preset;
};

// The document a list of arguments names: the first song or project, unchanged; else the first
// file of an import format, unchanged; else the song unpacked from the first share package (only that one is tried), after creating
// `unpack_folder`; else none. Without an unpacker, share packages are passed over.
base::Result<std::optional<std::string>> startup_file_from_args(const std::vector<std::string>& args,
                                                                const std::filesystem::path& unpack_folder,
                                                                const PackageUnpacker& unpacker);

// The folder share packages from the command line are unpacked into: Documents/Tunvale/Downloads.
std::filesystem::path unpack_folder_in(const std::filesystem::path& documents);

// The text of the error when the user's Documents folder cannot be resolved.
inline constexpr std::string_view kUnknownPath = "unknown path";

}  // namespace ortle::desktop
