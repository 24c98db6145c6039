#pragma once
// A loaded LV2 plug-in, the host's plug-in of kind "lv2".
//
// load_lv2 reads the bundle, takes the description whose URI is the class (the first without
// one), refuses a plug-in that requires a feature the host lacks, dlopens its binary
// (RTLD_NOW | RTLD_LOCAL), finds the descriptor among lv2_descriptor(0 … 1023), instantiates it
// with the five host features (urid map and unmap, options, bounded block length, worker
// schedule), activates it and connects every port to a buffer made once: sample buffers of one
// block, 64-byte aligned; atom buffers of at least 16,384 bytes; control ports to the control
// values. Teardown: the worker thread, deactivate, cleanup, the features, dlclose.
//
// Block processing (lv2_process.cpp): the interface's port writes when their lock is free,
// changed writable parameters as patch:Set events, then the interface's atoms, then the block's
// MIDI in frame order; run(); the worker's responses and end_run; patch:Set feedback read from
// the output sequences; audio out (a mono input feeds both inputs, a mono output every channel).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lv2host/lv2_atoms.hpp"
#include "lv2host/lv2_callbacks.hpp"
#include "lv2host/lv2_description.hpp"
#include "lv2host/lv2_ui.hpp"
#include "ortle/base/result.hpp"
#include "plugin/hosted_plugin.hpp"

#include <lv2/options/options.h>

namespace ortle::plughost {

// Everything the host features point to; on the heap, never moved, for the instance's life.
struct HostFeatures {
    HostFeatures(double sample_rate, std::uint32_t block_size);
    HostFeatures(const HostFeatures&) = delete;
    HostFeatures& operator=(const HostFeatures&) = delete;

    UridTable urids;
    struct OptionValues {
        float sample_rate = 0;
        std::int32_t max_block = 0;
        std::int32_t min_block = 1;
        std::int32_t nominal_block = 0;
    } option_values;
    LV2_Options_Option options[5]{};
    Lv2Worker worker;
    LV2_Feature features[5]{};
    const LV2_Feature* feature_list[6]{};
    // Save and restore get the same features and state:mapPath and state:freePath, whose paths
    // stay as they are: the saved state travels as JSON with no folder of its own, so a file it
    // names is named by its absolute path.
    LV2_State_Map_Path map_path{};
    LV2_State_Free_Path free_path{};
    LV2_Feature path_features[2]{};
    const LV2_Feature* state_feature_list[8]{};
};

// Frees with std::free: the sample buffers are 64-byte aligned.
struct AlignedFree {
    void operator()(float* p) const noexcept;
};
using SampleBuffer = std::unique_ptr<float[], AlignedFree>;

class Lv2Plugin final : public HostedPlugin {
public:
    ~Lv2Plugin() override;

    std::string name() const override { return description_.name; }
    std::uint32_t latency() const override;
    std::uint32_t current_latency() override;
    std::optional<std::uint32_t> reported_latency() const override;
    void process(std::span<const float* const> inputs, std::span<float* const> outputs, std::size_t frames,
                 std::span<const MidiEvent> events) override;
    base::Result<void> set_param(std::string_view id, double value) override;
    std::optional<std::string> param_id_of(std::string_view id) const override;
    void set_param_index(std::uint32_t id, double value) override;
    base::Result<void> open_editor(std::int64_t owner, std::string_view title, bool show) override;
    void close_editor() override;
    bool has_editor() const override;
    void idle() override;
    bool editor_open() const override;
    json::Value param_list() const override;
    json::Value meter_list() const override;
    json::Value preset_list() const override;
    base::Result<void> load_preset(std::string_view id) override;
    json::Value get_state() const override;
    base::Result<void> set_state(const json::Value& state) override;

    // The plug-in's own save through lv2_state_store, with the worker paused; none without a
    // state interface or when save fails.
    std::optional<Lv2StoreMap> save_state(std::uint32_t flags) const;
    // The plug-in's restore with `values`, with the worker paused; queued work then runs on this
    // thread. "{name} refused its saved settings." when restore fails, "{name} can't take saved
    // settings." without a state interface.
    base::Result<void> restore_state(Lv2RestoreMap values);

    const Lv2PluginDescription& description() const { return description_; }
    UridTable& urids() { return features_->urids; }
    Lv2Worker& worker() { return features_->worker; }
    UiWriteQueue& ui_writes() { return *ui_writes_; }
    float control_value(std::uint32_t index) const { return control_values_.at(index); }
    float parameter_value(std::size_t position) const { return parameter_values_.at(position); }
    bool parameter_changed(std::size_t position) const { return parameter_changed_.at(position) != 0; }
    const Lv2Urids& host_urids() const { return urids_; }
    // The port layout made at load.
    std::optional<std::uint32_t> latency_port() const { return latency_port_; }
    std::optional<std::uint32_t> midi_input_port() const { return midi_input_; }
    std::optional<std::uint32_t> message_input_port() const { return message_input_; }
    const std::vector<std::uint32_t>& audio_input_ports() const { return audio_inputs_; }
    // A port's atom buffer, empty for a port without one.
    std::span<const std::uint8_t> atom_buffer(std::uint32_t port) const;
    // A port's sample buffer (audio and CV ports), null for others.
    const float* sample_buffer(std::uint32_t port) const;

private:
    friend base::Result<std::unique_ptr<Lv2Plugin>> load_lv2(std::string_view, std::optional<std::string_view>, double,
                                                             std::uint32_t);
    Lv2Plugin() = default;
    void set_plain(const Lv2PortDescription& port, double normalised);
    float plain_of(const Lv2PortDescription& port) const;
    const void* extension(const char* uri) const;
    const LV2_State_Interface* state_interface() const;
    // One short block of silence, its output dropped: the latency output holds the plug-in's
    // report only after a run().
    void run_silent_block();
    // Makes the editor window and instantiates the interface `ui` in it (its library and
    // descriptor set); the interface goes into the UI slot.
    base::Result<void> open_lv2_editor_window(std::int64_t owner, std::string_view title, int width, int height,
                                              bool show, std::unique_ptr<Lv2UiInstance> ui,
                                              const std::string& bundle_path);

    Lv2PluginDescription description_;
    void* library_ = nullptr;
    const LV2_Descriptor* descriptor_ = nullptr;
    LV2_Handle instance_ = nullptr;
    bool active_ = false;
    std::unique_ptr<HostFeatures> features_;
    std::vector<float> control_values_;
    std::vector<float> parameter_values_;
    std::vector<std::uint8_t> parameter_changed_;
    std::vector<std::uint32_t> parameter_urids_;
    std::vector<Lv2ValueEncoding> parameter_encodings_;
    std::vector<SampleBuffer> audio_buffers_;
    std::vector<std::vector<std::uint64_t>> atom_buffers_;
    std::vector<std::size_t> port_buffer_;  // per port index; npos when none
    std::vector<std::uint32_t> audio_inputs_;
    std::vector<std::uint32_t> audio_outputs_;
    std::vector<std::uint32_t> atom_inputs_;
    std::vector<std::uint32_t> atom_outputs_;
    std::optional<std::uint32_t> latency_port_;
    bool blocks_fed_ = false;   // a block of the host's stream has run
    bool silent_run_ = false;   // run_silent_block is under way
    std::optional<std::uint32_t> midi_input_;
    std::optional<std::uint32_t> message_input_;
    Lv2Urids urids_;
    std::uint32_t event_transfer_ = 0;  // mapped once at load: never under a lock in a block
    std::uint32_t block_size_ = 0;
    std::unique_ptr<UiWriteQueue> ui_writes_;
    // The open interface, if any; the editor window's close action reaches it through a weak
    // reference.
    std::shared_ptr<std::unique_ptr<Lv2UiInstance>> ui_slot_ = std::make_shared<std::unique_ptr<Lv2UiInstance>>();

    // Block scratch, sized at load so that a block allocates nothing.
    std::vector<const MidiEvent*> midi_order_;
    std::vector<Lv2SequenceWriter> writers_;  // one per atom input, in list order
};

// The sentence is one of the loader's (see lv2_plugin.cpp); nothing stays loaded on failure.
base::Result<std::unique_ptr<Lv2Plugin>> load_lv2(std::string_view bundle, std::optional<std::string_view> class_id,
                                                  double sample_rate, std::uint32_t block_size);

// The latency rule: 0 unless above 0 (NaN too), 4294967295 above it, else truncated.
std::uint32_t lv2_latency_of(float value);

}  // namespace ortle::plughost
