// The host's VST3 objects: one block per object, its reference count, its tables and methods.
#include "vst3host/vst3_objects.hpp"

#include <poll.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <variant>

#include "vst3host/vst3_abi.hpp"
#include "win/editor_window.hpp"
#include "win/run_loop.hpp"

namespace ortle::plughost {

namespace {

using namespace vst3;

// Orders by key, keeping the order of equal keys, without the buffer std::stable_sort may ask for.
template <class T, class Key>
void stable_insertion_sort(std::vector<T>& items, Key key) {
    // Everything before i is already in order. The item at i is lifted out, larger keys move up
    // one place, and it drops into the gap. The strict > stops at an equal key, which is what
    // keeps equal items in their order. Keys 5, 2, 5 become 2, 5, 5 after one shift, with the
    // first 5 still ahead of the second. Input already in order costs one comparison per item; the
    // worst case is quadratic, so this suits short lists.
    for (std::size_t i = 1; i < items.size(); ++i) {
        const T moving = items[i];
        std::size_t at = i;
        while (at > 0 && key(items[at - 1]) > key(moving)) {
            items[at] = items[at - 1];
            --at;
        }
        items[at] = moving;
    }
}

struct HostObject;

// What a plug-in holds: the address of a table pointer, followed by the object it belongs to.
// An object answers through its main facet, and the plug frame through a second one for IRunLoop.
struct Facet {
    // The table pointer must stay the first member: a plug-in reads it from the very address it
    // holds and calls through it.
    const void* table;
    HostObject* owner;
};

// The common base of the objects handed to a plug-in. Copying is deleted because the facet stores
// the address of its own object and plug-ins keep the address of the facet; a copy would carry an
// owner pointing at the original.
struct HostObject {
    HostObject(const void* table, const std::uint8_t* iid) : facet{table, this}, own_iid(iid) {}
    HostObject(const HostObject&) = delete;
    HostObject& operator=(const HostObject&) = delete;
    // Must stay virtual, since release_ref deletes through a HostObject pointer and the derived
    // destructors give up references and registrations.
    virtual ~HostObject() = default;
    // The facet of an interface beyond FUnknown and the object's own, or null.
    virtual Facet* other_interface(const std::uint8_t*) { return nullptr; }

    // Not at the start of the object, because the virtual functions add a hidden pointer to
    // HostObject. A pointer for a plug-in therefore has to come from facet_pointer, not from a
    // cast of the object's address.
    Facet facet;
    // The id is compared through this pointer and not copied, so the array behind it has to
    // outlive the object.
    const std::uint8_t* own_iid;
    // Starts at 1, the reference that belongs to whoever made the object.
    std::atomic<std::int64_t> refs{1};
};

HostObject* owner_of(void* self) { return static_cast<Facet*>(self)->owner; }

// The cast is unchecked. It holds because a table's methods are put only on objects of the
// matching type; the host's own functions below rely on being given a pointer from the matching
// make_ function.
template <class T>
T& object_of(void* self) {
    return static_cast<T&>(*owner_of(self));
}

void* facet_pointer(HostObject* object) { return &object->facet; }

v3_result V3_API query_interface(void* self, const v3_tuid iid, void** obj) {
    if (iid == nullptr || obj == nullptr) return kNoInterface;
    HostObject* object = owner_of(self);
    Facet* answer = nullptr;
    // FUnknown is answered with the main facet even when the question came in through a second
    // one. That gives an object a single identity: the plug frame asked through its IRunLoop facet
    // returns the same FUnknown pointer as when asked directly.
    if (v3_tuid_match(iid, v3_funknown_iid) || v3_tuid_match(iid, object->own_iid)) {
        answer = &object->facet;
    } else {
        answer = object->other_interface(iid);
    }
    if (answer == nullptr) return kNoInterface;
    // The reference is counted before the pointer is handed out, and the caller owes one release
    // for it. Relaxed order is enough for adding, because the caller already holds a reference
    // that keeps the object alive.
    object->refs.fetch_add(1, std::memory_order_relaxed);
    *obj = answer;
    return kResultOk;
}

std::uint32_t V3_API add_ref_entry(void* self) {
    // fetch_add gives the count before the addition, hence the + 1: an object with one reference
    // answers 2.
    return static_cast<std::uint32_t>(owner_of(self)->refs.fetch_add(1, std::memory_order_relaxed) + 1);
}

std::uint32_t V3_API release_ref(void* self) {
    HostObject* object = owner_of(self);
    // Release order publishes this thread's writes to the object and acquire order lets the thread
    // that reaches 0 see those of the others, so the destructor runs on settled data. After this
    // line the object may be gone unless count is 0, which is why the answer comes from the local
    // count.
    const std::int64_t count = object->refs.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (count == 0) delete object;
    return static_cast<std::uint32_t>(count);
}

// The first part of every table below. The three entries find the object through the facet's
// owner, so they serve main and second facets alike and both share one reference count.
constexpr v3_funknown unknown_table{query_interface, add_ref_entry, release_ref};

// ---- IAttributeList -----------------------------------------------------------------------

struct AttributeList final : HostObject {
    using Value = std::variant<std::int64_t, double, std::u16string, std::vector<std::uint8_t>>;
    // Defined after the table, which names methods that in turn need this type complete. The other
    // objects with a table follow the same order.
    AttributeList();
    std::mutex lock;
    std::map<std::string, Value> values;
};

// A null id is turned into the empty key, since building a std::string from a null pointer is
// undefined.
std::string attribute_id(const char* id) { return id == nullptr ? std::string() : std::string(id); }

v3_result V3_API attributes_set_int(void* self, const char* id, std::int64_t value) {
    auto& list = object_of<AttributeList>(self);
    std::lock_guard guard(list.lock);
    list.values.insert_or_assign(attribute_id(id), AttributeList::Value(value));
    return kResultOk;
}

v3_result V3_API attributes_get_int(void* self, const char* id, std::int64_t* value) {
    auto& list = object_of<AttributeList>(self);
    std::lock_guard guard(list.lock);
    const auto found = list.values.find(attribute_id(id));
    // Checked under the lock, as the iterator and the value behind it are usable only while no
    // other thread can change the map. A missing name and a null destination get the same answer.
    if (found == list.values.end() || value == nullptr) return kResultFalse;
    const auto* held = std::get_if<std::int64_t>(&found->second);
    if (held == nullptr) return kResultFalse;
    *value = *held;
    return kResultOk;
}

v3_result V3_API attributes_set_float(void* self, const char* id, double value) {
    auto& list = object_of<AttributeList>(self);
    std::lock_guard guard(list.lock);
    list.values.insert_or_assign(attribute_id(id), AttributeList::Value(value));
    return kResultOk;
}

v3_result V3_API attributes_get_float(void* self, const char* id, double* value) {
    auto& list = object_of<AttributeList>(self);
    std::lock_guard guard(list.lock);
    const auto found = list.values.find(attribute_id(id));
    if (found == list.values.end() || value == nullptr) return kResultFalse;
    const auto* held = std::get_if<double>(&found->second);
    if (held == nullptr) return kResultFalse;
    *value = *held;
    return kResultOk;
}

// Copies the text up to its zero unit, so the caller's buffer is free again on return. The copying
// is done before the lock is taken, which keeps the locked part to the map update. A null text is
// stored as an empty string.
v3_result V3_API attributes_set_string(void* self, const char* id, const std::int16_t* text) {
    std::u16string units;
    if (text != nullptr) {
        for (const std::int16_t* unit = text; *unit != 0; ++unit) units += static_cast<char16_t>(*unit);
    }
    // The terminator is stored as part of the value, so a held string has at least one unit.
    // attributes_get_string depends on this.
    units += u'\0';
    auto& list = object_of<AttributeList>(self);
    std::lock_guard guard(list.lock);
    list.values.insert_or_assign(attribute_id(id), AttributeList::Value(std::move(units)));
    return kResultOk;
}

v3_result V3_API attributes_get_string(void* self, const char* id, std::int16_t* buffer, std::uint32_t size) {
    auto& list = object_of<AttributeList>(self);
    std::lock_guard guard(list.lock);
    const auto found = list.values.find(attribute_id(id));
    // size counts bytes and a unit takes two, so anything below 2 has no room even for the
    // terminator.
    if (found == list.values.end() || size < 2 || buffer == nullptr) return kResultFalse;
    const auto* held = std::get_if<std::u16string>(&found->second);
    if (held == nullptr) return kResultFalse;
    // Both sides of the minimum are at least 1, so n - 1 below is a valid index. For a stored
    // "Gain" of 5 units with its terminator, a size of 6 gives n = 3 and the buffer gets G, a, 0;
    // a size of 10 gives n = 5 and the whole text.
    const std::size_t n = std::min<std::size_t>(size / 2, held->size());
    for (std::size_t i = 0; i < n; ++i) buffer[i] = static_cast<std::int16_t>((*held)[i]);
    // Ends a shortened text; when the whole value fitted, this writes the zero that was already
    // copied.
    buffer[n - 1] = 0;
    return kResultOk;
}

v3_result V3_API attributes_set_binary(void* self, const char* id, const void* data, std::uint32_t size) {
    std::vector<std::uint8_t> bytes;
    // A null pointer or a zero size stores an empty block, which still counts as a value: a later
    // read finds the name and reports size 0.
    if (data != nullptr && size > 0) {
        const auto* first = static_cast<const std::uint8_t*>(data);
        bytes.assign(first, first + size);
    }
    auto& list = object_of<AttributeList>(self);
    std::lock_guard guard(list.lock);
    list.values.insert_or_assign(attribute_id(id), AttributeList::Value(std::move(bytes)));
    return kResultOk;
}

// Lends a pointer into the stored bytes instead of copying them. It stays good until that name is
// set again or the list is freed.
v3_result V3_API attributes_get_binary(void* self, const char* id, const void** data, std::uint32_t* size) {
    auto& list = object_of<AttributeList>(self);
    std::lock_guard guard(list.lock);
    const auto found = list.values.find(attribute_id(id));
    if (found == list.values.end() || data == nullptr || size == nullptr) return kResultFalse;
    const auto* held = std::get_if<std::vector<std::uint8_t>>(&found->second);
    if (held == nullptr) return kResultFalse;
    *data = held->data();
    *size = static_cast<std::uint32_t>(held->size());
    return kResultOk;
}

// The entries are called by position, so their order is the interface's own and must not change.
constexpr v3_attribute_list_cpp attribute_list_table{
    unknown_table,
    {attributes_set_int, attributes_get_int, attributes_set_float, attributes_get_float, attributes_set_string,
     attributes_get_string, attributes_set_binary, attributes_get_binary}};

AttributeList::AttributeList() : HostObject(&attribute_list_table, v3_attribute_list_iid) {}

// ---- IMessage -----------------------------------------------------------------------------

struct Message final : HostObject {
    Message();
    // Gives back the message's one reference. A plug-in that took its own reference on the list
    // keeps the list alive beyond the message.
    ~Message() override { release(attributes); }
    std::mutex lock;
    std::string id;
    void* attributes;  // its own list, one reference
};

// The returned text belongs to the message and is good until the next message_set_id or the end of
// the message.
const char* V3_API message_get_id(void* self) {
    auto& message = object_of<Message>(self);
    std::lock_guard guard(message.lock);
    return message.id.c_str();
}

void V3_API message_set_id(void* self, const char* id) {
    auto& message = object_of<Message>(self);
    std::lock_guard guard(message.lock);
    message.id = id == nullptr ? std::string() : std::string(id);
}

// Needs no lock, because the pointer is set in the constructor and not changed afterwards. The
// list is lent without a new reference, so a caller that wants it beyond the message's life has to
// add one.
v3_attribute_list** V3_API message_get_attributes(void* self) {
    return static_cast<v3_attribute_list**>(object_of<Message>(self).attributes);
}

constexpr v3_message_cpp message_table{unknown_table, {message_get_id, message_set_id, message_get_attributes}};

Message::Message() : HostObject(&message_table, v3_message_iid), attributes(facet_pointer(new AttributeList)) {}

// ---- IHostApplication ---------------------------------------------------------------------

v3_result V3_API host_get_name(void* self, v3_str_128 name) {
    (void)self;
    if (name == nullptr) return kInvalidArgument;
    constexpr char16_t product[] = u"Tunvale";
    // std::size counts the terminator too, so 8 units are written for the 7 letters, well inside
    // the 128 of the name.
    for (std::size_t i = 0; i < std::size(product); ++i) name[i] = static_cast<std::int16_t>(product[i]);
    return kResultOk;
}

// Makes an object on behalf of the plug-in. Class and interface id must both name the same one of
// the two supported types; another pairing is answered kNoInterface. The new object's first
// reference passes to the plug-in, which has to release it.
v3_result V3_API host_create_instance(void* self, v3_tuid cid, v3_tuid iid, void** obj) {
    (void)self;
    if (obj == nullptr) return kInvalidArgument;
    *obj = nullptr;
    if (cid == nullptr || iid == nullptr) return kInvalidArgument;
    if (v3_tuid_match(cid, v3_message_iid) && v3_tuid_match(iid, v3_message_iid)) {
        *obj = make_vst3_message();
        return kResultOk;
    }
    if (v3_tuid_match(cid, v3_attribute_list_iid) && v3_tuid_match(iid, v3_attribute_list_iid)) {
        *obj = make_vst3_attribute_list();
        return kResultOk;
    }
    return kNoInterface;
}

constexpr v3_host_application_cpp host_table{unknown_table, {host_get_name, host_create_instance}};

// Adds no fields to the base, so its methods take no lock.
struct HostContext final : HostObject {
    HostContext() : HostObject(&host_table, v3_host_application_iid) {}
};

// ---- IComponentHandler --------------------------------------------------------------------

// The edits wait in a ring made at construction, so that the audio thread can take them without
// allocating or freeing anything.
struct ComponentHandler final : HostObject {
    ComponentHandler();
    std::mutex lock;
    // The vector's size stays fixed and is the ring's length. The waiting edits are the count
    // slots from first onward, wrapping at the end, oldest first.
    std::vector<Vst3Edit> ring;
    std::size_t first = 0;
    std::size_t count = 0;
    // Kept apart from the lock, so marking and taking a latency change never waits for the edits.
    // Several changes before a take merge into one mark.
    std::atomic<bool> latency_changed{false};
};

// Begin and end of a gesture are accepted but leave no trace; the values arrive through
// handler_perform_edit.
v3_result V3_API handler_begin_edit(void*, v3_param_id) { return kResultOk; }
v3_result V3_API handler_end_edit(void*, v3_param_id) { return kResultOk; }
// A changed latency is marked for the main thread, which reads it again; the other restarts (a
// new bus layout, a reload) are not followed.
v3_result V3_API handler_restart_component(void* self, std::int32_t flags) {
    // flags is a set of bits, so a latency change is noticed also when it comes together with
    // other restarts.
    if ((flags & V3_RESTART_LATENCY_CHANGED) != 0) object_of<ComponentHandler>(self).latency_changed.store(true);
    return kResultOk;
}

v3_result V3_API handler_perform_edit(void* self, v3_param_id id, double value) {
    auto& handler = object_of<ComponentHandler>(self);
    std::lock_guard guard(handler.lock);
    // A full ring gives up its oldest edit before the new one is written. With first = 0 and count
    // = 4096, first becomes 1 and count 4095, and the new edit goes to slot (1 + 4095) % 4096 = 0,
    // the one just freed.
    if (handler.count == handler.ring.size()) {
        handler.first = (handler.first + 1) % handler.ring.size();
        --handler.count;
    }
    handler.ring[(handler.first + handler.count) % handler.ring.size()] = Vst3Edit{id, value};
    ++handler.count;
    return kResultOk;
}

constexpr ComponentHandlerTable handler_table{
    unknown_table, {handler_begin_edit, handler_perform_edit, handler_end_edit, handler_restart_component}};

ComponentHandler::ComponentHandler()
    : HostObject(&handler_table, v3_component_handler_iid), ring(vst3_edit_capacity) {}

// ---- IPlugFrame and its IRunLoop ----------------------------------------------------------

struct PlugFrame final : HostObject {
    PlugFrame();
    ~PlugFrame() override;
    // Lets query_interface reach the second facet. The pointer it returns differs from the main
    // one but leads to the same owner and the same reference count.
    Facet* other_interface(const std::uint8_t* iid) override {
        return v3_tuid_match(iid, v3_run_loop_iid) ? &run_loop : nullptr;
    }
    Facet run_loop;
    std::mutex lock;
    // Each registration with its run-loop entry; one reference on the handler per registration.
    std::multimap<void*, std::uint64_t> fd_handlers;
    // Multimaps, because one handler may be registered several times. Descriptors and timers are
    // kept apart since their ids are removed through different run-loop calls.
    std::multimap<void*, std::uint64_t> timer_handlers;
};

v3_result V3_API frame_resize_view(void* self, v3_plugin_view** view, v3_view_rect* rect) {
    (void)self;
    if (rect == nullptr) return kInvalidArgument;
    const ViewRect wanted{rect->left, rect->top, rect->right, rect->bottom};
    // The view is told its new size only after the window took it, and a null view is skipped.
    // Without a window the answer is kResultFalse, which sets that case apart from a rectangle
    // that was refused.
    switch (resize_view(nullptr, &wanted)) {
        case ViewResize::done:
            if (view != nullptr) vtable<v3_plugin_view_cpp>(view)->view.on_size(view, rect);
            return kResultOk;
        case ViewResize::no_window:
            return kResultFalse;
        case ViewResize::invalid:
            break;
    }
    return kInvalidArgument;
}

constexpr v3_plugin_frame_cpp frame_table{unknown_table, {frame_resize_view}};

v3_result V3_API loop_register_event_handler(void* self, v3_event_handler** handler, int fd) {
    if (handler == nullptr || fd < 0) return kInvalidArgument;
    auto& frame = object_of<PlugFrame>(self);
    // The callback holds the bare pointer; the reference that keeps the handler alive is the one
    // added below. It is added after the check of id, so a failed registration leaves no reference
    // behind.
    const std::uint64_t id = main_run_loop().add_fd(fd, POLLIN, [handler](int ready, short) {
        vtable<v3_event_handler_cpp>(handler)->handler.on_fd_is_set(handler, ready);
    });
    if (id == 0) return kResultFalse;
    vst3::add_ref(handler);
    std::lock_guard guard(frame.lock);
    frame.fd_handlers.emplace(handler, id);
    return kResultOk;
}

v3_result V3_API loop_unregister_event_handler(void* self, v3_event_handler** handler) {
    auto& frame = object_of<PlugFrame>(self);
    // The entries are taken out under the lock, but the run loop and the handler are dealt with
    // after it is dropped. The last release may run the plug-in's own code, and if that called
    // back into this frame with the lock held, the thread would wait for itself.
    std::vector<std::uint64_t> ids;
    {
        std::lock_guard guard(frame.lock);
        const auto [first, last] = frame.fd_handlers.equal_range(handler);
        // One call ends every registration of this handler. Registered for descriptors 7 and 9, it
        // has two entries and two references; both entries are removed and release is called
        // twice.
        for (auto entry = first; entry != last; ++entry) ids.push_back(entry->second);
        frame.fd_handlers.erase(first, last);
    }
    if (ids.empty()) return kInvalidArgument;
    for (const std::uint64_t id : ids) {
        // The entry goes before the reference: the other way round the loop could still hold a
        // callback to a freed handler.
        main_run_loop().remove_fd(id);
        release(handler);
    }
    return kResultOk;
}

v3_result V3_API loop_register_timer(void* self, v3_timer_handler** handler, std::uint64_t ms) {
    if (handler == nullptr) return kInvalidArgument;
    auto& frame = object_of<PlugFrame>(self);
    // Follows the same order as the descriptor registration: entry first, then the reference once
    // the entry exists, then the record that lets it be undone.
    const std::uint64_t id = main_run_loop().add_timer(
        ms, [handler] { vtable<v3_timer_handler_cpp>(handler)->timer.on_timer(handler); });
    if (id == 0) return kResultFalse;
    vst3::add_ref(handler);
    std::lock_guard guard(frame.lock);
    frame.timer_handlers.emplace(handler, id);
    return kResultOk;
}

v3_result V3_API loop_unregister_timer(void* self, v3_timer_handler** handler) {
    auto& frame = object_of<PlugFrame>(self);
    std::vector<std::uint64_t> ids;
    {
        // As with descriptors, the ids are collected under the lock and used after it, and a
        // handler with several timers loses them together.
        std::lock_guard guard(frame.lock);
        const auto [first, last] = frame.timer_handlers.equal_range(handler);
        for (auto entry = first; entry != last; ++entry) ids.push_back(entry->second);
        frame.timer_handlers.erase(first, last);
    }
    if (ids.empty()) return kInvalidArgument;
    for (const std::uint64_t id : ids) {
        main_run_loop().remove_timer(id);
        release(handler);
    }
    return kResultOk;
}

constexpr v3_run_loop_cpp run_loop_table{
    unknown_table,
    {loop_register_event_handler, loop_unregister_event_handler, loop_register_timer, loop_unregister_timer}};

// Both facets name this object as owner, which is how calls through IRunLoop find the frame's
// maps.
PlugFrame::PlugFrame() : HostObject(&frame_table, v3_plugin_frame_iid), run_loop{&run_loop_table, this} {}

PlugFrame::~PlugFrame() {
    // A plug-in that let go of its frame without unregistering: its handlers are called no more.
    for (const auto& [handler, id] : fd_handlers) {
        main_run_loop().remove_fd(id);
        release(handler);
    }
    for (const auto& [handler, id] : timer_handlers) {
        main_run_loop().remove_timer(id);
        release(handler);
    }
}

// ---- IBStream -----------------------------------------------------------------------------

// A state larger than this is refused rather than allocated: a position far past the end (seek
// has no upper limit) would otherwise ask for any amount of memory on the next write.
constexpr std::uint64_t stream_limit = std::uint64_t{1} << 30;

struct MemoryStream final : HostObject {
    MemoryStream();
    std::mutex lock;
    std::vector<std::uint8_t> bytes;
    // May lie beyond the end of bytes after a seek. Reads there yield nothing; a write fills the
    // gap with zeros.
    std::uint64_t position = 0;
};

v3_result V3_API stream_read(void* self, void* buffer, std::int32_t num_bytes, std::int32_t* bytes_read) {
    auto& stream = object_of<MemoryStream>(self);
    std::lock_guard guard(stream.lock);
    const std::uint64_t length = stream.bytes.size();
    // The comparison comes first because the subtraction is unsigned and would wrap for a position
    // past the end.
    const std::uint64_t left = stream.position < length ? length - stream.position : 0;
    // A negative request counts as 0. A short read is still kResultOk, so the caller learns of the
    // end through bytes_read: with 10 bytes and position 8, a request for 4 gives 2.
    const std::uint64_t n = std::min<std::uint64_t>(static_cast<std::uint64_t>(std::max(num_bytes, 0)), left);
    if (n > 0 && buffer == nullptr) return kInvalidArgument;
    if (n > 0) std::memcpy(buffer, stream.bytes.data() + stream.position, n);
    stream.position += n;
    if (bytes_read != nullptr) *bytes_read = static_cast<std::int32_t>(n);
    return kResultOk;
}

v3_result V3_API stream_write(void* self, void* buffer, std::int32_t num_bytes, std::int32_t* bytes_written) {
    auto& stream = object_of<MemoryStream>(self);
    std::lock_guard guard(stream.lock);
    const std::uint64_t n = static_cast<std::uint64_t>(std::max(num_bytes, 0));
    if (n > 0 && buffer == nullptr) return kInvalidArgument;
    // The first test guards the subtraction in the second, and comparing against the room left
    // avoids adding before the sum is known to be in range.
    if (stream.position > stream_limit || n > stream_limit - stream.position) return kResultFalse;
    const std::uint64_t end = stream.position + n;
    try {
        // Writing 3 bytes at position 10 of a 4-byte stream gives end = 13: the size grows to 13,
        // bytes 4 to 9 are zero and the new ones follow. Writing inside the stream overwrites and
        // does not shorten it.
        if (end > stream.bytes.size()) stream.bytes.resize(end, 0);
    } catch (const std::bad_alloc&) {
        // Nothing has been changed at this point, so after a failed allocation the stream keeps
        // its bytes and its position.
        return kResultFalse;
    }
    if (n > 0) std::memcpy(stream.bytes.data() + stream.position, buffer, n);
    stream.position = end;
    if (bytes_written != nullptr) *bytes_written = static_cast<std::int32_t>(n);
    return kResultOk;
}

v3_result V3_API stream_seek(void* self, std::int64_t pos, std::int32_t mode, std::int64_t* result) {
    auto& stream = object_of<MemoryStream>(self);
    std::lock_guard guard(stream.lock);
    std::uint64_t base = 0;
    switch (mode) {
        case V3_SEEK_SET: base = 0; break;
        case V3_SEEK_CUR: base = stream.position; break;
        case V3_SEEK_END: base = stream.bytes.size(); break;
        default: return kInvalidArgument;
    }
    // Positions stay within 0 .. INT64_MAX, so that tell can report them.
    constexpr std::int64_t top = std::numeric_limits<std::int64_t>::max();
    std::int64_t wanted = 0;
    // base is never negative, so the sum can overflow only upward and the largest position is the
    // right replacement. A sum below zero is raised to 0 afterwards: from position 10, a move of
    // -25 gives -15 and then 0.
    if (__builtin_add_overflow(static_cast<std::int64_t>(std::min<std::uint64_t>(base, top)), pos, &wanted)) {
        wanted = top;
    }
    wanted = std::max<std::int64_t>(wanted, 0);
    stream.position = static_cast<std::uint64_t>(wanted);
    if (result != nullptr) *result = wanted;
    return kResultOk;
}

v3_result V3_API stream_tell(void* self, std::int64_t* pos) {
    auto& stream = object_of<MemoryStream>(self);
    std::lock_guard guard(stream.lock);
    if (pos != nullptr) *pos = static_cast<std::int64_t>(stream.position);
    return kResultOk;
}

constexpr BStreamTable stream_table{unknown_table, {stream_read, stream_write, stream_seek, stream_tell}};

MemoryStream::MemoryStream() : HostObject(&stream_table, v3_bstream_iid) {}

// ---- IParamValueQueue and IParameterChanges -----------------------------------------------

// Every queue, its points and a list's queues are made with the list: a block refills and
// empties them without allocating. What lies beyond the caps is refused.
struct ParamQueue final : HostObject {
    explicit ParamQueue(std::size_t point_cap);
    struct Point {
        std::int32_t offset;
        double value;
    };
    std::mutex lock;
    std::vector<Point> points;  // capacity fixed at construction
    v3_param_id id = 0;
};

v3_param_id V3_API queue_get_param_id(void* self) {
    auto& queue = object_of<ParamQueue>(self);
    std::lock_guard guard(queue.lock);
    return queue.id;
}

std::int32_t V3_API queue_get_point_count(void* self) {
    auto& queue = object_of<ParamQueue>(self);
    std::lock_guard guard(queue.lock);
    return static_cast<std::int32_t>(queue.points.size());
}

v3_result V3_API queue_get_point(void* self, std::int32_t index, std::int32_t* offset, double* value) {
    auto& queue = object_of<ParamQueue>(self);
    std::lock_guard guard(queue.lock);
    const std::size_t at = static_cast<std::size_t>(std::max(index, 0));
    if (at >= queue.points.size()) return kInvalidArgument;
    if (offset != nullptr) *offset = queue.points[at].offset;
    if (value != nullptr) *value = queue.points[at].value;
    return kResultOk;
}

v3_result V3_API queue_add_point(void* self, std::int32_t offset, double value, std::int32_t* index) {
    auto& queue = object_of<ParamQueue>(self);
    std::lock_guard guard(queue.lock);
    // The capacity is the cap, so push_back never has to grow the vector. clear keeps the
    // capacity, which lets a queue be refilled without allocating.
    if (queue.points.size() >= queue.points.capacity()) return kResultFalse;
    if (index != nullptr) *index = static_cast<std::int32_t>(queue.points.size());
    queue.points.push_back(ParamQueue::Point{offset, value});
    return kResultOk;
}

constexpr v3_param_value_queue_cpp queue_table{
    unknown_table, {queue_get_param_id, queue_get_point_count, queue_get_point, queue_add_point}};

ParamQueue::ParamQueue(std::size_t point_cap) : HostObject(&queue_table, v3_param_value_queue_iid) {
    // At least one point, so that a queue fresh from the pool can take its first. reserve may
    // provide more than asked, and the cap is then that larger number.
    points.reserve(std::max<std::size_t>(point_cap, 1));
}

struct ParamChanges final : HostObject {
    ParamChanges(std::size_t queue_cap, std::size_t point_cap);
    ~ParamChanges() override {
        // Gives up the list's references; a queue that a plug-in still holds lives on by itself.
        for (void* queue : pool) release(queue);
    }
    std::mutex lock;
    std::vector<void*> pool;  // one reference each; the first `used` are the list's queues, in order
    std::size_t used = 0;
};

ParamQueue& pooled_queue(const ParamChanges& changes, std::size_t at) { return object_of<ParamQueue>(changes.pool[at]); }

std::int32_t V3_API changes_get_param_count(void* self) {
    auto& changes = object_of<ParamChanges>(self);
    std::lock_guard guard(changes.lock);
    return static_cast<std::int32_t>(changes.used);
}

// Lends the queue without adding a reference. Pool entries from used onward are spare and are not
// shown.
v3_param_value_queue** V3_API changes_get_param_data(void* self, std::int32_t index) {
    auto& changes = object_of<ParamChanges>(self);
    std::lock_guard guard(changes.lock);
    const std::size_t at = static_cast<std::size_t>(std::max(index, 0));
    if (at >= changes.used) return nullptr;
    return static_cast<v3_param_value_queue**>(changes.pool[at]);
}

// The list's queue for `id`, taking the next free one of the pool when it has none; null when the
// pool is used up. The list's lock is held.
void* queue_for(ParamChanges& changes, v3_param_id id, std::int32_t* index) {
    // A parameter has at most one queue in the list, so the ones in use are searched before a
    // spare is taken. With a pool of 3 and one queue in use for id 5, asking for id 9 takes pool
    // entry 1, reports index 1 and leaves used at 2; asking for id 5 again returns entry 0.
    for (std::size_t i = 0; i < changes.used; ++i) {
        ParamQueue& queue = pooled_queue(changes, i);
        std::lock_guard guard(queue.lock);
        if (queue.id == id) {
            if (index != nullptr) *index = static_cast<std::int32_t>(i);
            return changes.pool[i];
        }
    }
    if (changes.used >= changes.pool.size()) return nullptr;
    ParamQueue& queue = pooled_queue(changes, changes.used);
    {
        std::lock_guard guard(queue.lock);
        queue.id = id;
        // Needed although clearing the list empties its queues too: a plug-in that kept a pointer
        // can have added points since.
        queue.points.clear();
    }
    if (index != nullptr) *index = static_cast<std::int32_t>(changes.used);
    // The queue counts as part of the list from here on, after its id and points are ready.
    return changes.pool[changes.used++];
}

v3_param_value_queue** V3_API changes_add_param_data(void* self, v3_param_id* id, std::int32_t* index) {
    if (id == nullptr) return nullptr;
    auto& changes = object_of<ParamChanges>(self);
    std::lock_guard guard(changes.lock);
    return static_cast<v3_param_value_queue**>(queue_for(changes, *id, index));
}

constexpr v3_param_changes_cpp changes_table{
    unknown_table, {changes_get_param_count, changes_get_param_data, changes_add_param_data}};

ParamChanges::ParamChanges(std::size_t queue_cap, std::size_t point_cap)
    : HostObject(&changes_table, v3_param_changes_iid) {
    pool.reserve(queue_cap);
    // Each queue is born with one reference, which the pool keeps until the list is freed.
    for (std::size_t i = 0; i < queue_cap; ++i) pool.push_back(facet_pointer(new ParamQueue(point_cap)));
}

// ---- IEventList ---------------------------------------------------------------------------

struct EventList final : HostObject {
    explicit EventList(std::size_t cap);
    std::mutex lock;
    std::vector<v3_event> events;  // capacity fixed at construction
};

std::uint32_t V3_API events_get_count(void* self) {
    auto& list = object_of<EventList>(self);
    std::lock_guard guard(list.lock);
    return static_cast<std::uint32_t>(list.events.size());
}

v3_result V3_API events_get_event(void* self, std::int32_t index, v3_event* event) {
    auto& list = object_of<EventList>(self);
    std::lock_guard guard(list.lock);
    const std::size_t at = static_cast<std::size_t>(std::max(index, 0));
    if (at >= list.events.size() || event == nullptr) return kInvalidArgument;
    // Copies the event's bytes alone; memory that an event points to stays with its sender.
    std::memcpy(event, &list.events[at], sizeof(v3_event));
    return kResultOk;
}

v3_result V3_API events_add_event(void* self, v3_event* event) {
    if (event == nullptr) return kInvalidArgument;
    auto& list = object_of<EventList>(self);
    std::lock_guard guard(list.lock);
    // The same rule as for points: the reserved capacity is the cap, and a full list refuses
    // instead of growing.
    if (list.events.size() >= list.events.capacity()) return kResultFalse;
    list.events.emplace_back();
    std::memcpy(&list.events.back(), event, sizeof(v3_event));
    return kResultOk;
}

constexpr v3_event_list_cpp events_table{unknown_table, {events_get_count, events_get_event, events_add_event}};

EventList::EventList(std::size_t cap) : HostObject(&events_table, v3_event_list_iid) {
    events.reserve(std::max<std::size_t>(cap, 1));
}

}  // namespace

void Vst3Ref::reset() {
    // object_ is cleared before the release, so code that runs during it already finds this holder
    // empty, and a second reset does nothing.
    if (object_ != nullptr) vst3::release(std::exchange(object_, nullptr));
}

void* make_vst3_host_context() { return facet_pointer(new HostContext); }
void* make_vst3_component_handler() { return facet_pointer(new ComponentHandler); }

std::vector<Vst3Edit> take_vst3_edits(void* component_handler) {
    // Made at full capacity so that one call can take whatever waits, then cut to the number
    // taken. The inner call is the span overload.
    std::vector<Vst3Edit> taken(vst3_edit_capacity);
    taken.resize(take_vst3_edits(component_handler, taken));
    return taken;
}

std::size_t take_vst3_edits(void* component_handler, std::span<Vst3Edit> into) {
    auto& handler = object_of<ComponentHandler>(component_handler);
    std::lock_guard guard(handler.lock);
    const std::size_t n = std::min(into.size(), handler.count);
    // With first = 4094, count = 5 and room for 3, slots 4094, 4095 and 0 are copied; first
    // becomes 4097 % 4096 = 1 and the 2 newest edits keep waiting.
    for (std::size_t i = 0; i < n; ++i) into[i] = handler.ring[(handler.first + i) % handler.ring.size()];
    handler.first = (handler.first + n) % handler.ring.size();
    handler.count -= n;
    return n;
}

bool take_vst3_latency_change(void* component_handler) {
    // Reading and clearing are one atomic step, so a change marked at the same moment is either
    // reported now or left for the next call. A null handler reports no change.
    return component_handler != nullptr && object_of<ComponentHandler>(component_handler).latency_changed.exchange(false);
}

void* make_vst3_plug_frame() { return facet_pointer(new PlugFrame); }

std::size_t vst3_plug_frame_registrations(void* plug_frame) {
    auto& frame = object_of<PlugFrame>(plug_frame);
    std::lock_guard guard(frame.lock);
    // Counts registrations, so a handler registered twice adds 2.
    return frame.fd_handlers.size() + frame.timer_handlers.size();
}

void* make_vst3_memory_stream(std::span<const std::uint8_t> bytes) {
    auto* stream = new MemoryStream;
    // Filled without the lock, since nobody else has the pointer yet. The position stays 0, so a
    // plug-in reads from the first byte.
    stream->bytes.assign(bytes.begin(), bytes.end());
    return facet_pointer(stream);
}

std::vector<std::uint8_t> vst3_stream_bytes(void* stream) {
    auto& held = object_of<MemoryStream>(stream);
    std::lock_guard guard(held.lock);
    return held.bytes;
}

void* make_vst3_message() { return facet_pointer(new Message); }
void* make_vst3_attribute_list() { return facet_pointer(new AttributeList); }
void* make_vst3_param_changes(std::size_t queue_cap, std::size_t point_cap) {
    return facet_pointer(new ParamChanges(queue_cap, point_cap));
}

void* make_vst3_event_list(std::size_t cap) { return facet_pointer(new EventList(cap)); }

// Puts the queues back by emptying them and setting used to 0. Their old ids remain but are not
// looked at, as searches stop at used, and queue_for sets a new id when it takes one.
void vst3_changes_clear(void* changes) {
    auto& list = object_of<ParamChanges>(changes);
    std::lock_guard guard(list.lock);
    for (std::size_t i = 0; i < list.used; ++i) {
        ParamQueue& queue = pooled_queue(list, i);
        std::lock_guard queue_guard(queue.lock);
        queue.points.clear();
    }
    list.used = 0;
}

bool vst3_changes_add(void* changes, std::uint32_t id, std::int32_t offset, double value) {
    auto& list = object_of<ParamChanges>(changes);
    std::lock_guard guard(list.lock);
    // The list's lock stays held from finding the queue to adding the point, so the queue cannot
    // go back to the pool and serve another id in between.
    void* found = queue_for(list, id, nullptr);
    if (found == nullptr) return false;
    ParamQueue& queue = object_of<ParamQueue>(found);
    std::lock_guard queue_guard(queue.lock);
    if (queue.points.size() >= queue.points.capacity()) return false;
    queue.points.push_back(ParamQueue::Point{offset, value});
    return true;
}

void vst3_changes_sort(void* changes) {
    auto& list = object_of<ParamChanges>(changes);
    std::lock_guard guard(list.lock);
    for (std::size_t i = 0; i < list.used; ++i) {
        ParamQueue& queue = pooled_queue(list, i);
        std::lock_guard queue_guard(queue.lock);
        // Points at offsets 64, 0, 64 come out as 0, 64, 64 with the two at 64 in the order they
        // were added, so the later of them still has the last word.
        stable_insertion_sort(queue.points, [](const ParamQueue::Point& p) { return p.offset; });
    }
}

void vst3_changes_last_values(void* changes, void (*visit)(void* context, std::uint32_t id, double value),
                              void* context) {
    auto& list = object_of<ParamChanges>(changes);
    std::lock_guard guard(list.lock);
    for (std::size_t i = 0; i < list.used; ++i) {
        ParamQueue& queue = pooled_queue(list, i);
        std::lock_guard queue_guard(queue.lock);
        // The last point is the last in stored order, which is the latest in time only once the
        // list is sorted: points added at 64 and then 0 would give the value at 0. Queues without
        // points are passed over. visit runs with both locks held, so it must not call back into
        // this list or its queues.
        if (!queue.points.empty()) visit(context, queue.id, queue.points.back().value);
    }
}

std::vector<Vst3Point> vst3_changes_points(void* changes, std::uint32_t id) {
    auto& list = object_of<ParamChanges>(changes);
    std::lock_guard guard(list.lock);
    std::vector<Vst3Point> points;
    for (std::size_t i = 0; i < list.used; ++i) {
        ParamQueue& queue = pooled_queue(list, i);
        std::lock_guard queue_guard(queue.lock);
        if (queue.id != id) continue;
        for (const auto& point : queue.points) points.push_back(Vst3Point{point.offset, point.value});
    }
    return points;
}

std::size_t vst3_events_assign(void* list, std::span<const v3_event> events) {
    auto& held = object_of<EventList>(list);
    std::lock_guard guard(held.lock);
    // Limiting n to the capacity keeps assign from allocating. With room for 1024 and 1500 events
    // given, the first 1024 are kept and 1024 is returned, from which the caller can tell that
    // some were left out.
    const std::size_t n = std::min(events.size(), held.events.capacity());
    held.events.assign(events.begin(), events.begin() + static_cast<std::ptrdiff_t>(n));
    return n;
}

void vst3_events_clear(void* list) {
    auto& held = object_of<EventList>(list);
    std::lock_guard guard(held.lock);
    // Keeps the reserved memory for the next block.
    held.events.clear();
}

}  // namespace ortle::plughost
