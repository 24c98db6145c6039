#pragma once
// The editor in a window at the screen's top left without a title bar, as the display tests and
// the test host show it.

#include <juce_gui_basics/juce_gui_basics.h>

namespace fernhollow_test {

struct EditorWindow : juce::DocumentWindow {
    explicit EditorWindow(juce::Component* content) : juce::DocumentWindow("Fernhollow", juce::Colours::black, 0) {
        setUsingNativeTitleBar(false);
        setTitleBarHeight(0);
        setContentNonOwned(content, true);
        setTopLeftPosition(0, 0);
        setVisible(true);
    }
};

}  // namespace fernhollow_test
