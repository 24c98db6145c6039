// ortle-plughost: one process per hosted plug-in (see server/command_line.hpp).
#include <cstdlib>

#include "server/command_line.hpp"

int main(int argc, char** argv) { std::exit(ortle::plughost::host_main(argc, argv)); }
