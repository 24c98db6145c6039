// A tiny X11 interface for the worker probe, for the host's interface tests; it draws nothing.
// At instantiate it asks for a 320 x 240 window through ui:resize (and refuses to start without
// ui:parent). Each port event of another port than "size" writes to "size" the number of distinct
// ports it has heard of times 1000 plus the number of events of "requests"; its idle asks to be
// closed once "reschedule" was heard above 0.5. Behind the interface the library lists 299 more,
// "urn:tunvale:test:worker#ui-<index>" at indices 1 to 299, for the host's search limit.
#include <lv2/ui/ui.h>

#include <cstdint>
#include <array>
#include <cstring>
#include <set>
#include <string>

namespace {

constexpr std::uint32_t requests_port = 0;
constexpr std::uint32_t size_port = 1;
constexpr std::uint32_t reschedule_port = 2;

struct Ui {
    LV2UI_Write_Function write = nullptr;
    LV2UI_Controller controller = nullptr;
    std::set<std::uint32_t> heard;
    float request_events = 0;
    bool close = false;
};

LV2UI_Handle instantiate(const LV2UI_Descriptor*, const char*, const char*, LV2UI_Write_Function write,
                         LV2UI_Controller controller, LV2UI_Widget* widget, const LV2_Feature* const* features) {
    const LV2UI_Resize* resize = nullptr;
    bool parent = false;
    for (int i = 0; features[i] != nullptr; ++i) {
        if (std::strcmp(features[i]->URI, LV2_UI__resize) == 0) resize = static_cast<const LV2UI_Resize*>(features[i]->data);
        if (std::strcmp(features[i]->URI, LV2_UI__parent) == 0) parent = features[i]->data != nullptr;
    }
    if (!parent) return nullptr;
    auto* ui = new Ui;
    ui->write = write;
    ui->controller = controller;
    *widget = nullptr;
    if (resize != nullptr) resize->ui_resize(resize->handle, 320, 240);
    return ui;
}

void cleanup(LV2UI_Handle handle) { delete static_cast<Ui*>(handle); }

void port_event(LV2UI_Handle handle, std::uint32_t port, std::uint32_t size, std::uint32_t format, const void* buffer) {
    auto* ui = static_cast<Ui*>(handle);
    if (format != 0 || size != 4) return;
    float value = 0;
    std::memcpy(&value, buffer, 4);
    ui->heard.insert(port);
    if (port == requests_port) ui->request_events += 1;
    if (port == reschedule_port && value > 0.5f) ui->close = true;
    if (port == size_port) return;
    const float report = static_cast<float>(ui->heard.size()) * 1000 + ui->request_events;
    ui->write(ui->controller, size_port, 4, 0, &report);
}

int idle(LV2UI_Handle handle) { return static_cast<Ui*>(handle)->close ? 1 : 0; }

const void* extension_data(const char* uri) {
    static const LV2UI_Idle_Interface idle_interface{idle};
    return std::strcmp(uri, LV2_UI__idleInterface) == 0 ? &idle_interface : nullptr;
}

const LV2UI_Descriptor descriptor = {"urn:tunvale:test:worker#ui", instantiate, cleanup, port_event, extension_data};

constexpr std::uint32_t listed = 300;

struct Others {
    std::array<std::string, listed> uris;
    std::array<LV2UI_Descriptor, listed> descriptors{};
    Others() {
        for (std::uint32_t i = 1; i < listed; ++i) {
            uris[i] = "urn:tunvale:test:worker#ui-" + std::to_string(i);
            descriptors[i] = descriptor;
            descriptors[i].URI = uris[i].c_str();
        }
    }
};

}  // namespace

LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor(std::uint32_t index) {
    if (index == 0) return &descriptor;
    static const Others others;
    return index < listed ? &others.descriptors[index] : nullptr;
}
