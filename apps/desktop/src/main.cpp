// ortle-desktop: the tablature editor and studio.

#include "addins/wasm/engine_options.hpp"
#include "ortle/base/fatal.hpp"
#include "shell/shell.hpp"
#include "app/crash.hpp"
#include "ortle/base/page_painting.hpp"

int main(int argc, char** argv) {
    ortle::base::name_this_thread("main");
    // Before anything can start a thread: it sets the environment the page processes inherit.
    ortle::base::choose_page_painting();
    // Before WebKitGTK starts the script engine that add-ins run on: its settings, and the crash
    // handlers, which the engine's own fault handlers go in front of.
    ortle::desktop::install_crash_signal_handlers();
    ortle::desktop::wasm::prepare_engine();
    return ortle::desktop::shell::run(argc, argv);
}
