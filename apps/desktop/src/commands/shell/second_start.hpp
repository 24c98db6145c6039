#pragma once
// The files named at start and by a later start of the program. The first start's own
// arguments are read by the commands startup_path (the document to open) and startup_preset;
// a second start hands its arguments and working folder to the running program, which announces
// the document to every window (`open-file`, `open-file-error`) and brings `main` to the front.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "answers/support_payloads.hpp"
#include "app/arguments.hpp"
#include "ortle/base/result.hpp"

namespace ortle::desktop {

// The events of a second start: a preset file imported (the importer's summary, as the
// startup_preset command answers it) or the sentence why not, and the document to open or the
// sentence why there is none.
inline constexpr auto kPresetImported = declare_event<ImportedPreset>("preset-imported");
inline constexpr auto kPresetImportError = declare_event<std::string>("preset-import-error");
inline constexpr auto kOpenFile = declare_event<std::string>("open-file");
inline constexpr auto kOpenFileError = declare_event<std::string>("open-file-error");

// The process's arguments without its own path, then the paths kept in OpenedFiles.
std::vector<std::string> read_opened_files(App& app);

// The body of startup_path: the document the front end is to open, none, or a sentence
// ("unknown path" without a Documents folder).
base::Result<std::optional<std::string>> startup_path_body(App& app, const DocumentImports& imports);

// The body of startup_preset: the import summary of the first preset file among the start
// arguments and opened files, or none when there is no such file or nothing imports presets yet
// (such files are then passed over, as a second start passes them over); the import's sentence
// when it fails.
base::Result<std::optional<ImportedPreset>> startup_preset_body(App& app, const DocumentImports& imports);

// A path of one of the program's kinds given relative to `working_folder` made absolute against
// it; every other argument as it is.
std::string resolve_against(const std::string& argument, const std::string& working_folder);

// The running program's side of a second start, with its arguments (without its program path)
// and its working folder: first the preset (`preset-imported` or `preset-import-error`), then
// the document (`open-file` or `open-file-error`), then `main` un-minimised and focused.
void handle_second_instance(App& app, const std::vector<std::string>& args, const std::string& working_folder,
                            const DocumentImports& imports);

// The single-instance callback: `argv` is the second start's whole argument list, its program
// path first; arguments that are not UTF-8 are read with replacement characters.
void on_second_instance(App& app, const std::vector<std::string>& argv, const std::string& working_folder,
                        const DocumentImports& imports);

}  // namespace ortle::desktop
