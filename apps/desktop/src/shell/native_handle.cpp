/*
 * Checks that a widget's GdkWindow exists and belongs to X11 before asking GDK for its id.
 */
#include "shell/native_handle.hpp"

#include <gdk/gdkx.h>

namespace ortle::desktop {

std::uint64_t x11_window_id(GtkWidget* window) {
    GdkWindow* gdk = gtk_widget_get_window(window);
    if (gdk == nullptr || !GDK_IS_X11_WINDOW(gdk)) return 0;
    return static_cast<std::uint64_t>(gdk_x11_window_get_xid(gdk));
}

}  // namespace ortle::desktop
