#pragma once
// The application icon as PNG images of 32, 128 and 256 pixels, built into the program from the
// front end's drawn icons; the shell makes them the default icon of every window.

#include <cstddef>
#include <span>

namespace ortle::desktop::shell {

struct AppIcon {
    const unsigned char* bytes;
    std::size_t size;
};

std::span<const AppIcon> app_icons();

}  // namespace ortle::desktop::shell
