#pragma once
// The native handles of the program's windows, for what must own a window of another process
// (a hosted plug-in's editor): on X11 the window's XID, 0 under Wayland, before the window is
// realised and for a label without a window. The shell implements it beside WindowControl and
// answers from any thread.

#include <cstdint>
#include <string_view>

#include "app/app.hpp"

namespace ortle::desktop {

class WindowHandles {
public:
    virtual ~WindowHandles() = default;
    virtual std::uint64_t native_handle(std::string_view label) = 0;
};

// The handle of the window `label` through the application's windows; 0 when they give none.
inline std::uint64_t native_window_handle(const App& app, std::string_view label) {
    auto* handles = dynamic_cast<WindowHandles*>(app.windows());
    return handles != nullptr ? handles->native_handle(label) : 0;
}

}  // namespace ortle::desktop
