#pragma once
// The X11 window id of a realised GTK window, apart from the shell so that the X11 headers (whose
// names clash with the shell's own) stay in one file.

#include <gtk/gtk.h>

#include <cstdint>

namespace ortle::desktop {

// 0 when the widget has no window yet or the display is not X11 (Wayland).
std::uint64_t x11_window_id(GtkWidget* window);

}  // namespace ortle::desktop
