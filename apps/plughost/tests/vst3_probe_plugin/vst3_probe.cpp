// A VST3 plug-in for the host's tests, written against travesty: a factory, a component with its
// processor, and a separate controller (or none, or the component itself), each answer as the
// shared record configures it, every call logged. Built for the tests only, never shipped.
#include "vst3_probe.hpp"

#include <travesty/audio_processor.h>
#include <travesty/component.h>
#include <travesty/edit_controller.h>
#include <travesty/events.h>
#include <travesty/factory.h>
#include <travesty/host.h>
#include <travesty/message.h>
#include <travesty/unit.h>
#include <travesty/view.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

namespace {

// The one record shared by all the code here: a test sets probe.config and probe.values, and the
// callbacks append to probe.log. The configuration is read anew at each call and never saved in an
// object, so a change between two calls alters the next answer, even of objects that already
// exist.
Vst3Probe probe;
Vst3ProbeConfig& config() { return probe.config; }
void log_call(std::string call) { probe.log.calls.push_back(std::move(call)); }

// Class ids: the component 0x11.., the controller 0x22...
constexpr v3_tuid component_cid = {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11,
                                   0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0xAB};
constexpr v3_tuid controller_cid = {0x22, 0x22, 0x22, 0x22, 0x22, 0x22, 0x22, 0x22,
                                    0x22, 0x22, 0x22, 0x22, 0x22, 0x22, 0x22, 0xCD};

// A configured list replaces the default pair entirely. By default the controller stands at index
// 0 and the component at index 1, so a host has to pick the audio class by its category and not by
// position. The list is returned by value, and callers keep their own copy alive while they hold a
// reference to an entry.
std::vector<Vst3ProbeClass> classes() {
    if (!config().classes.empty()) return config().classes;
    Vst3ProbeClass controller{"Probe Controller", "Component Controller Class", "", "", false, false, {}};
    std::memcpy(controller.cid, controller_cid, 16);
    Vst3ProbeClass component{"Probe", "Audio Module Class", "Fx", "", false, false, {}};
    std::memcpy(component.cid, component_cid, 16);
    return {controller, component};
}

// Copies at most size bytes and writes no terminator, so the caller must have zeroed the field for
// a shorter text to end properly. An empty text leaves the field as it was.
void copy_text(char* field, std::size_t size, const std::string& text) {
    std::memcpy(field, text.data(), std::min(size, text.size()));
}

// The limit of 128 is the length of a v3_str_128, which each field passed here must have. No
// terminator is added, so the caller has to supply zeroed memory.
void copy_units(std::int16_t* field, const std::u16string& text) {
    for (std::size_t i = 0; i < text.size() && i < 128; ++i) field[i] = static_cast<std::int16_t>(text[i]);
}

// Needs a zero unit to stop at. Each unit is narrowed to a single char, so only ASCII text comes
// through unchanged.
std::string ascii(const std::int16_t* units) {
    std::string text;
    for (; *units != 0; ++units) text += static_cast<char>(*units);
    return text;
}

// An interface pointer here points at an object whose first word is the address of its function
// table. One dereference therefore gives the table, and the object itself is still passed as the
// first argument of each call. Table must match the interface that the pointer was obtained for,
// as nothing checks it.
template <class Table>
Table* vt(void* object) {
    return *static_cast<Table**>(object);
}

// Lays out a stream's table as the three v3_funknown entries followed by the stream's own. The
// base must come first, or each call through s would land on the wrong entry.
struct ProbeStreamTable : v3_funknown {
    v3_bstream s;
};

// Everything from the stream's start.
std::string read_all(v3_bstream** stream) {
    // The position is set to the start first, so the result doesn't depend on what was read
    // before. The loop then takes chunks until a read fails or yields nothing: a 600-byte state
    // arrives as 256, 256 and 88 bytes, and the fourth read, with got at 0, ends it. A short read
    // is no end in itself.
    auto* calls = vt<ProbeStreamTable>(stream);
    calls->s.seek(stream, 0, V3_SEEK_SET, nullptr);
    std::string text;
    char chunk[256];
    for (;;) {
        std::int32_t got = 0;
        if (calls->s.read(stream, chunk, sizeof chunk, &got) != V3_OK || got <= 0) break;
        text.append(chunk, static_cast<std::size_t>(got));
    }
    return text;
}

void write_all(v3_bstream** stream, const std::string& bytes) {
    std::int32_t written = 0;
    // With empty bytes the stream isn't called at all, so an empty configured state reaches the
    // host as a stream that nobody wrote to.
    if (!bytes.empty()) {
        vt<ProbeStreamTable>(stream)->s.write(stream, const_cast<char*>(bytes.data()),
                                             static_cast<std::int32_t>(bytes.size()), &written);
    }
}

// One object with several facets (interface pointers), all sharing its count.
struct Object;
// What the host holds as an interface pointer is the address of a Facet. The table must stay the
// first member, since callers read the first word as the function table; owner is the way back
// from a facet to the object behind it.
struct Facet {
    const void* table;
    Object* owner;
};
// The base constructor and destructor keep live_objects in step, so a test can see from a count
// above zero that a reference was not given back. Views are counted here too, besides their own
// views_alive.
struct Object {
    Object() { ++probe.log.live_objects; }
    virtual ~Object() { --probe.log.live_objects; }
    // Returns the facet for an interface id, or null when the object doesn't offer it. It adds no
    // reference: query does that afterwards, while factory_create hands over the one the object
    // was born with.
    virtual Facet* answer(const std::uint8_t* iid) = 0;
    // Starts at 1, the reference that belongs to whoever asked for the object to be created.
    std::atomic<int> refs{1};
};
// Valid only for a self that is a Facet. The factory and the view's timer are not, which is why
// they bring their own query, ref and unref functions.
Object* owner(void* self) { return static_cast<Facet*>(self)->owner; }

v3_result V3_API query(void* self, const v3_tuid iid, void** obj) {
    // The object decides, so asking through any of its facets gives the same answer. The facet
    // returned may differ from self, but the count raised below is the one they share.
    Facet* facet = owner(self)->answer(iid);
    if (facet == nullptr) {
        *obj = nullptr;
        return V3_NO_INTERFACE;
    }
    ++owner(self)->refs;
    *obj = facet;
    return V3_OK;
}
std::uint32_t V3_API ref(void* self) { return static_cast<std::uint32_t>(++owner(self)->refs); }
std::uint32_t V3_API unref(void* self) {
    Object* object = owner(self);
    // The new count is kept in a local because the object may be gone by the time it is returned.
    // Deleting through Object relies on its virtual destructor to run that of the derived type.
    const int count = --object->refs;
    if (count == 0) delete object;
    return static_cast<std::uint32_t>(count);
}
// The first three entries of each table whose self is a Facet. They find the object through its
// owner pointer, so one set serves components, controllers and views alike.
constexpr v3_funknown unknown{query, ref, unref};

// ---- the controller -----------------------------------------------------------------------

struct Controller;
// The first entry with this id wins, and an id that isn't held reads as 0.0.
double value_of(std::uint32_t id) {
    for (const auto& [param, value] : probe.values) {
        if (param == id) return value;
    }
    return 0.0;
}

v3_result V3_API controller_initialize(void*, v3_funknown**) {
    log_call("controller.initialize");
    return config().controller_init_fails ? V3_FALSE : V3_OK;
}
v3_result V3_API controller_terminate(void*) {
    log_call("controller.terminate");
    return V3_OK;
}
// Records where the host left the stream as well as what it holds, so a test can tell whether it
// was rewound before being handed over.
v3_result V3_API controller_set_component_state(void*, v3_bstream** stream) {
    std::int64_t end = 0;
    auto* table = vt<v3_funknown>(stream);
    (void)table;
    struct StreamTable : v3_funknown {
        v3_bstream s;
    };
    auto* calls = vt<StreamTable>(stream);
    std::int64_t at = -1;
    // The position has to be asked for before the seek to the end, which moves it. That seek
    // yields the size in end, and read_all goes back to the start by itself. A 40-byte state
    // handed over at its start is logged as "setComponentState at 0 of 40".
    calls->s.tell(stream, &at);
    calls->s.seek(stream, 0, V3_SEEK_END, &end);
    probe.log.synced_state_bytes = static_cast<std::uint64_t>(end);
    probe.log.states_set.push_back("sync: " + read_all(stream));
    log_call("setComponentState at " + std::to_string(at) + " of " + std::to_string(end));
    return V3_OK;
}
v3_result V3_API controller_set_state(void*, v3_bstream** stream) {
    // States from all three setters go into one list, told apart by the prefixes "sync: ",
    // "controller: " and "component: ", so their order can be checked as well as their bytes.
    probe.log.states_set.push_back("controller: " + read_all(stream));
    return V3_OK;
}
v3_result V3_API controller_get_state(void*, v3_bstream** stream) {
    if (config().controller_get_state_fails) return V3_FALSE;
    write_all(stream, config().controller_state);
    return V3_OK;
}
std::int32_t V3_API controller_parameter_count(void*) { return static_cast<std::int32_t>(config().params.size()); }
// An index out of range gives V3_INVALID_ARG and a parameter configured to fail gives V3_FALSE,
// both before anything is written to info.
v3_result V3_API controller_parameter_info(void*, std::int32_t index, v3_param_info* info) {
    if (index < 0 || static_cast<std::size_t>(index) >= config().params.size()) return V3_INVALID_ARG;
    const Vst3ProbeParam& param = config().params[static_cast<std::size_t>(index)];
    if (param.info_fails) return V3_FALSE;
    info->param_id = param.id;
    copy_units(info->title, param.title);
    copy_units(info->units, param.units);
    info->step_count = param.steps;
    info->default_normalised_value = param.default_value;
    info->unit_id = param.unit_id;
    info->flags = param.flags;
    return V3_OK;
}
v3_result V3_API controller_string_for_value(void*, v3_param_id id, double value, v3_str_128 out) {
    for (const Vst3ProbeParam& param : config().params) {
        if (param.id == id && param.display_fails) return V3_FALSE;
    }
    char text[64];
    // Produces the id and the value with two decimals: id 7 at 0.25 reads "7=0.25". The text is
    // cut at 63 characters to fit the buffer.
    std::snprintf(text, sizeof text, "%u=%.2f", id, value);
    // Widens each character to a 16-bit unit and stops before the terminator, so out must come in
    // zeroed.
    for (std::size_t i = 0; text[i] != '\0'; ++i) out[i] = text[i];
    return V3_OK;
}
v3_result V3_API controller_value_for_string(void*, v3_param_id, std::int16_t*, double*) { return V3_FALSE; }
double V3_API controller_to_plain(void*, v3_param_id, double value) { return value; }
double V3_API controller_to_normalised(void*, v3_param_id, double value) { return value; }
double V3_API controller_get_normalised(void*, v3_param_id id) { return value_of(id); }
// Changes only ids already present in probe.values. An unknown id adds nothing and still gets
// V3_OK, and value_of goes on returning 0.0 for it.
v3_result V3_API controller_set_normalised(void*, v3_param_id id, double value) {
    for (auto& [param, held] : probe.values) {
        if (param == id) held = value;
    }
    return V3_OK;
}
v3_result V3_API controller_set_component_handler(void*, v3_component_handler** handler) {
    log_call(handler == nullptr ? "setComponentHandler null" : "setComponentHandler");
    // The edit is made inside this very call, so the host's handler must be ready to take one
    // before setComponentHandler has returned. The handler is neither stored nor referenced, and
    // the edit always names parameter 7 with 0.25, whatever parameters are configured.
    if (handler != nullptr) {
        struct HandlerTable : v3_funknown {
            v3_component_handler h;
        };
        // An edit from the plug-in's side, as its editor would make it.
        vt<HandlerTable>(handler)->h.perform_edit(handler, 7, 0.25);
    }
    return V3_OK;
}
// ---- the editor view ----------------------------------------------------------------------

struct View;
// The timer handler is a static object that is never freed, so its counts are constants and it has
// no other interface to give. A tick that arrives after the view is gone still finds a valid
// handler.
v3_result V3_API timer_query(void*, const v3_tuid, void**) { return V3_NO_INTERFACE; }
std::uint32_t V3_API timer_ref(void*) { return 2; }
std::uint32_t V3_API timer_unref(void*) { return 1; }
void V3_API timer_tick(void*) { ++probe.log.timer_ticks; }
constexpr v3_timer_handler_cpp view_timer_table{{timer_query, timer_ref, timer_unref}, {timer_tick}};
struct TimerHandler {
    const v3_timer_handler_cpp* table = &view_timer_table;
} view_timer;

// Holds a reference to the frame from setFrame until it is replaced or the view is destroyed, and
// one to the run loop from attached until removed.
struct View final : Object {
    View() { ++probe.log.views_alive; }
    ~View() override {
        --probe.log.views_alive;
        if (frame != nullptr) vt<v3_funknown>(frame)->unref(frame);
    }
    // Both facets start out unset and are filled in by controller_create_view, because the tables
    // they point at are defined further down, after functions that need this type complete.
    Facet view;
    Facet scale;
    Facet* answer(const std::uint8_t* iid) override;
    v3_plugin_frame** frame = nullptr;
    v3_run_loop** loop = nullptr;
};

v3_result V3_API view_platform(void*, const char* type) {
    log_call(std::string("view.isPlatformTypeSupported ") + type);
    // X11 embedding is the one window type ever accepted, and only when view_x11 is set. The name
    // asked about is logged either way.
    return config().view_x11 && std::string(type) == "X11EmbedWindowID" ? V3_OK : V3_FALSE;
}
v3_result V3_API view_attached(void* self, void* parent, const char* type) {
    log_call(std::string("view.attached ") + type);
    // Stored before the refusal below, so a test can see which window was offered even when the
    // view turns it down.
    probe.log.view_parent = reinterpret_cast<std::uintptr_t>(parent);
    if (config().view_refuses_window) return V3_FALSE;
    auto* view = static_cast<View*>(owner(self));
    // The resize is requested while attached is still running, so the host has to cope with being
    // called back from within its own call. It needs a frame, so setFrame must have come first.
    if (config().view_asks_width > 0 && view->frame != nullptr) {
        v3_view_rect wanted{0, 0, config().view_asks_width, config().view_asks_height};
        probe.log.resize_answer = vt<v3_plugin_frame_cpp>(view->frame)->frame.resize_view(
            view->frame, reinterpret_cast<v3_plugin_view**>(self), &wanted);
        // A second request without a rectangle follows the real one. Both answers are logged
        // separately, so the test can check how the host treats a null size.
        probe.log.resize_answer_null = vt<v3_plugin_frame_cpp>(view->frame)->frame.resize_view(
            view->frame, reinterpret_cast<v3_plugin_view**>(self), nullptr);
    }
    // The run loop is asked of the frame, so a host whose frame doesn't offer it simply gets no
    // timer. The reference that the query returned is kept in view->loop and given back in
    // view_removed. The interval is 10 milliseconds.
    if (config().view_timer && view->frame != nullptr) {
        v3_run_loop** loop = nullptr;
        if (vt<v3_funknown>(view->frame)->query_interface(view->frame, v3_run_loop_iid, reinterpret_cast<void**>(&loop)) ==
            V3_OK) {
            view->loop = loop;
            vt<v3_run_loop_cpp>(loop)->loop.register_timer(loop, reinterpret_cast<v3_timer_handler**>(&view_timer), 10);
        }
    }
    return V3_OK;
}
v3_result V3_API view_removed(void* self) {
    log_call("view.removed");
    auto* view = static_cast<View*>(owner(self));
    // A null loop means no timer was registered, or an earlier call has already cleared it, so a
    // second removed does nothing more here.
    if (view->loop != nullptr) {
        // With view_forgets_timer the handler stays registered while the loop's reference is still
        // released, which lets a test see what the host does with a timer that was left behind.
        if (!config().view_forgets_timer) {
            vt<v3_run_loop_cpp>(view->loop)->loop.unregister_timer(view->loop,
                                                                  reinterpret_cast<v3_timer_handler**>(&view_timer));
        }
        // Comes after the unregister call, which still needs the loop. Clearing the pointer
        // afterwards keeps the reference from being released twice.
        vt<v3_funknown>(view->loop)->unref(view->loop);
        view->loop = nullptr;
    }
    return V3_OK;
}
v3_result V3_API view_wheel(void*, float) { return V3_FALSE; }
v3_result V3_API view_key(void*, std::int16_t, std::int16_t, std::int16_t) { return V3_FALSE; }
v3_result V3_API view_get_size(void*, v3_view_rect* rect) {
    log_call("view.getSize");
    if (config().view_size_fails) return V3_FALSE;
    *rect = v3_view_rect{0, 0, config().view_width, config().view_height};
    return V3_OK;
}
v3_result V3_API view_on_size(void*, v3_view_rect* rect) {
    // Logs the extent and not the corners: a rectangle from 10,20 to 410,320 appears as "400x300".
    log_call("view.onSize " + std::to_string(rect->right - rect->left) + "x" + std::to_string(rect->bottom - rect->top));
    return V3_OK;
}
v3_result V3_API view_focus(void*, v3_bool) { return V3_OK; }
// Passing null is how the host takes its frame back: the held reference is released here and not
// only in the destructor.
v3_result V3_API view_set_frame(void* self, v3_plugin_frame** frame) {
    log_call(frame == nullptr ? "view.setFrame null" : "view.setFrame");
    auto* view = static_cast<View*>(owner(self));
    if (view->frame != nullptr) vt<v3_funknown>(view->frame)->unref(view->frame);
    view->frame = frame;
    if (frame != nullptr) vt<v3_funknown>(frame)->ref(frame);
    return V3_OK;
}
v3_result V3_API view_can_resize(void*) { return config().view_can_resize ? V3_OK : V3_FALSE; }
v3_result V3_API view_constraint(void*, v3_view_rect*) { return V3_OK; }
// Entries are matched by position and must follow the order travesty declares. view_key stands
// twice because key down and key up are separate entries with the same signature.
constexpr v3_plugin_view_cpp view_table{
    unknown,
    {view_platform, view_attached, view_removed, view_wheel, view_key, view_key, view_get_size, view_on_size,
     view_focus, view_set_frame, view_can_resize, view_constraint}};
v3_result V3_API view_set_scale(void*, float factor) {
    probe.log.content_scale = factor;
    return V3_OK;
}
constexpr v3_plugin_view_content_scale_cpp scale_table{unknown, {view_set_scale}};

// With view_scales off the scale facet exists but is never handed out, so the host sees a view
// that has no content scaling.
Facet* View::answer(const std::uint8_t* iid) {
    if (v3_tuid_match(iid, v3_funknown_iid) || v3_tuid_match(iid, v3_plugin_view_iid)) return &view;
    if (v3_tuid_match(iid, v3_plugin_view_content_scale_iid) && config().view_scales) return &scale;
    return nullptr;
}

// The name is logged but doesn't affect the view that is made. The result carries the view's
// initial reference, which the caller has to release; has_view off gives null and creates nothing.
v3_plugin_view** V3_API controller_create_view(void*, const char* name) {
    log_call(std::string("createView ") + (name == nullptr ? "null" : name));
    if (!config().has_view) return nullptr;
    auto* view = new View;
    view->view = Facet{&view_table, view};
    view->scale = Facet{&scale_table, view};
    // The address of the facet serves as the interface pointer, since its first member is the
    // table.
    return reinterpret_cast<v3_plugin_view**>(&view->view);
}

constexpr v3_edit_controller_cpp controller_table{
    unknown,
    {controller_initialize, controller_terminate},
    {controller_set_component_state, controller_set_state, controller_get_state, controller_parameter_count,
     controller_parameter_info, controller_string_for_value, controller_value_for_string, controller_to_plain,
     controller_to_normalised, controller_get_normalised, controller_set_normalised, controller_set_component_handler,
     controller_create_view}};

// Units and program lists.
std::int32_t V3_API units_count(void*) { return static_cast<std::int32_t>(config().unit_list.size()); }
v3_result V3_API units_info(void*, std::int32_t index, v3_unit_info* info) {
    if (index < 0 || static_cast<std::size_t>(index) >= config().unit_list.size()) return V3_INVALID_ARG;
    info->id = config().unit_list[static_cast<std::size_t>(index)].id;
    // The value -1 stands for no parent, so all configured units appear side by side at the top
    // level.
    info->parent_unit_id = -1;
    info->program_list_id = config().unit_list[static_cast<std::size_t>(index)].program_list;
    return V3_OK;
}
std::int32_t V3_API units_list_count(void*) { return static_cast<std::int32_t>(config().program_lists.size()); }
v3_result V3_API units_list_info(void*, std::int32_t index, v3_program_list_info* info) {
    if (index < 0 || static_cast<std::size_t>(index) >= config().program_lists.size()) return V3_INVALID_ARG;
    const Vst3ProbeList& list = config().program_lists[static_cast<std::size_t>(index)];
    if (list.info_fails) return V3_FALSE;
    info->id = list.id;
    copy_units(info->name, list.name);
    info->programCount = list.programs;
    return V3_OK;
}
// Builds names from the two numbers, so program 2 of list 5 is "L5 P2". The first list with the id
// decides, and an unknown id gives V3_INVALID_ARG. The program number isn't compared with the
// list's length, and no terminator is written to name.
v3_result V3_API units_program_name(void*, std::int32_t list_id, std::int32_t program, v3_str_128 name) {
    for (const Vst3ProbeList& list : config().program_lists) {
        if (list.id != list_id) continue;
        // Only program 0 can fail, which leaves the names of the later programs readable.
        if (program == 0 && list.first_name_fails) return V3_FALSE;
        const std::string text = "L" + std::to_string(list_id) + " P" + std::to_string(program);
        for (std::size_t i = 0; i < text.size(); ++i) name[i] = text[i];
        return V3_OK;
    }
    return V3_INVALID_ARG;
}
v3_result V3_API units_program_info(void*, std::int32_t, std::int32_t, const char*, v3_str_128) { return V3_FALSE; }
v3_result V3_API units_has_pitch_names(void*, std::int32_t, std::int32_t) { return V3_FALSE; }
v3_result V3_API units_pitch_name(void*, std::int32_t, std::int32_t, std::int16_t, v3_str_128) { return V3_FALSE; }
std::int32_t V3_API units_selected(void*) { return 0; }
v3_result V3_API units_select(void*, std::int32_t) { return V3_FALSE; }
v3_result V3_API units_by_bus(void*, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t*) {
    return V3_FALSE;
}
v3_result V3_API units_program_data(void*, std::int32_t, std::int32_t, v3_bstream**) { return V3_FALSE; }

constexpr v3_unit_information_cpp units_table{
    unknown,
    {units_count, units_info, units_list_count, units_list_info, units_program_name, units_program_info,
     units_has_pitch_names, units_pitch_name, units_selected, units_select, units_by_bus, units_program_data}};

v3_result V3_API mapping_assignment(void*, std::int32_t bus, std::int16_t channel, std::int16_t controller,
                                    v3_param_id* id) {
    // Counted before any check, so questions that are refused are included and a test can see how
    // many the host asks in total.
    ++probe.log.assignment_questions;
    // Mappings exist for bus 0 alone. Of several entries with the same channel and controller
    // number the first one applies.
    if (bus != 0 || id == nullptr) return V3_FALSE;
    for (const Vst3ProbeMapping& mapping : config().mappings) {
        if (mapping.channel == channel && mapping.controller == controller) {
            *id = mapping.id;
            return V3_OK;
        }
    }
    return V3_FALSE;
}
constexpr v3_midi_mapping_cpp mapping_table{unknown, {mapping_assignment}};

// Connection points, on either side.
v3_result V3_API point_connect(void* self, v3_connection_point** other);
v3_result V3_API point_disconnect(void*, v3_connection_point**) {
    log_call("disconnect");
    return V3_OK;
}
v3_result V3_API point_notify(void*, v3_message** message) {
    // The id is taken during the call, as the sender releases its message right after notify
    // returns.
    probe.log.message_received = vt<v3_message_cpp>(message)->msg.get_message_id(message);
    return V3_OK;
}
constexpr v3_connection_point_cpp point_table{unknown, {point_connect, point_disconnect, point_notify}};

// Connection, unit and MIDI mapping facets are always built, but answer offers each one only while
// its switch is on. A host that gets V3_NO_INTERFACE for them can therefore still be given a
// working edit controller.
struct Controller final : Object {
    Facet controller{&controller_table, this};
    Facet point{&point_table, this};
    Facet units{&units_table, this};
    Facet mapping{&mapping_table, this};
    Facet* answer(const std::uint8_t* iid) override {
        if (v3_tuid_match(iid, v3_funknown_iid) || v3_tuid_match(iid, v3_plugin_base_iid) ||
            v3_tuid_match(iid, v3_edit_controller_iid)) {
            return &controller;
        }
        if (v3_tuid_match(iid, v3_connection_point_iid) && config().controller_point) return &point;
        if (v3_tuid_match(iid, v3_unit_information_iid) && config().units) return &units;
        if (v3_tuid_match(iid, v3_midi_mapping_iid) && config().midi_mapping) return &mapping;
        return nullptr;
    }
};

// ---- the component ------------------------------------------------------------------------

v3_funknown** host_context = nullptr;

v3_result V3_API component_initialize(void*, v3_funknown** context) {
    log_call("component.initialize");
    // A refusal leaves host_context unset, so a later connect only logs and sends no message.
    if (config().component_init_fails) return V3_FALSE;
    // Borrowed without adding a reference: the host must keep its context alive until terminate,
    // which clears this pointer.
    host_context = context;
    v3_host_application** host = nullptr;
    if (vt<v3_funknown>(context)->query_interface(context, v3_host_application_iid, reinterpret_cast<void**>(&host)) ==
        V3_OK) {
        v3_str_128 name;
        // Zeroed first so that ascii finds an end even if the host writes no terminator or no
        // name.
        std::memset(name, 0, sizeof name);
        vt<v3_host_application_cpp>(host)->app.get_name(host, name);
        probe.log.host_name = ascii(name);
        // Gives back the reference that query_interface added. The host application is looked up
        // again in point_connect when it is needed there.
        vt<v3_funknown>(host)->unref(host);
    }
    return V3_OK;
}
v3_result V3_API component_terminate(void*) {
    log_call("component.terminate");
    host_context = nullptr;
    return V3_OK;
}
v3_result V3_API component_controller_cid(void*, v3_tuid cid) {
    if (config().controller_class_fails) return V3_FALSE;
    std::memcpy(cid, controller_cid, 16);
    return V3_OK;
}
v3_result V3_API component_io_mode(void*, std::int32_t) { return V3_OK; }
const std::vector<Vst3ProbeBus>& buses(std::int32_t direction) {
    return direction == V3_INPUT ? config().inputs : config().outputs;
}
std::int32_t V3_API component_bus_count(void*, std::int32_t media, std::int32_t direction) {
    // Event buses exist only as inputs, and their number is configured directly. Audio buses are
    // counted from the configured lists.
    if (media == V3_EVENT) return direction == V3_INPUT ? config().event_inputs : 0;
    return static_cast<std::int32_t>(buses(direction).size());
}
v3_result V3_API component_bus_info(void*, std::int32_t media, std::int32_t direction, std::int32_t index,
                                    v3_bus_info* info) {
    // Only audio buses are described. An index outside the list gives V3_INVALID_ARG, a bus set to
    // fail V3_FALSE, and info stays untouched in both cases.
    if (media != V3_AUDIO) return V3_FALSE;
    const auto& list = buses(direction);
    if (index < 0 || static_cast<std::size_t>(index) >= list.size()) return V3_INVALID_ARG;
    const Vst3ProbeBus& bus = list[static_cast<std::size_t>(index)];
    if (bus.info_fails) return V3_FALSE;
    info->media_type = media;
    info->direction = direction;
    info->channel_count = bus.channels;
    copy_units(info->bus_name, bus.aux ? u"Sidechain" : u"Main");
    info->bus_type = bus.aux ? V3_AUX : V3_MAIN;
    return V3_OK;
}
v3_result V3_API component_routing(void*, v3_routing_info*, v3_routing_info*) { return V3_FALSE; }
v3_result V3_API component_activate_bus(void*, std::int32_t media, std::int32_t direction, std::int32_t index,
                                        v3_bool state) {
    log_call("activateBus " + std::to_string(media) + " " + std::to_string(direction) + " " + std::to_string(index) +
             " " + std::to_string(state));
    return V3_OK;
}
v3_result V3_API component_set_active(void*, v3_bool state) {
    log_call("setActive " + std::to_string(state));
    // Only activation can be refused; switching off succeeds whatever the configuration says.
    return state != 0 && config().refuse_active ? V3_FALSE : V3_OK;
}
v3_result V3_API component_set_state(void*, v3_bstream** stream) {
    // The state is read and recorded before the answer is chosen, so a refused state still shows
    // up in the log.
    probe.log.states_set.push_back("component: " + read_all(stream));
    return config().refuse_component_state ? V3_FALSE : V3_OK;
}
v3_result V3_API component_get_state(void*, v3_bstream** stream) {
    log_call("component.getState");
    if (config().get_state_fails) return V3_FALSE;
    write_all(stream, config().component_state);
    return V3_OK;
}

constexpr v3_component_cpp component_table{
    unknown,
    {component_initialize, component_terminate},
    {component_controller_cid, component_io_mode, component_bus_count, component_bus_info, component_routing,
     component_activate_bus, component_set_active, component_set_state, component_get_state}};

std::string arrangement_text(const v3_speaker_arrangement* list, std::int32_t count) {
    std::string text;
    // Joins the arrangement masks as decimal numbers: two buses of 3 and 1 give "3,1", and no
    // buses give an empty text.
    for (std::int32_t i = 0; i < count; ++i) text += (i > 0 ? "," : "") + std::to_string(list[i]);
    return text;
}

v3_result V3_API processor_set_arrangements(void*, v3_speaker_arrangement* inputs, std::int32_t n_in,
                                            v3_speaker_arrangement* outputs, std::int32_t n_out) {
    log_call("setBusArrangements " + arrangement_text(inputs, n_in) + " / " + arrangement_text(outputs, n_out));
    // What the host proposed is recorded before the refusal, so a test sees both the rejected
    // attempt and, from the log, that there was one.
    probe.log.input_arrangements.assign(inputs, inputs + n_in);
    probe.log.output_arrangements.assign(outputs, outputs + n_out);
    for (std::int32_t i = 0; i < n_in; ++i) {
        // 3 is the mask with the left and right speaker bits set, that is, stereo. The check runs
        // through all the inputs before any channel count is changed, so a refusal leaves the
        // buses as they were.
        if (config().refuse_stereo_inputs && inputs[i] == 3) return V3_FALSE;
    }
    // Channel counts follow what was arranged.
    if (config().fixed_channels) return V3_OK;
    for (std::int32_t i = 0; i < n_in && static_cast<std::size_t>(i) < config().inputs.size(); ++i) {
        // Each speaker is one bit, so the number of set bits is the number of channels: 3 has two
        // bits and gives 2. The count goes into the shared configuration, where component_bus_info
        // reads it next. Arrangements beyond the configured buses are ignored.
        config().inputs[static_cast<std::size_t>(i)].channels = __builtin_popcountll(inputs[i]);
    }
    for (std::int32_t i = 0; i < n_out && static_cast<std::size_t>(i) < config().outputs.size(); ++i) {
        config().outputs[static_cast<std::size_t>(i)].channels = __builtin_popcountll(outputs[i]);
    }
    return V3_OK;
}
v3_result V3_API processor_get_arrangement(void*, std::int32_t, std::int32_t, v3_speaker_arrangement*) {
    return V3_FALSE;
}
v3_result V3_API processor_can_process(void*, std::int32_t size) { return size == V3_SAMPLE_32 ? V3_OK : V3_FALSE; }
std::uint32_t V3_API processor_latency(void*) { return config().latency; }
v3_result V3_API processor_setup(void*, v3_process_setup* setup) {
    char text[128];
    // The rate is rounded to a whole number, so a realtime 32-bit setup at 48000 Hz with 512
    // frames reads "setupProcessing 0 0 512 48000". It is logged even if the setup is then
    // refused.
    std::snprintf(text, sizeof text, "setupProcessing %d %d %d %.0f", setup->process_mode,
                  setup->symbolic_sample_size, setup->max_block_size, setup->sample_rate);
    log_call(text);
    return config().refuse_setup ? V3_FALSE : V3_OK;
}
v3_result V3_API processor_set_processing(void*, v3_bool state) {
    log_call("setProcessing " + std::to_string(state));
    return V3_OK;
}
// Copies what the host passed into one block record, then writes outputs and parameter reports.
// The inputs are read before the outputs are written: if the host uses the same buffers for both,
// the other order would record the probe's own samples as input.
v3_result V3_API processor_process(void*, v3_process_data* data) {
    Vst3ProbeBlock block;
    block.frames = data->nframes;
    block.mode = data->process_mode;
    // The context is optional. Without one, the block keeps the defaults of its type for tempo,
    // time signature and sample rate.
    if (data->ctx != nullptr) {
        block.context_state = data->ctx->state;
        block.tempo = data->ctx->bpm;
        block.numerator = data->ctx->time_sig_numerator;
        block.denominator = data->ctx->time_sig_denom;
        block.sample_rate = data->ctx->sample_rate;
    }
    // Tells a missing event list apart from one that is there but empty; both leave block.events
    // empty.
    block.events_given = data->input_events != nullptr;
    if (data->input_events != nullptr) {
        auto* list = vt<v3_event_list_cpp>(data->input_events);
        const std::uint32_t count = list->list.get_event_count(data->input_events);
        for (std::uint32_t i = 0; i < count; ++i) {
            v3_event event;
            // Zeroed so that any field the host doesn't fill reads as 0 and not as leftover stack
            // contents.
            std::memset(&event, 0, sizeof event);
            list->list.get_event(data->input_events, static_cast<std::int32_t>(i), &event);
            // Bus, offset and type are kept for each event, while the note fields stay 0 unless it
            // is a note on or a note off. Only for those two types are the matching union members
            // read.
            Vst3ProbeEvent seen{event.bus_index, event.sample_offset, event.type, 0, 0, 0.0f, 0};
            if (event.type == V3_EVENT_NOTE_ON) {
                seen.channel = event.note_on.channel;
                seen.pitch = event.note_on.pitch;
                seen.velocity = event.note_on.velocity;
                seen.note_id = event.note_on.note_id;
            } else if (event.type == V3_EVENT_NOTE_OFF) {
                seen.channel = event.note_off.channel;
                seen.pitch = event.note_off.pitch;
                seen.velocity = event.note_off.velocity;
                seen.note_id = event.note_off.note_id;
            }
            block.events.push_back(seen);
        }
    }
    if (data->input_params != nullptr) {
        auto* changes = vt<v3_param_changes_cpp>(data->input_params);
        const std::int32_t count = changes->changes.get_param_count(data->input_params);
        for (std::int32_t i = 0; i < count; ++i) {
            // The queue is used within this call only: its id and points are copied into seen, and
            // no reference is taken.
            v3_param_value_queue** queue = changes->changes.get_param_data(data->input_params, i);
            auto* q = vt<v3_param_value_queue_cpp>(queue);
            Vst3ProbeQueue seen{q->queue.get_param_id(queue), {}};
            const std::int32_t points = q->queue.get_point_count(queue);
            for (std::int32_t k = 0; k < points; ++k) {
                std::int32_t offset = 0;
                double value = 0.0;
                q->queue.get_point(queue, k, &offset, &value);
                seen.points.emplace_back(offset, value);
            }
            block.changes.push_back(std::move(seen));
        }
    }
    for (std::int32_t b = 0; b < data->num_input_buses; ++b) {
        const v3_audio_bus_buffers& bus = data->inputs[b];
        std::vector<const float*> pointers;
        std::vector<float> first;
        for (std::int32_t c = 0; c < bus.num_channels; ++c) {
            // Keeps the addresses themselves, so a test can compare which buffers were passed.
            // They are for comparing, as the memory belongs to the host.
            pointers.push_back(bus.channel_buffers_32[c]);
            // A block of zero frames has no first sample to read, so 0.0f is recorded in its
            // place. The array of channel pointers must still have num_channels entries.
            first.push_back(data->nframes > 0 ? bus.channel_buffers_32[c][0] : 0.0f);
        }
        block.input_pointers.push_back(std::move(pointers));
        block.input_first.push_back(std::move(first));
    }
    for (std::int32_t b = 0; b < data->num_output_buses; ++b) {
        const v3_audio_bus_buffers& bus = data->outputs[b];
        block.output_channels.push_back(bus.num_channels);
        // The channel count is recorded above even when writing is switched off, in which case the
        // host's output buffers stay untouched.
        if (!config().write_outputs) continue;
        for (std::int32_t c = 0; c < bus.num_channels; ++c) {
            // Each channel gets a constant that shows where it came from: bus 0 channel 1 holds 2,
            // bus 1 channel 0 holds 11. The values stay distinct as long as a bus has at most ten
            // channels.
            for (std::int32_t k = 0; k < data->nframes; ++k) bus.channel_buffers_32[c][k] = static_cast<float>(b * 10 + c + 1);
        }
    }
    if (data->output_params != nullptr) {
        auto* changes = vt<v3_param_changes_cpp>(data->output_params);
        // The configured reports are sent again in each block that has an output list.
        for (const Vst3ProbeQueue& report : config().output_reports) {
            v3_param_id id = report.id;
            std::int32_t index = 0;
            v3_param_value_queue** queue = changes->changes.add_param_data(data->output_params, &id, &index);
            // The host may decline a queue by returning null; that report is dropped and the next
            // one is still tried.
            if (queue == nullptr) continue;
            for (const auto& [offset, value] : report.points) {
                // The index that add_point returns isn't needed, so the variable from
                // add_param_data is reused to receive it.
                vt<v3_param_value_queue_cpp>(queue)->queue.add_point(queue, offset, value, &index);
            }
        }
    }
    probe.log.blocks.push_back(std::move(block));
    return V3_OK;
}
std::uint32_t V3_API processor_tail(void*) { return 0; }

constexpr v3_audio_processor_cpp processor_table{
    unknown,
    {processor_set_arrangements, processor_get_arrangement, processor_can_process, processor_latency,
     processor_setup, processor_set_processing, processor_process, processor_tail}};

// Both the component and the controller use this function through the shared table, so whichever
// side is connected sends the greeting to the other.
v3_result V3_API point_connect(void* self, v3_connection_point** other) {
    log_call("connect");
    // The component's side tells the controller it is there, through a message the host makes.
    if (host_context != nullptr && other != nullptr && owner(self) != owner(other)) {
        v3_host_application** host = nullptr;
        vt<v3_funknown>(host_context)
            ->query_interface(host_context, v3_host_application_iid, reinterpret_cast<void**>(&host));
        // The query's result code isn't used: host starts as null, and staying null means the
        // interface wasn't given.
        if (host == nullptr) return V3_OK;
        v3_message** message = nullptr;
        v3_tuid cid;
        // create_instance takes a class id and an interface id, and for a message both are the
        // same value.
        std::memcpy(cid, v3_message_iid, 16);
        v3_tuid iid;
        std::memcpy(iid, v3_message_iid, 16);
        if (vt<v3_host_application_cpp>(host)->app.create_instance(host, cid, iid,
                                                                    reinterpret_cast<void**>(&message)) == V3_OK) {
            vt<v3_message_cpp>(message)->msg.set_message_id(message, "hello controller");
            probe.log.message_sent = vt<v3_message_cpp>(message)->msg.get_message_id(message);
            // Runs point_notify on the other side before this call returns. The message is
            // released only afterwards, so it is alive while the receiver reads its id.
            vt<v3_connection_point_cpp>(other)->point.notify(other, message);
            vt<v3_funknown>(message)->unref(message);
        }
        vt<v3_funknown>(host)->unref(host);
    }
    return V3_OK;
}

// Can act as component and edit controller in one. The controller facet uses the same table as the
// separate Controller, so its calls are logged under the same names and work on the same shared
// values.
struct Component final : Object {
    Facet component{&component_table, this};
    Facet processor{&processor_table, this};
    Facet point{&point_table, this};
    Facet controller{&controller_table, this};
    Facet* answer(const std::uint8_t* iid) override {
        if (v3_tuid_match(iid, v3_funknown_iid) || v3_tuid_match(iid, v3_plugin_base_iid) ||
            v3_tuid_match(iid, v3_component_iid)) {
            return &component;
        }
        if (v3_tuid_match(iid, v3_audio_processor_iid) && !config().no_processor) return &processor;
        // A single object has no second half to be connected with, so single_object hides the
        // connection point even when component_point is set.
        if (v3_tuid_match(iid, v3_connection_point_iid) && config().component_point && !config().single_object) {
            return &point;
        }
        // With single_object off, the host gets V3_NO_INTERFACE here and has to ask for the
        // controller's class id and create it through the factory.
        if (v3_tuid_match(iid, v3_edit_controller_iid) && config().single_object) return &controller;
        return nullptr;
    }
};

// ---- the factory --------------------------------------------------------------------------

v3_result V3_API factory_query(void* self, const v3_tuid iid, void** obj) {
    if (v3_tuid_match(iid, v3_funknown_iid) || v3_tuid_match(iid, v3_plugin_factory_iid) ||
        (config().factory2 && v3_tuid_match(iid, v3_plugin_factory_2_iid))) {
        ++probe.log.factory_refs;
        *obj = self;
        return V3_OK;
    }
    *obj = nullptr;
    return V3_NO_INTERFACE;
}
std::uint32_t V3_API factory_ref(void*) { return static_cast<std::uint32_t>(++probe.log.factory_refs); }
std::uint32_t V3_API factory_unref(void*) { return static_cast<std::uint32_t>(--probe.log.factory_refs); }
v3_result V3_API factory_info(void*, v3_factory_info* info) {
    copy_text(info->vendor, sizeof info->vendor, config().factory_vendor);
    // An empty vendor also means failure, so a test can have the host go on without factory
    // information.
    return config().factory_vendor.empty() ? V3_FALSE : V3_OK;
}
std::int32_t V3_API factory_count(void*) { return static_cast<std::int32_t>(classes().size()); }
v3_result V3_API factory_class_info(void*, std::int32_t index, v3_class_info* info) {
    const auto list = classes();
    if (index < 0 || static_cast<std::size_t>(index) >= list.size()) return V3_INVALID_ARG;
    const Vst3ProbeClass& entry = list[static_cast<std::size_t>(index)];
    // This failure and info2_fails are separate switches, so an entry can be readable through one
    // of the two class info calls and not the other.
    if (entry.info_fails) return V3_FALSE;
    std::memcpy(info->class_id, entry.cid, 16);
    copy_text(info->category, sizeof info->category, entry.category);
    copy_text(info->name, sizeof info->name, entry.name);
    return V3_OK;
}
// Matches only the two built-in class ids: a configured class with another id is listed by the
// factory but can't be created. On success the caller owns the object's initial reference; on
// failure instance stays null.
v3_result V3_API factory_create(void*, const v3_tuid cid, const v3_tuid iid, void** instance) {
    *instance = nullptr;
    if (config().create_fails) return V3_FALSE;
    if (v3_tuid_match(cid, component_cid)) {
        auto* component = new Component;
        Facet* facet = component->answer(iid);
        // The object has to exist before it can be asked for a facet. If it lacks the interface,
        // nobody else holds it yet, so it is deleted directly and live_objects falls back.
        if (facet == nullptr) {
            delete component;
            return V3_NO_INTERFACE;
        }
        *instance = facet;
        return V3_OK;
    }
    if (v3_tuid_match(cid, controller_cid)) {
        auto* controller = new Controller;
        Facet* facet = controller->answer(iid);
        if (facet == nullptr) {
            delete controller;
            return V3_NO_INTERFACE;
        }
        *instance = facet;
        return V3_OK;
    }
    return V3_FALSE;
}
v3_result V3_API factory_class_info2(void*, std::int32_t index, v3_class_info_2* info) {
    const auto list = classes();
    if (index < 0 || static_cast<std::size_t>(index) >= list.size()) return V3_INVALID_ARG;
    const Vst3ProbeClass& entry = list[static_cast<std::size_t>(index)];
    if (entry.info2_fails) return V3_FALSE;
    std::memcpy(info->class_id, entry.cid, 16);
    copy_text(info->category, sizeof info->category, entry.category);
    copy_text(info->name, sizeof info->name, entry.name);
    copy_text(info->sub_categories, sizeof info->sub_categories, entry.sub_categories);
    copy_text(info->vendor, sizeof info->vendor, entry.vendor);
    copy_text(info->version, sizeof info->version, "1.2.3");
    return V3_OK;
}

// The last two entries may stay null because factory_query offers nothing beyond the second
// factory interface. Anyone adding a further interface there must fill them in first.
const v3_plugin_factory_cpp factory_table{
    {factory_query, factory_ref, factory_unref},
    {factory_info, factory_count, factory_class_info, factory_create},
    {factory_class_info2},
    {nullptr, nullptr}};
// A probe built without GetPluginFactory (PROBE_NO_FACTORY) leaves the factory unused.
[[maybe_unused]] struct {
    // The table pointer must be the first member, as the address of this object is what the host
    // receives as its factory.
    const v3_plugin_factory_cpp* table = &factory_table;
} factory;

}  // namespace

extern "C" {

// Exported with C linkage so a test that has loaded the module can look it up by name. It returns
// the module's own record, so the pointer is valid only while the module stays loaded.
__attribute__((visibility("default"))) Vst3Probe* tunvale_vst3_probe() { return &probe; }

#ifndef PROBE_NO_ENTRY
__attribute__((visibility("default"))) bool ModuleEntry(void*) {
    // Counted before the answer, so an entry that is refused still shows up. Comparing this with
    // module_exits tells whether the host pairs its calls.
    ++probe.log.module_entries;
    return !config().module_entry_refuses;
}
__attribute__((visibility("default"))) bool ModuleExit() {
    ++probe.log.module_exits;
    return true;
}
#endif

#ifndef PROBE_NO_FACTORY
__attribute__((visibility("default"))) void* GetPluginFactory() {
    if (config().null_factory) return nullptr;
    // Counts the reference that the caller receives and must release. A null answer hands out
    // none, so the count stays as it was.
    ++probe.log.factory_refs;
    return &factory;
}
#endif
}
