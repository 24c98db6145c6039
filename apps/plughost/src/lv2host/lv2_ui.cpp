#include "lv2host/lv2_ui.hpp"

#include <dlfcn.h>

#include <lv2/instance-access/instance-access.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "lv2host/lv2_plugin.hpp"
#include "ortle/base/try.hpp"
#include "ortle/base/utf8.hpp"
#include "win/editor_window.hpp"

// Last: Xlib's macros (Bool, None, Status) would meet the names above.
#include "win/x_display.hpp"

namespace ortle::plughost {

namespace {

constexpr std::uint32_t ui_descriptor_limit = 256;
constexpr int first_width = 400;
constexpr int first_height = 300;

// An interface's library stays loaded until the process ends, once it has been opened. Unloading
// it unloads the libraries it pulled in, and some of them cannot be loaded a second time into a
// process they were unloaded from: x42's (robtk) interfaces bring GLib, Pango, Cairo and OpenGL,
// and their next opening crashed the host in libc. The interface itself still ends with its
// cleanup and starts afresh with instantiate; only the code stays mapped. A host serves one
// plug-in, so this keeps at most that plug-in's few interface libraries.
void* load_ui_library(const std::filesystem::path& binary) { return ::dlopen(binary.c_str(), RTLD_NOW | RTLD_LOCAL); }

// The widget's size as the X server knows it; none when it has no positive size or is no window.
std::optional<std::pair<int, int>> widget_size(LV2UI_Widget widget) {
    Display* display = open_editor_display();
    if (display == nullptr || widget == nullptr) return std::nullopt;
    XWindowAttributes attributes{};
    Status found = 0;
    const bool clean = without_x_errors(display, [&] {
        found = XGetWindowAttributes(display, static_cast<Window>(reinterpret_cast<std::uintptr_t>(widget)), &attributes);
    });
    if (!clean || found == 0 || attributes.width <= 0 || attributes.height <= 0) return std::nullopt;
    return std::pair{attributes.width, attributes.height};
}

}  // namespace

void drop_ui_instance(std::unique_ptr<Lv2UiInstance> ui) {
    if (!ui) return;
    if (ui->handle != nullptr && ui->descriptor != nullptr && ui->descriptor->cleanup != nullptr) {
        ui->descriptor->cleanup(ui->handle);
    }
    ui->handle = nullptr;
    ui->library = nullptr;  // left loaded (load_ui_library)
}

int lv2_ui_resize(LV2UI_Feature_Handle, int width, int height) {
    resize_editor_window(width, height);
    return 0;
}

bool Lv2Plugin::has_editor() const { return description_.ui && description_.ui->missing_features.empty(); }

// The editor window with the interface in it: the window is made and put in the host's slot with
// a close action that tears down whatever interface the UI slot then holds, and the interface is
// instantiated in it with the host's features. The slot holds the interface while it is made, so
// that the window's close action (run when instantiate fails) tears it down.
base::Result<void> Lv2Plugin::open_lv2_editor_window(std::int64_t owner, std::string_view title, int width,
                                                     int height, bool show, std::unique_ptr<Lv2UiInstance> ui,
                                                     const std::string& bundle_path) {
    Lv2UiInstance* const opening = ui.get();
    const LV2UI_Descriptor* const descriptor = ui->descriptor;
    ui->data_access.data_access = descriptor_->extension_data;
    ui->resize = LV2UI_Resize{nullptr, lv2_ui_resize};
    const auto attach = [&](std::uint64_t window) {
        HostFeatures& host = *features_;
        opening->features[0] = LV2_Feature{LV2_URID__map, &host.urids.map_record};
        opening->features[1] = LV2_Feature{LV2_URID__unmap, &host.urids.unmap_record};
        opening->features[2] = LV2_Feature{LV2_OPTIONS__options, host.options};
        opening->features[3] = LV2_Feature{LV2_INSTANCE_ACCESS_URI, instance_};
        opening->features[4] = LV2_Feature{LV2_DATA_ACCESS_URI, &opening->data_access};
        opening->features[5] = LV2_Feature{LV2_UI__parent, reinterpret_cast<void*>(static_cast<std::uintptr_t>(window))};
        opening->features[6] = LV2_Feature{LV2_UI__idleInterface, nullptr};
        opening->features[7] = LV2_Feature{LV2_UI__noUserResize, nullptr};
        opening->features[8] = LV2_Feature{LV2_UI__resize, &opening->resize};
        for (int i = 0; i < 9; ++i) opening->feature_list[i] = &opening->features[i];
        opening->feature_list[9] = nullptr;
        opening->handle = descriptor->instantiate(descriptor, description_.uri.c_str(), bundle_path.c_str(),
                                                  lv2_ui_write, ui_writes_.get(), &opening->widget,
                                                  opening->feature_list);
        return opening->handle != nullptr;
    };
    auto on_close = [slot = std::weak_ptr(ui_slot_)] {
        const auto held = slot.lock();
        if (held && *held) drop_ui_instance(std::exchange(*held, nullptr));
    };
    drop_ui_instance(std::exchange(*ui_slot_, std::move(ui)));
    auto opened = open_vst2_editor_window(owner, title, width, height, show, attach, std::move(on_close));
    if (!opened) {
        // A window that could not be made never ran the close action: the interface goes here.
        if (*ui_slot_ && ui_slot_->get() == opening) drop_ui_instance(std::exchange(*ui_slot_, nullptr));
    }
    return opened;
}

base::Result<void> Lv2Plugin::open_editor(std::int64_t owner, std::string_view title, bool show) {
    if (!description_.ui) return base::fail("This plugin has no window.");
    const Lv2UiDescription& described = *description_.ui;
    if (!described.missing_features.empty()) {
        return base::fail(description_.name + "'s window needs an LV2 feature Tunvale doesn't provide yet (" +
                          described.missing_features.front() + ").");
    }
    close_editor_window();

    const std::string binary = base::decode_utf8_lossy(described.binary.native());
    if (described.binary.native().find('\0') != std::string::npos) {
        return base::fail("Could not load " + binary + ": its path holds a zero character.");
    }
    ::dlerror();
    void* const library = load_ui_library(described.binary);
    if (library == nullptr) {
        const char* why = ::dlerror();
        return base::fail("Could not load " + binary + ": " + base::decode_utf8_lossy(why ? why : "unknown error"));
    }
    const auto entry = reinterpret_cast<LV2UI_DescriptorFunction>(::dlsym(library, "lv2ui_descriptor"));
    if (entry == nullptr) return base::fail(binary + " has no lv2ui_descriptor.");
    const LV2UI_Descriptor* descriptor = nullptr;
    for (std::uint32_t i = 0; i < ui_descriptor_limit && descriptor == nullptr; ++i) {
        const LV2UI_Descriptor* candidate = entry(i);
        if (candidate == nullptr) break;
        if (candidate->URI != nullptr && base::decode_utf8_lossy(candidate->URI) == described.uri) descriptor = candidate;
    }
    if (descriptor == nullptr) return base::fail(binary + " doesn't contain " + described.uri + ".");
    std::string bundle_path;
    if (described.binary.has_parent_path()) bundle_path = described.binary.parent_path().string() + "/";

    auto ui = std::make_unique<Lv2UiInstance>();
    ui->library = library;
    ui->descriptor = descriptor;
    Lv2UiInstance* const opening = ui.get();
    ORTLE_TRY(open_lv2_editor_window(owner, title, first_width, first_height, show, std::move(ui), bundle_path));
    if (const auto size = widget_size(opening->widget)) resize_editor_window(size->first, size->second);
    if (descriptor->extension_data != nullptr) {
        if (const auto* idle = static_cast<const LV2UI_Idle_Interface*>(descriptor->extension_data(LV2_UI__idleInterface))) {
            opening->idle = idle->idle;
        }
    }
    opening->last_sent.assign(control_values_.size(), std::numeric_limits<float>::quiet_NaN());
    idle();
    return {};
}

void Lv2Plugin::close_editor() { close_editor_window(); }

bool Lv2Plugin::editor_open() const { return *ui_slot_ != nullptr && editor_window_exists(); }

void Lv2Plugin::idle() {
    Lv2UiInstance* ui = ui_slot_->get();
    if (ui == nullptr || ui->handle == nullptr) return;
    if (ui->descriptor->port_event != nullptr) {
        for (const Lv2PortDescription& port : description_.ports) {
            if (port.kind != Lv2PortKind::control || port.index >= ui->last_sent.size()) continue;
            const float value = control_values_[port.index];
            if (std::bit_cast<std::uint32_t>(value) == std::bit_cast<std::uint32_t>(ui->last_sent[port.index])) continue;
            ui->last_sent[port.index] = value;
            ui->descriptor->port_event(ui->handle, port.index, sizeof value, 0, &value);
        }
    }
    if (ui->idle != nullptr && ui->idle(ui->handle) != 0) close_editor_window();
}

}  // namespace ortle::plughost
