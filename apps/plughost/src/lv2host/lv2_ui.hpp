#pragma once
// An LV2 plug-in's own X11 user interface, living in the host's editor window.
//
// Opening: the chosen interface's library (dlopen RTLD_NOW | RTLD_LOCAL), its descriptor among
// lv2ui_descriptor(0 … 255) by URI, the editor window (400 x 300 client area, owned by the
// desktop's window), then the interface's instantiate with the UI bundle path (the library's
// folder and "/") and these features, in order: urid map and unmap, options, instance-access,
// data-access, ui:parent (the editor window's XID), ui:idleInterface, ui:noUserResize, ui:resize
// (lv2_ui_resize). A widget that reports a positive size gives the window its size.
//
// Every turn of the main loop (idle): each control port whose value's bit pattern differs from
// the last one sent goes to the interface's port_event (all of them right after opening), then
// the interface's idle function runs; a non-zero answer closes the editor. Atom outputs are not
// passed on, so an interface that is driven by atom messages shows nothing of them.

#include <lv2/data-access/data-access.h>
#include <lv2/ui/ui.h>

#include <memory>
#include <vector>

namespace ortle::plughost {

// One open interface, at a fixed address while it lives: its features point into it.
struct Lv2UiInstance {
    Lv2UiInstance() = default;
    Lv2UiInstance(const Lv2UiInstance&) = delete;
    Lv2UiInstance& operator=(const Lv2UiInstance&) = delete;

    void* library = nullptr;
    const LV2UI_Descriptor* descriptor = nullptr;
    LV2UI_Handle handle = nullptr;
    LV2UI_Widget widget = nullptr;
    LV2_Extension_Data_Feature data_access{};
    LV2UI_Resize resize{};
    LV2_Feature features[9]{};
    const LV2_Feature* feature_list[10]{};
    int (*idle)(LV2UI_Handle) = nullptr;
    std::vector<float> last_sent;  // per port index; NaN until sent
};

// The interface's cleanup (when it was made); its library stays loaded for a later opening.
void drop_ui_instance(std::unique_ptr<Lv2UiInstance> ui);

// The ui:resize feature's function: the editor window's client area becomes width x height.
int lv2_ui_resize(LV2UI_Feature_Handle handle, int width, int height);

}  // namespace ortle::plughost
