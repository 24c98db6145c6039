// ortle-desktop: the tablature editor and studio.

#include "ortle/base/fatal.hpp"
#include "shell/shell.hpp"

int main(int argc, char** argv) {
    ortle::base::name_this_thread("main");
    return ortle::desktop::shell::run(argc, argv);
}
