/*
 * Reports and clears what an unexpected end of the program left behind: a flag in memory and a
 * folder of reports on disk. Both bodies get the flag from with_start_flag and find the folder
 * through the environment, so they fail alike without a data folder.
 */
#include "commands/support/crash_commands.hpp"

#include <system_error>

#include "app/folders.hpp"
#include "ortle/base/safe_file.hpp"

namespace ortle::desktop {

base::Result<CrashState> crash_state_body(UnexpectedExit& start, const Environment& environment) {
    // The guard lives until the return, so the reports are listed with the flag still locked.
    auto flag = start.value.lock();
    const auto folder = app_data_folder(environment);
    if (!folder) return base::fail(kNoDataFolderText);
    return CrashState{*flag, list_crash_reports(*folder)};
}

base::Result<void> clear_crash_reports_body(UnexpectedExit& start, const Environment& environment) {
    const auto folder = app_data_folder(environment);
    if (!folder) return base::fail(kNoDataFolderText);
    const auto reports = *folder / std::string(kCrashReportsFolder);
    std::error_code ec;
    // symlink_status does not follow a link, so a dangling one still counts as present and is
    // removed itself. A missing folder is no failure: there is nothing to delete and the flag is
    // cleared all the same.
    const bool present = std::filesystem::symlink_status(reports, ec).type() != std::filesystem::file_type::not_found;
    if (present && !ec) {
        std::filesystem::remove_all(reports, ec);
        // Returning before the flag is reset keeps the unexpected exit on record when the deletion
        // fails.
        if (ec) return base::fail(base::os_error_text(ec.value()));
    }
    *start.value.lock() = false;
    return {};
}

namespace {

// The flag is made by the set-up hook, after the commands are registered, so it is looked up
// per call; before the hook has run there is none, which reads as no unexpected exit.
template <class Body>
auto with_start_flag(App& app, Body body) {
    if (auto* found = app.states().find<UnexpectedExit>()) return body(*found);
    // This local flag ends with the call, so clearing it leaves no trace, while the reports on
    // disk are still deleted.
    UnexpectedExit none(false);
    return body(none);
}

}  // namespace

void register_crash_commands(CommandSet& commands) {
    declare(commands, {"crash_state", Sync, Family::Support, Plain},
            make_handler(
                [](App& a) {
                    return with_start_flag(
                        a, [&](UnexpectedExit& f) { return crash_state_body(f, a.environment()); });
                },
                app_handle()));
    declare(commands, {"clear_crash_reports", Sync, Family::Support, Plain},
            make_handler(
                [](App& a) {
                    return with_start_flag(
                        a, [&](UnexpectedExit& f) { return clear_crash_reports_body(f, a.environment()); });
                },
                app_handle()));
}

}  // namespace ortle::desktop
