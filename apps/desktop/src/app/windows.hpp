#pragma once
// What the back end may do to the program's windows, found by label. The shell implements it
// on the GTK thread; tests record the calls.

#include <string_view>

namespace ortle::desktop {

class WindowControl {
public:
    virtual ~WindowControl() = default;
    // Whether a window with the label exists.
    virtual bool exists(std::string_view label) = 0;
    // Un-minimises the window and gives it the keyboard focus; false when it does not exist.
    virtual bool present(std::string_view label) = 0;
    // Ends the window at once, without a close request its page could refuse; false when it
    // does not exist.
    virtual bool destroy(std::string_view label) = 0;
};

}  // namespace ortle::desktop
