#pragma once
// A second start of the program as the shell hands it on: the running program's side of it with
// the program's own importers of share packages and preset files.

#include <string>
#include <vector>

#include "app/app.hpp"

namespace ortle::desktop {

// `argv` is the second start's whole argument list, its program path first; `working_folder` is
// its working folder. Imports the first preset file, opens the document the arguments name and
// brings `main` to the front, each told to the windows by its event.
void take_second_start(App& app, const std::vector<std::string>& argv, const std::string& working_folder);

}  // namespace ortle::desktop
