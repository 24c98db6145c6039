/*
 * Turns the paths given at a start into a document to open and a preset to import. The first start
 * is asked through the two startup bodies, which each read the argument list anew and return their
 * result. A later start is pushed instead: on_second_instance decodes its arguments,
 * handle_second_instance makes them absolute, and the results go out as events. Both ways share
 * startup_file_from_args and the functions in DocumentImports.
 */
#include "commands/shell/second_start.hpp"

#include "app/folders.hpp"
#include "dispatch/invocation.hpp"
#include "ortle/base/try.hpp"
#include "ortle/base/utf8.hpp"

namespace ortle::desktop {

std::vector<std::string> read_opened_files(App& app) {
    std::vector<std::string> out;
    const auto& own = app.arguments();
    // The size check guards begin() + 1, which would step past the end of an empty list.
    if (own.size() > 1) out.assign(own.begin() + 1, own.end());
    if (const auto* opened = app.states().find<OpenedFiles>()) {
        auto kept = opened->paths();
        out.insert(out.end(), kept.begin(), kept.end());
    }
    return out;
}

base::Result<std::optional<std::string>> startup_path_body(App& app, const DocumentImports& imports) {
    const auto args = read_opened_files(app);
    const auto documents = documents_folder(app.environment());
    if (!documents) return base::fail(std::string(kUnknownPath));
    return startup_file_from_args(args, unpack_folder_in(*documents), imports.unpack_package);
}

base::Result<std::optional<ImportedPreset>> startup_preset_body(App& app, const DocumentImports& imports) {
    if (!imports.import_preset) return std::optional<ImportedPreset>{};
    for (const auto& a : read_opened_files(app)) {
        if (!is_preset_path(a)) continue;
        // A failed import returns its error here, so later presets in the list are not tried.
        ORTLE_TAKE(summary, imports.import_preset(app, a));
        return std::optional<ImportedPreset>{std::move(summary)};
    }
    return std::optional<ImportedPreset>{};
}

std::string resolve_against(const std::string& argument, const std::string& working_folder) {
    const bool ours = is_song_path(argument) || is_project_path(argument) || is_package_path(argument) ||
                      is_preset_path(argument) || is_import_path(argument);
    // The emptiness tests stand before front(), which needs at least one character. Without an
    // absolute working folder there is nothing to resolve against, and the argument stays
    // relative.
    if (!ours || argument.empty() || argument.front() == '/' || working_folder.empty() ||
        working_folder.front() != '/')
        return argument;
    std::string_view rest = argument;
    // Strips leading "./" and the slashes after it: ".//a/b" becomes "a/b", which under "/work"
    // gives "/work/a/b". A leading "../" is kept, giving "/work/../a".
    while (rest.size() > 2 && rest.substr(0, 2) == "./") {
        rest.remove_prefix(2);
        while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
    }
    std::string out = working_folder;
    if (out.back() != '/') out.push_back('/');
    out.append(rest);
    return out;
}

void handle_second_instance(App& app, const std::vector<std::string>& given, const std::string& working_folder,
                            const DocumentImports& imports) {
    std::vector<std::string> args;
    args.reserve(given.size());
    for (const auto& a : given) args.push_back(resolve_against(a, working_folder));

    if (imports.import_preset) {
        for (const auto& a : args) {
            if (!is_preset_path(a)) continue;
            auto summary = imports.import_preset(app, a);
            if (summary) app.emit(kPresetImported, *summary);
            else app.emit(kPresetImportError, summary.error());
            // Only the first preset is imported, whether that succeeds or fails.
            break;
        }
    }

    if (const auto documents = documents_folder(app.environment()); !documents) {
        app.emit(kOpenFileError, std::string(kUnknownPath));
    } else {
        // An empty optional announces nothing; `main` is still brought forward below.
        auto file = startup_file_from_args(args, unpack_folder_in(*documents), imports.unpack_package);
        if (!file) app.emit(kOpenFileError, file.error());
        else if (*file) app.emit(kOpenFile, **file);
    }

    if (WindowControl* windows = app.windows()) windows->present("main");
}

void on_second_instance(App& app, const std::vector<std::string>& argv, const std::string& working_folder,
                        const DocumentImports& imports) {
    std::vector<std::string> args;
    // Starting at 1 skips the program path, and an empty `argv` gives no arguments.
    for (std::size_t i = 1; i < argv.size(); ++i) args.push_back(base::decode_utf8_lossy(argv[i]));
    handle_second_instance(app, args, base::decode_utf8_lossy(working_folder), imports);
}

}  // namespace ortle::desktop
