#pragma once
// The objects through which a VST3 plug-in talks back to its host: the host context
// (IHostApplication), the component handler, the editor's plug frame, a memory stream, messages
// and attribute lists, the parameter-change lists with their queues, and event lists.
//
// Each object is one block with an atomic reference count (1 when made) that the host and the
// plug-in share; the block is freed when the count reaches 0, giving up what it holds (a message
// its attribute list, a change list its queues). queryInterface answers FUnknown and the object's
// own interface; the plug frame also answers IRunLoop, whose handlers the main loop's run-loop
// registry serves (so registrations must come from the main thread, the editor's). Every object
// with fields serialises its methods with its own lock, since a plug-in may call from any thread.
//
// The make_* functions hand the host a pointer with the one first reference; give it back with
// vst3::release (vst3_abi.hpp) or hold it in a Vst3Ref.

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

struct v3_event;

namespace ortle::plughost {

// One reference on a VST3 object, given back when dropped.
class Vst3Ref {
public:
    Vst3Ref() = default;
    explicit Vst3Ref(void* object) : object_(object) {}  // takes over a reference
    Vst3Ref(const Vst3Ref&) = delete;
    Vst3Ref& operator=(const Vst3Ref&) = delete;
    Vst3Ref(Vst3Ref&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    Vst3Ref& operator=(Vst3Ref&& other) noexcept {
        if (this != &other) {
            reset();
            object_ = std::exchange(other.object_, nullptr);
        }
        return *this;
    }
    ~Vst3Ref() { reset(); }
    void reset();
    void* get() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }

private:
    void* object_ = nullptr;
};

// An edit the plug-in's own editor made (performEdit), kept for the request handling to forward.
struct Vst3Edit {
    std::uint32_t id = 0;
    double value = 0.0;
};
// At most this many edits wait; past that the oldest is dropped, the latest value being the one
// that matters.
inline constexpr std::size_t vst3_edit_capacity = 4096;

void* make_vst3_host_context();
void* make_vst3_component_handler();
// The edits a component handler holds, oldest first; it holds none afterwards.
std::vector<Vst3Edit> take_vst3_edits(void* component_handler);
// The same into `into` without allocating, oldest first: the count taken; the rest keep waiting.
std::size_t take_vst3_edits(void* component_handler, std::span<Vst3Edit> into);
// Whether the plug-in called restartComponent with kLatencyChanged since the last call (from any
// thread); the mark is taken.
bool take_vst3_latency_change(void* component_handler);
void* make_vst3_plug_frame();
// The number of run-loop handlers a plug frame has registered (descriptors and timers).
std::size_t vst3_plug_frame_registrations(void* plug_frame);
void* make_vst3_memory_stream(std::span<const std::uint8_t> bytes = {});
// A copy of every byte a memory stream holds, whatever its position.
std::vector<std::uint8_t> vst3_stream_bytes(void* stream);
void* make_vst3_message();
void* make_vst3_attribute_list();
// A block's lists hold at most these, all made with the list: a parameter-change list its queues
// and each queue its points, an event list its events. addParamData past the queues answers null,
// addPoint and addEvent past the points or events kResultFalse; nothing allocates afterwards.
inline constexpr std::size_t vst3_queue_cap = 1024;
inline constexpr std::size_t vst3_point_cap = 128;
inline constexpr std::size_t vst3_event_cap = 1024;
void* make_vst3_param_changes(std::size_t queue_cap = vst3_queue_cap, std::size_t point_cap = vst3_point_cap);
void* make_vst3_event_list(std::size_t cap = vst3_event_cap);

// The host's side of a parameter-change list: empties it (its queues go back to the pool), adds a
// point to the queue of `id` (false when a cap refuses it), orders each queue's points by offset
// keeping the order of equal offsets, and visits each queue's id with its last point's value.
void vst3_changes_clear(void* changes);
bool vst3_changes_add(void* changes, std::uint32_t id, std::int32_t offset, double value);
void vst3_changes_sort(void* changes);
void vst3_changes_last_values(void* changes, void (*visit)(void* context, std::uint32_t id, double value),
                              void* context);
// The points of the queue of `id`, for tests; empty when the list has none.
struct Vst3Point {
    std::int32_t offset = 0;
    double value = 0.0;
};
std::vector<Vst3Point> vst3_changes_points(void* changes, std::uint32_t id);
// Replaces an event list's events by the first of `events` that fit; the count kept.
std::size_t vst3_events_assign(void* list, std::span<const v3_event> events);
void vst3_events_clear(void* list);

}  // namespace ortle::plughost
