#pragma once
// The VST3 probe plug-in's configuration and log, shared by the probe module and the tests. The
// tests reach the module's one record through the exported tunvale_vst3_probe(), on a handle of
// their own opened before the host loads the module (so both see the same copy).

#include <cstdint>
#include <string>
#include <vector>

struct Vst3ProbeParam {
    std::uint32_t id = 0;
    std::u16string title;
    std::u16string units;
    std::int32_t steps = 0;
    double default_value = 0.0;
    std::int32_t unit_id = 0;
    std::int32_t flags = 0;
    bool info_fails = false;
    bool display_fails = false;
};

struct Vst3ProbeUnit {
    std::int32_t id = 0;
    std::int32_t program_list = -1;
};

struct Vst3ProbeList {
    std::int32_t id = 0;
    std::u16string name;
    std::int32_t programs = 0;
    bool info_fails = false;
    bool first_name_fails = false;  // getProgramName fails for program 0
};

struct Vst3ProbeBus {
    std::int32_t channels = 2;
    bool aux = false;
    bool info_fails = false;
};

struct Vst3ProbeClass {
    std::string name;
    std::string category;
    std::string sub_categories;
    std::string vendor;
    bool info2_fails = false;
    bool info_fails = false;
    std::uint8_t cid[16] = {};
};

struct Vst3ProbeMapping {
    std::int16_t channel = 0;
    std::int16_t controller = 0;
    std::uint32_t id = 0;
};

// What one process call received.
struct Vst3ProbeEvent {
    std::int32_t bus = 0;
    std::int32_t offset = 0;
    std::uint16_t type = 0;
    std::int16_t channel = 0;
    std::int16_t pitch = 0;
    float velocity = 0.0f;
    std::int32_t note_id = 0;
};
struct Vst3ProbeQueue {
    std::uint32_t id = 0;
    std::vector<std::pair<std::int32_t, double>> points;
};
struct Vst3ProbeBlock {
    std::int32_t frames = 0;
    std::int32_t mode = -1;
    bool events_given = false;
    std::vector<Vst3ProbeEvent> events;
    std::vector<Vst3ProbeQueue> changes;
    std::vector<std::vector<const float*>> input_pointers;  // per bus
    std::vector<std::vector<float>> input_first;            // per bus: each channel's first sample
    std::vector<std::int32_t> output_channels;              // per bus
    std::uint32_t context_state = 0;
    double tempo = 0.0;
    std::int32_t numerator = 0;
    std::int32_t denominator = 0;
    double sample_rate = 0.0;
};

struct Vst3ProbeConfig {
    bool module_entry_refuses = false;
    bool null_factory = false;
    bool factory2 = true;
    std::string factory_vendor = "Probe Works";
    std::vector<Vst3ProbeClass> classes;  // empty: the standard pair (controller class, then "Probe")
    bool create_fails = false;
    bool component_init_fails = false;
    bool no_processor = false;
    bool single_object = false;
    bool controller_class_fails = false;
    bool controller_init_fails = false;
    bool component_point = true;
    bool controller_point = true;
    bool get_state_fails = false;
    std::vector<Vst3ProbeBus> inputs{Vst3ProbeBus{}};
    std::vector<Vst3ProbeBus> outputs{Vst3ProbeBus{}};
    std::int32_t event_inputs = 1;
    bool refuse_stereo_inputs = false;  // setBusArrangements refuses a stereo input bus
    bool fixed_channels = false;        // the buses keep their channel counts whatever is arranged
    bool refuse_setup = false;
    bool refuse_active = false;
    bool units = true;          // the controller answers IUnitInfo
    bool midi_mapping = true;   // and IMidiMapping
    std::vector<Vst3ProbeParam> params;
    std::vector<Vst3ProbeUnit> unit_list;
    std::vector<Vst3ProbeList> program_lists;
    std::vector<Vst3ProbeMapping> mappings;  // getMidiControllerAssignment's answers
    std::uint32_t latency = 0;
    std::string component_state = "probe state";
    std::string controller_state;
    bool refuse_component_state = false;
    bool controller_get_state_fails = false;
    // Reported on the output parameters in every block, through outputParameterChanges.
    std::vector<Vst3ProbeQueue> output_reports;
    // Each output channel k of bus b is filled with b * 10 + k + 1.
    bool write_outputs = true;
    // The controller's "editor" view.
    bool has_view = false;
    bool view_x11 = true;
    bool view_can_resize = false;
    bool view_size_fails = false;
    std::int32_t view_width = 320;
    std::int32_t view_height = 200;
    bool view_scales = true;          // answers IPlugViewContentScaleSupport
    bool view_refuses_window = false;  // attached answers kResultFalse
    bool view_timer = false;           // registers a run-loop timer when attached
    bool view_forgets_timer = false;   // and leaves it registered when removed
    std::int32_t view_asks_width = 0;  // when set, attached asks the frame for this size (resizeView)
    std::int32_t view_asks_height = 0;
};

struct Vst3ProbeLog {
    std::vector<std::string> calls;
    int module_entries = 0;
    int module_exits = 0;
    int live_objects = 0;       // the probe's own objects not yet freed
    int factory_refs = 0;
    std::vector<std::uint64_t> input_arrangements;   // of the last setBusArrangements
    std::vector<std::uint64_t> output_arrangements;
    std::string host_name;      // what getName gave at initialize
    std::string message_sent;   // the id of the message the component sent at connect
    std::string message_received;
    std::uint64_t synced_state_bytes = 0;
    std::vector<Vst3ProbeBlock> blocks;  // every process call, in order
    std::vector<std::string> states_set;  // "component: {bytes}", "controller: {bytes}", "sync: {bytes}"
    int assignment_questions = 0;
    float content_scale = 0.0f;
    std::uint64_t view_parent = 0;  // the window attached gave
    int timer_ticks = 0;
    int views_alive = 0;
    int resize_answer = -99;       // what the frame's resizeView answered
    int resize_answer_null = -99;  // and without a rectangle
};

struct Vst3Probe {
    Vst3ProbeConfig config;
    Vst3ProbeLog log;
    // Normalised values by parameter id, starting at the defaults.
    std::vector<std::pair<std::uint32_t, double>> values;
};

using Vst3ProbeFunction = Vst3Probe* (*)();
