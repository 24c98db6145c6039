// A VST3 controller's "editor" view, embedded in the host's editor window as an X11 child.
#include "vst3host/vst3_abi.hpp"
#include "vst3host/vst3_objects.hpp"
#include "vst3host/vst3_plugin.hpp"
#include "win/editor_window.hpp"
#include "win/x_display.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace ortle::plughost {

namespace {

using namespace vst3;

v3_plugin_view_cpp* view_table(void* view) {
    return vtable<v3_plugin_view_cpp>(view);
}

// The view in the slot: told the window's client size; when the window closes, removed, taken off
// its frame and released (the frame then lets go of any run-loop handler the plug-in left).
class Vst3EditorView final : public EditorView {
public:
    Vst3EditorView(void* view, void* frame)
        : view_(view)
        , frame_(frame) {}
    ~Vst3EditorView() override { removed(); }
    Vst3EditorView(const Vst3EditorView&) = delete;
    Vst3EditorView& operator=(const Vst3EditorView&) = delete;

    void on_size(int width, int height) override {
        if (view_ == nullptr)
            return;
        v3_view_rect rect{0, 0, width, height};
        view_table(view_)->view.on_size(view_, &rect);
    }

    void removed() override {
        // removed() before the frame goes: a view detaching itself still reaches its frame's
        // run loop to unregister its handlers.
        if (view_ != nullptr) {
            if (attached_)
                view_table(view_)->view.removed(view_);
            if (framed_)
                view_table(view_)->view.set_frame(view_, nullptr);
            release(std::exchange(view_, nullptr));
        }
        if (frame_ != nullptr)
            release(std::exchange(frame_, nullptr));
    }

    // Content scale, frame, then the window: whether the view accepted the window.
    bool attach(std::uint64_t window, float scale) {
        if (void* scaling = query(view_, v3_plugin_view_content_scale_iid)) {
            vtable<v3_plugin_view_content_scale_cpp>(scaling)->scale.set_content_scale_factor(scaling, scale);
            release(scaling);
        }
        view_table(view_)->view.set_frame(view_, static_cast<v3_plugin_frame**>(frame_));
        framed_ = true;
        attached_ = view_table(view_)->view.attached(
                        view_, reinterpret_cast<void*>(static_cast<std::uintptr_t>(window)),
                        V3_VIEW_PLATFORM_TYPE_X11) == kResultOk;
        return attached_;
    }

private:
    void* view_;
    void* frame_;
    bool framed_ = false;
    bool attached_ = false;
};

// The display's scale, read once.
float content_scale() {
    static const float scale = [] {
        Display* display = editor_display();
        return vst3_content_scale(display != nullptr ? XResourceManagerString(display) : nullptr,
                                  std::getenv("GDK_SCALE"));
    }();
    return scale;
}

} // namespace

float vst3_content_scale(const char* resources, const char* gdk_scale) {
    if (resources != nullptr) {
        const std::string_view text(resources);
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t end = std::min(text.find('\n', at), text.size());
            const std::string_view line = text.substr(at, end - at);
            at = end + 1;
            constexpr std::string_view key = "Xft.dpi:";
            if (line.substr(0, key.size()) != key)
                continue;
            const std::string value(line.substr(key.size()));
            char* stop = nullptr;
            const double dpi = std::strtod(value.c_str(), &stop);
            if (stop != value.c_str() && dpi >= 24.0 && dpi <= 2400.0)
                return static_cast<float>(dpi / 96.0);
        }
    }
    if (gdk_scale != nullptr) {
        char* stop = nullptr;
        const long factor = std::strtol(gdk_scale, &stop, 10);
        if (stop != gdk_scale && *stop == '\0' && factor >= 1 && factor <= 16)
            return static_cast<float>(factor);
    }
    return 1.0f;
}

// A view made and released at once: VST3 says whether there is an editor only by making one.
// Without an X display no window can open, and no view is made (some plug-ins' editors need one
// as they are made).
bool Vst3Plugin::has_editor() const {
    if (controller == nullptr) return false;
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') return false;
    void* view = vtable<v3_edit_controller_cpp>(controller)->ctrl.create_view(controller, "editor");
    if (view == nullptr) return false;
    const bool x11 = view_table(view)->view.is_platform_type_supported(view, V3_VIEW_PLATFORM_TYPE_X11) == kResultOk;
    release(view);
    return x11;
}

base::Result<void> Vst3Plugin::open_editor(std::int64_t owner, std::string_view title, bool show) {
    constexpr std::string_view no_window = "This plugin has no window.";
    close_editor_window();
    if (controller == nullptr)
        return base::fail(std::string(no_window));
    void* view = vtable<v3_edit_controller_cpp>(controller)->ctrl.create_view(controller, "editor");
    if (view == nullptr)
        return base::fail(std::string(no_window));
    if (view_table(view)->view.is_platform_type_supported(view, V3_VIEW_PLATFORM_TYPE_X11) != kResultOk) {
        release(view);
        return base::fail("This plugin has no window for Linux.");
    }
    const bool resizable = view_table(view)->view.can_resize(view) == kResultOk;
    v3_view_rect size{0, 0, 600, 400};
    (void)view_table(view)->view.get_size(view, &size);
    const auto held = std::make_shared<Vst3EditorView>(view, make_vst3_plug_frame());
    editor_ = held;
    const float scale = content_scale();
    return open_view_editor_window(
        owner, title, size.right - size.left, size.bottom - size.top, resizable, show, held,
        [&held, scale](std::uint64_t window) { return held->attach(window, scale); });
}

void Vst3Plugin::close_editor() {
    close_editor_window();
}

bool Vst3Plugin::editor_open() const {
    return !editor_.expired() && editor_window_exists();
}

} // namespace ortle::plughost
