// ortle-desktop: the tablature editor and studio.

#include "shell/shell.hpp"

int main(int argc, char** argv) { return ortle::desktop::shell::run(argc, argv); }
