#pragma once
// The song package ".tnvpkg" (also read as ".ortlepkg"): a zip archive of "song.ortle" (the
// project file of the song, its project naming no media folder), the takes and samples under
// "song Audio/", the extra audio the user chose under "audio/", and last the description
// "meta.json". Written from a snapshot of the open document, checked and described without
// unpacking, and unpacked into a new folder of its own from which the song opens like a saved
// project (its media folder being "song Audio" beside it).

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/arguments.hpp"
#include "ortle/base/result.hpp"
#include "ortle/project/root/project.hpp"
#include "ortle/project/sharing/share_info.hpp"
#include "share/package_meta.hpp"

namespace ortle::desktop {

inline constexpr std::string_view kPackageSongEntry = "song.ortle";
inline constexpr std::string_view kPackageMetaEntry = "meta.json";
inline constexpr std::string_view kPackageMediaFolder = "song Audio";
inline constexpr std::string_view kPackageAudioFolder = "audio";
inline constexpr std::string_view kPackageApp = "Tunvale 0.1.0";

// The most bytes an unpacked entry, and all of them together, may hold (2^31).
inline constexpr std::uint64_t kPackageMaxBytes = std::uint64_t{1} << 31;
// The most bytes of "meta.json" that are read.
inline constexpr std::uint64_t kPackageMetaMaxBytes = std::uint64_t{1} << 20;

// A package unpacked: the new folder, its "song.ortle", and the description.
struct OpenedPackage {
    std::string folder;
    std::string song_path;
    PackageMeta meta;
};

// The answer of open_package: {"folder", "songPath", "meta"}, the description as its fifteen
// members.
inline auto describe_json(json::Tag<OpenedPackage>) {
    using O = OpenedPackage;
    return json::record<O>("OpenedPackage", json::field("folder", &O::folder), json::field("songPath", &O::song_path),
                           json::field("meta", &O::meta).with<PackageMetaAsFields>());
}

// Writes the package of the song (song-file bytes) and its project to `dest`: takes and samples
// from `media_folder`, the chosen `audio_files` with their content-credentials files, and the
// description with `info` and the time text `created`. The archive is written to a temporary
// file of its own beside `dest`, which takes `dest`'s place only when the whole package is
// written; on any failure it is removed and `dest` stays as it was. Gives the description.
base::Result<PackageMeta> write_package(const std::filesystem::path& dest, std::span<const std::uint8_t> song_bytes,
                                        const project::Project& project, const std::filesystem::path& media_folder,
                                        const project::ShareInfo& info,
                                        const std::vector<std::filesystem::path>& audio_files,
                                        const std::string& created);

// The description of the package at `path`, read from at most 1 MiB of "meta.json"; nothing is
// written. Refuses a file that is no zip ("Not a Tunvale package."), one without "meta.json",
// a description that does not read or whose format is not "ortle-package/…".
base::Result<PackageMeta> package_meta(const std::filesystem::path& path);

// Unpacks the package at `path` into a new folder directly below `base` (which must exist),
// named after its title (n, "n (2)", "n (3)" …). Every entry is checked before anything is
// written: only "song.ortle", "meta.json" and safe file names directly under "audio/" and
// "song Audio/" (folder entries passed over), at most 2^31 bytes each and in all, and a song.
// The entries go into a hidden temporary folder beside the new one, as regular files only,
// each created afresh; an entry that gives more than it declares ends the unpack. The
// temporary folder takes the new folder's name only when everything is out, and is removed on
// any failure, so no half-unpacked folder is ever left.
base::Result<OpenedPackage> read_package(const std::filesystem::path& path, const std::filesystem::path& base);

// read_package as the start-up and second-start paths unpack a package their arguments name:
// the path of its song.
PackageUnpacker package_unpacker();

// The sentences of the package operations, each with a path and the system's error text.
std::string take_missing_error(const std::filesystem::path& path, std::string_view error);
std::string sample_missing_error(const std::filesystem::path& path, std::string_view error);
std::string read_error_text(const std::filesystem::path& path, std::string_view error);
std::string write_error_text(const std::filesystem::path& path, std::string_view error);
std::string create_error_text(const std::filesystem::path& path, std::string_view error);

// A path as the user reads it (bytes that are not UTF-8 shown as U+FFFD).
std::string package_path_text(const std::filesystem::path& path);

}  // namespace ortle::desktop
