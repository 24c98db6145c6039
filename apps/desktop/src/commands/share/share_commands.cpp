/*
 * Puts packaging and unpacking of songs behind three commands. Sharing goes from the open document
 * through a snapshot and its media folder to write_package; opening goes from the Documents folder
 * to read_package. Handlers take their arguments from the dispatcher and return a Result, so a
 * failure on the way reaches the caller as its sentence.
 */
#include "commands/share/share_commands.hpp"

#include <system_error>

#include "app/document_names.hpp"
#include "app/folders.hpp"
#include "ortle/base/safe_file.hpp"
#include "ortle/base/try.hpp"
#include "ortle/document/files.hpp"
#include "ortle/project/clips/recorded_takes.hpp"

namespace ortle::desktop {

namespace fs = std::filesystem;

base::Result<PackageMeta> share_package_body(Docs& docs, const std::string& dest, const project::ShareInfo& info,
                                             const std::vector<std::string>& audio_files) {
    // ORTLE_TAKE returns the snapshot's error at once, so without an open song neither the media
    // folder is asked for nor `dest` touched.
    ORTLE_TAKE(snapshot, save_snapshot(docs));
    auto media = with_open_document(docs, [&](OpenDocument& document) { return docs.engine().media_folder(document); });
    if (!media) return base::fail(std::move(media).error());
    std::vector<fs::path> files(audio_files.begin(), audio_files.end());
    return write_package(dest, snapshot.song_bytes, snapshot.project, *media, info, files,
                         project::utc_timestamp());
}

base::Result<OpenedPackage> open_package_body(const App& app, const std::string& path) {
    const auto documents = documents_folder(app.environment());
    if (!documents) return base::fail(std::string(kUnknownPath));
    const fs::path base = unpack_folder_in(*documents);
    std::error_code ec;
    // A folder that already exists leaves `ec` clear, so opening a second package passes; a plain
    // file in the way ends here with the system's text.
    fs::create_directories(base, ec);
    if (ec) return base::fail(base::os_error_text(ec.value()));
    return read_package(path, base);
}

void register_share_commands(CommandSet& commands) {
    // The resolvers after the lambda match its parameters by position, so a new parameter needs
    // its resolver at the same place.
    declare(commands, {"share_package", Async, Family::Hub, Plain},
            make_handler(
                [](Docs& docs, std::string dest, project::ShareInfo info,
                   std::vector<std::string> audio_files) -> base::Result<PackageMetaFields> {
                    ORTLE_TAKE(meta, share_package_body(docs, dest, info, audio_files));
                    return package_meta_fields(meta);
                },
                state<Docs>("docs"), arg<std::string>("dest"), arg<project::ShareInfo>("info"),
                arg<std::vector<std::string>>("audioFiles")));
    declare(commands, {"open_package", Async, Family::Hub, Plain},
            make_handler(
                [](App& app, std::string path) { return open_package_body(app, path); },
                app_handle(), arg<std::string>("path")));
    // Needs neither App nor Docs, only the path, so it answers without an open song.
    declare(commands, {"package_info", Sync, Family::Hub, Plain},
            make_handler(
                [](std::string path) -> base::Result<PackageMetaFields> {
                    ORTLE_TAKE(meta, package_meta(path));
                    return package_meta_fields(meta);
                },
                arg<std::string>("path")));
}

}  // namespace ortle::desktop
