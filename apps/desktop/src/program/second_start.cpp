/*
 * Binds the share-package unpacker and the preset importer to the shell's second-start handler, so
 * callers pass only the arguments and working folder.
 */
#include "program/second_start.hpp"

#include "app/arguments.hpp"
#include "commands/shell/second_start.hpp"
#include "presets/preset_files.hpp"
#include "share/package.hpp"

namespace ortle::desktop {

void take_second_start(App& app, const std::vector<std::string>& argv, const std::string& working_folder) {
    on_second_instance(app, argv, working_folder, DocumentImports{package_unpacker(), preset_importer()});
}

}  // namespace ortle::desktop
