/*
 * Checks for, downloads and installs updates, with the manifest fetched afresh in each step, so
 * nothing learned in one is carried to the next. The download verifies the installer in memory
 * before writing it to the "Updates" folder and hands back its path. The install takes such a
 * path, verifies the file again, starts it and only then requests the exit. Failures return early
 * as sentences for the caller. The handlers at the end supply the built-in source, the running
 * version and the guards.
 */
#include "commands/support/update_commands.hpp"

#include <system_error>
#include <utility>

#include "app/document_names.hpp"
#include "app/folders.hpp"
#include "app/identity.hpp"
#include "app/text_bytes.hpp"
#include "audio/audio_state.hpp"
#include "ortle/audio/engine/engine.hpp"
#include "ortle/base/safe_file.hpp"
#include "ortle/base/try.hpp"
#include "ortle/base/utf8.hpp"
#include "ortle/document/docs.hpp"
#include "ortle/document/files.hpp"
#include "ortle/net/download.hpp"
#include "support/installer_start.hpp"
#include "support/recovery.hpp"
#include "support/update_verify.hpp"

namespace ortle::desktop {

namespace fs = std::filesystem;

namespace {

// The refusal while work could be lost: recording first, then unsaved changes.
base::Result<void> check_guards(const InstallGuards& guards) {
    // A guard left empty is skipped and blocks nothing. With both a recording and unsaved changes,
    // the caller hears about the recording first.
    if (guards.recording && guards.recording()) return base::fail(std::string(kInstallWhileRecordingText));
    if (guards.unsaved && guards.unsaved()) return base::fail(std::string(kInstallUnsavedText));
    return {};
}

// A record left half-changed by a failed command counts as unsaved: installing could lose it.
bool document_dirty(Docs& docs) { return document_change_probe(docs).state == ChangeProbe::State::Unsaved; }

// Without an engine the answer is false. The audio lock lasts until the return, so it is free
// again before the next guard asks about the document.
bool audio_recording_active(Audio& audio) {
    auto core = audio.core.lock();
    return core->engine && audio::engine_recording_active(*core->engine);
}

}  // namespace

// Only builds the path: the folder may not exist yet, and the download creates it.
base::Result<fs::path> updates_folder(const Environment& environment) {
    const auto folder = app_data_folder(environment);
    if (!folder) return base::fail(kNoDataFolderText);
    return *folder / "Updates";
}

base::Result<UpdateStatus> update_check_body(const UpdateSource& source, std::string_view current) {
    // Without a public key nothing could ever be verified: updates are not set up in this build,
    // and no request leaves the machine.
    if (source.public_key.empty()) return UpdateStatus{.configured = false, .current = std::string(current), .available = {}};
    // A failed fetch ends the check with the fetch's own error, which differs from the
    // unconfigured answer above: that one is a success with configured set to false.
    ORTLE_TAKE(manifest, fetch_manifest(source));
    return update_status(current, manifest);
}

// The order keeps the costly and lasting steps last: folder lookup, manifest, version test,
// download, verification, then the disk.
base::Result<std::string> update_download_body(const UpdateSource& source, const Environment& environment,
                                               std::string_view current) {
    ORTLE_TAKE(folder, updates_folder(environment));
    ORTLE_TAKE(manifest, fetch_manifest(source));
    // Stops before the installer is fetched, so a manifest that offers nothing newer costs one
    // small request.
    if (!is_newer_version(current, manifest.version))
        return base::fail(manifest.version + " isn't newer than this version (" + std::string(current) + ").");
    // kInstallerLimit is passed to the download here and to the file read in update_install_body,
    // so both steps must keep the same limit: a file accepted here has to be readable there.
    ORTLE_TAKE(bytes, net::fetch_update_file(manifest.url, kInstallerLimit, source.rule));
    // Nothing has been written yet, so bytes that fail verification leave no file in "Updates".
    ORTLE_TRY(verify_update(bytes_of(bytes), manifest, source.public_key));
    std::error_code error;
    // A folder that already exists is no error here; only a real failure sets the code.
    fs::create_directories(folder, error);
    if (error) return base::fail(base::os_error_text(error.value()));
    const fs::path target = folder / installer_file_name(manifest.version, manifest.url);
    if (auto saved = base::write_file_safely(target, bytes_of(bytes)); !saved)
        return base::fail("Could not save the update: " + saved.error());
    // The whole path is returned, not just the name, because update_install_body compares the
    // parent of the path it gets with the "Updates" folder.
    return base::decode_utf8_lossy(target.native());
}

base::Result<void> update_install_body(const Environment& environment, ExitRequest& exit, const UpdateSource& source,
                                       const InstallGuards& guards, const std::string& path) {
    // Asked first so that a refusal comes at once, before any network or file work.
    ORTLE_TRY(check_guards(guards));
    ORTLE_TAKE(folder, updates_folder(environment));
    const fs::path file(path);
    // The comparison is on the path's text, without looking at the disk. For a folder D/Updates,
    // "D/Updates/a.exe" passes, "D/Updates/sub/a.exe" has the parent "D/Updates/sub" and is
    // refused, and a bare "a.exe" has no parent at all.
    if (!file.has_parent_path() || file.parent_path() != folder) return base::fail(std::string(kNotDownloadedUpdateText));
    ORTLE_TAKE(manifest, fetch_manifest(source));
    ORTLE_TAKE(bytes, read_whole_file(path, kInstallerLimit));
    // The file has lain on disk since the download, so its earlier verification is not relied on.
    ORTLE_TRY(verify_update(bytes, manifest, source.public_key));
    // An edit or a recording may have begun while the manifest was fetched and the file checked.
    ORTLE_TRY(check_guards(guards));
    // The installer gets the bytes just verified rather than a second read of the file, so what
    // starts is what was checked.
    if (auto started = start_installer(bytes, file.filename().string(), installer_arguments(path)); !started)
        return base::fail("Could not start the installer: " + started.error());
    // Reached only after a successful start; if starting fails, the program keeps running.
    exit.request(0);
    return {};
}

void register_update_commands(CommandSet& commands) {
    declare(commands, {"update_check", Async, Family::Support, Plain},
            make_handler([](App&) { return update_check_body(built_in_update_source(), kVersion); },
                         app_handle()));
    declare(
        commands, {"update_download", Async, Family::Support, Plain},
        make_handler(
            [](App& a) { return update_download_body(built_in_update_source(), a.environment(), kVersion); },
            app_handle()));
    declare(commands, {"update_install", Sync, Family::Support, Plain},
            make_handler(
                [](App& a, Docs& docs, Audio& audio, ExitRequest& exit, std::string path) {
                    // Both lambdas capture by reference, which holds because the guards are used
                    // only within this call.
                    const InstallGuards guards{[&] { return audio_recording_active(audio); },
                                               [&] { return document_dirty(docs); }};
                    return update_install_body(a.environment(), exit, built_in_update_source(), guards, path);
                },
                app_handle(), state<Docs>("docs"), state<Audio>("audio"), state<ExitRequest>("exit"),
                arg<std::string>("path")));
}

}  // namespace ortle::desktop
