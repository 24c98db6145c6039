#pragma once
// The window shell of ortle-desktop: GTK 3 windows holding WebKitGTK 4.1 web views that load the
// front end from the app scheme, the bridge that carries the pages' calls to the dispatcher and
// the back end's events to the pages, the shell's own operations (windows, monitors, dialogs),
// the single-instance hand-over and the automation mode for WebKitWebDriver.

namespace ortle::desktop::shell {

// The whole program: never returns while the event loop runs; the exit status when it ends.
int run(int argc, char** argv);

}  // namespace ortle::desktop::shell
