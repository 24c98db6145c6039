// Partly audio-thread code: what the audio thread calls here never allocates, locks or does I/O.
#pragma once
// A VST3 class brought fully up: the module, component and controller, the two sides connected
// and in step, buses arranged and activated, processing set up, active and processing.
//
// load_vst3 writes "vst3 load: {step}" lines to standard error when ORTLE_VST3_TRACE is set (any
// value): module, create, initialize, controller, buses, [the mono retry,] setupProcessing,
// setActive, setProcessing, ready. A failed load leaves nothing loaded and no reference held.
// drop_vst3_plugin (also the destructor's work) takes an instance down in the reverse order, the
// module last with ModuleExit.
//
// A block (process, audio thread) allocates nothing: the event array, the change lists with their
// queues and points, the bus pointers, the assignment cache and the queue of changes are all made
// at load, with caps (vst3_objects.hpp, vst3_change_cap); what lies beyond a cap is dropped. Within
// each queue the points, and the events, are ordered by sample offset, equal offsets keeping
// their order: changes queued by set_param, set_param_index and the plug-in's own editor come
// first, then those MIDI makes. Edits of the plug-in's own editor (performEdit) reach the next
// block as set_param's do, without telling the controller again, in the order they came among
// set_param's changes: set_param queues the edits made before it (and those its own call to the
// controller made) ahead of its change, and tells the controller the values the processor
// reported before it. set_state drops whatever was still waiting.

#include <cstdint>
#include <memory>
#include <mutex>  // audio thread: output_values_lock, held for a block's output values
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ortle/base/result.hpp"
#include "plugin/hosted_plugin.hpp"
#include "vst3host/vst3_module.hpp"
#include "vst3host/vst3_params.hpp"

namespace ortle::plughost {

struct Vst3ProgramEntry {
    std::string name;
    std::string list_name;
    std::int32_t list_id = 0;
    std::int32_t index = 0;        // within the list
    std::uint32_t param_id = 0;    // the program-change parameter that selects within the list
    std::int32_t list_count = 0;   // programs in the list, as the plug-in reports
};

struct Vst3QueuedChange {
    std::uint32_t id = 0;
    std::int32_t offset = 0;
    double value = 0.0;
};

// One f32 block buffer: 64-byte aligned, in whole groups of 16 samples.
class Vst3ScratchBuffer {
public:
    explicit Vst3ScratchBuffer(std::size_t frames);
    float* data() const { return samples_.get(); }
    std::size_t capacity() const { return capacity_; }

private:
    struct Free {
        void operator()(float* p) const noexcept;
    };
    std::unique_ptr<float[], Free> samples_;
    std::size_t capacity_ = 0;
};

// At most this many changes wait for the next block (set_param, set_param_index, the plug-in's
// editor and MIDI together); later ones are dropped.
inline constexpr std::size_t vst3_change_cap = 4096;
// The assignment cache: one entry per MIDI channel and controller number (0..255).
inline constexpr std::size_t vst3_assignment_keys = 16 * 256;
inline constexpr std::int64_t vst3_assignment_unknown = -2;
inline constexpr std::int64_t vst3_assignment_none = -1;

class EditorView;

// The block's arrays made at load (vst3_process.cpp).
struct Vst3BlockWork;
struct Vst3BlockWorkFree {
    void operator()(Vst3BlockWork* work) const noexcept;
};

class Vst3Plugin final : public HostedPlugin {
public:
    Vst3Plugin() = default;
    Vst3Plugin(const Vst3Plugin&) = delete;
    Vst3Plugin& operator=(const Vst3Plugin&) = delete;
    ~Vst3Plugin() override;

    std::string name() const override { return display_name; }
    // getLatencySamples, asked now (main thread).
    std::uint32_t latency() const override;
    // Asked again, for the latency request; the block report gives it from then on.
    std::uint32_t current_latency() override;
    // What getLatencySamples gave at load, at the last latency request, or after the plug-in's
    // last restartComponent with kLatencyChanged (read again at the next idle): read after each
    // block under the plug-in lock, which the main thread holds while it changes it.
    std::optional<std::uint32_t> reported_latency() const override { return latency_read; }
    void process(std::span<const float* const> inputs, std::span<float* const> outputs, std::size_t frames,
                 std::span<const MidiEvent> events) override;
    base::Result<void> set_param(std::string_view id, double value) override;
    void set_param_index(std::uint32_t id, double value) override;
    base::Result<void> open_editor(std::int64_t owner, std::string_view title, bool show) override;
    void close_editor() override;
    bool has_editor() const override;
    // Follows a latency change the plug-in announced with restartComponent.
    void idle() override;
    bool editor_open() const override;
    json::Value param_list() const override;
    json::Value meter_list() const override;
    json::Value preset_list() const override;
    base::Result<void> load_preset(std::string_view id) override;
    json::Value get_state() const override;
    base::Result<void> set_state(const json::Value& state) override;

    // Queues the edits the plug-in's own editor made (performEdit) for the next block, each
    // replacing a waiting change of its parameter; allocates nothing.
    void queue_editor_edits();
    // Forgets the changes waiting for the next block, the editor's edits and the output values
    // not yet told to the controller (a restored state replaces them all).
    void drop_pending_changes();
    // The "params" of the load reply: no "value" and "display".
    json::Value load_params() const;
    // How many times getMidiControllerAssignment was asked (for tests).
    std::uint64_t assignment_questions = 0;

    std::string display_name;
    Vst3Module module;
    // Interface pointers, each holding one reference of the host's.
    void* component = nullptr;
    void* processor = nullptr;
    void* controller = nullptr;  // the component itself, a separate controller, or none
    bool separate_controller = false;
    void* component_point = nullptr;  // both or neither, when the two sides were connected
    void* controller_point = nullptr;
    void* host_context = nullptr;
    void* component_handler = nullptr;
    std::vector<Vst3ParamRecord> param_records;
    std::optional<std::uint64_t> instrument_input;
    std::vector<std::uint64_t> input_bus_channels;
    std::vector<std::uint64_t> output_bus_channels;
    std::vector<std::optional<std::uint64_t>> input_bus_map;  // the exchange input that feeds each bus
    bool has_event_input = false;
    void* midi_mapping = nullptr;
    void* input_changes = nullptr;
    void* output_changes = nullptr;
    void* input_events = nullptr;
    void* output_events = nullptr;
    std::vector<Vst3QueuedChange> queued_changes;  // capacity vst3_change_cap
    mutable std::mutex output_values_lock;
    mutable std::vector<std::pair<std::uint32_t, double>> output_values;  // capacity vst3_queue_cap
    // Per (channel * 256 + controller): unknown, none, or the assigned parameter id.
    std::vector<std::int64_t> controller_assignments;
    std::vector<Vst3ScratchBuffer> scratch_buffers;
    double sample_rate = 0.0;
    std::uint32_t latency_read = 0;
    std::unique_ptr<Vst3BlockWork, Vst3BlockWorkFree> block_work;
    // The view in the editor slot while this instance's editor is open.
    std::weak_ptr<EditorView> editor_;

private:
    friend void drop_vst3_plugin(Vst3Plugin& plugin);
    friend base::Result<std::unique_ptr<Vst3Plugin>> load_vst3(std::string_view, std::string_view, unsigned, double,
                                                              unsigned);
    bool running_ = false;  // active and processing, until drop
    bool dropped_ = false;
};

// At most this many scratch buffers (all bus channels and twice the exchange's): 64 buses of 64
// channels, a little over 64 MiB at the largest block.
inline constexpr std::uint64_t vst3_scratch_buffer_limit = 4096;

// `class_text`: a class name, a 32-digit class id text, or empty for the first audio class;
// `channels` and `max_block` are the exchange's.
base::Result<std::unique_ptr<Vst3Plugin>> load_vst3(std::string_view path, std::string_view class_text,
                                                    unsigned channels, double sample_rate, unsigned max_block);
// Takes the instance down; a second call does nothing.
void drop_vst3_plugin(Vst3Plugin& plugin);
// The programs the controller publishes through IUnitInfo, at most 4,096 per list.
std::vector<Vst3ProgramEntry> collect_vst3_programs(const Vst3Plugin& plugin);

// The content scale a VST3 view is given, from the X resources (RESOURCE_MANAGER) and GDK_SCALE
// (either may be null): Xft.dpi / 96 when the resources set a plausible Xft.dpi, else GDK_SCALE
// when it is a whole number from 1 to 16, else 1. The editor reads it once per process.
float vst3_content_scale(const char* resources, const char* gdk_scale);

// The block's arrays for a loaded instance (load_vst3 calls it last).
void prepare_vst3_block(Vst3Plugin& plugin);

// Whether a "|"-separated sub-category text names an instrument (a part that, trimmed, is
// "instrument" in any case).
bool vst3_is_instrument(std::string_view sub_categories);

}  // namespace ortle::plughost
