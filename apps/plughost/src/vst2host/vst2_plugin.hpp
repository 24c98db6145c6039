#pragma once
// A loaded VST2 effect, the host's plug-in of kind "vst2".
//
// The module (a ".so" with the VSTPluginMain entry, or "main" as Linux effects name it, or a
// folder holding one) is dlopened with RTLD_NOW | RTLD_LOCAL; the entry point gets vst2_host_callback, and the effect is described
// (product, vendor, category, then the record's counts), checked for VST 2.4 (effGetVstVersion at
// least 2400, else it is closed before anything else is sent), opened, given the load's sample
// rate and block size, resumed until teardown, and called with a block of no frames
// (publish_delay). Everything a block needs is made at load: the channel buffers (64-byte
// aligned), the pointer arrays and 1,024 event slots of 48 bytes.
// Teardown: the editor window, effMainsChanged 0, effClose, then the module's dlclose.
//
// Texts received from the effect come through zero-filled buffers (64 bytes for product and
// vendor, 32 for parameter texts, 24 for program names), cut at the first zero, U+FFFD for bytes
// that are not UTF-8. State is {"chunk": base64, "format": "vst2"} for an effect that keeps
// chunks, else {"format": "vst2", "params": [values]}.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ortle/base/result.hpp"
#include "plugin/hosted_plugin.hpp"
#include "vst2host/vst2_abi.hpp"

namespace ortle::plughost {

// What the effect says of itself once, when it is created.
struct Vst2EffectInfo {
    std::string name;
    std::string vendor;
    int category = 0;  // 0..11; other answers count as 0
    std::int32_t programs = 0;
    std::int32_t parameters = 0;
    std::int32_t inputs = 0;
    std::int32_t outputs = 0;
    std::int32_t unique_id = 0;
    std::int32_t version = 0;
    std::int32_t initial_delay = 0;
    bool chunks = false;
    bool editor = false;  // effFlagsHasEditor: the effect has an editor to open
};

// What the host callback answers with for one effect; the effect's reserved host word points here.
struct Vst2HostContext {
    double sample_rate = 48000.0;
    std::uint32_t block_size = 1024;
};

// The loaded module; dlclosed when the last holder lets go.
using Vst2Module = std::shared_ptr<void>;

// An effect made by its entry point and described, neither opened nor resumed.
struct Vst2Created {
    Vst2Module module;
    vst2::Effect* effect = nullptr;
    std::unique_ptr<Vst2HostContext> context;
    Vst2EffectInfo info;
};

class Vst2Plugin final : public HostedPlugin {
public:
    ~Vst2Plugin() override;
    Vst2Plugin(const Vst2Plugin&) = delete;
    Vst2Plugin& operator=(const Vst2Plugin&) = delete;

    std::string name() const override { return info_.name; }
    // The effect's delay field as it stands (a negative one counts as 0).
    std::uint32_t latency() const override;
    // The field once the effect was asked to bring it up to date (publish_delay).
    std::uint32_t current_latency() override;
    // The field after each block: an effect that sets it only as it processes (LSP's) gives it
    // from its first block on.
    std::optional<std::uint32_t> reported_latency() const override { return latency(); }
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

    const Vst2EffectInfo& info() const { return info_; }
    // A processReplacing call of no frames: DPF's effects set their delay field in every call and
    // return before processing when there are no frames, so the field is brought up to date with
    // the effect's state untouched (a block of silence would move its filters and LFOs). An effect
    // that sets it only in a real block gives it after its first one. Main thread, at load and at
    // a latency request.
    void publish_delay();
    std::uint32_t block_size() const { return context_->block_size; }

private:
    friend base::Result<std::unique_ptr<Vst2Plugin>> load_vst2(std::string_view, double, std::uint32_t);
    explicit Vst2Plugin(Vst2Created created);
    intptr_t dispatch(VST_EFFECT_OPCODE opcode, std::int32_t index, intptr_t value, void* pointer, float opt) const;
    std::string read_text(VST_EFFECT_OPCODE opcode, std::int32_t index, std::size_t size) const;
    std::optional<std::int32_t> index_of_param(std::string_view id) const;

    struct AlignedFree {
        void operator()(float* p) const noexcept;
    };
    using Buffer = std::unique_ptr<float[], AlignedFree>;
    struct EditorHandle {};  // the effect's open editor; dropped after effEditClose

    Vst2Module module_;
    vst2::Effect* effect_ = nullptr;
    std::unique_ptr<Vst2HostContext> context_;
    Vst2EffectInfo info_;
    std::vector<const float*> input_pointers_;
    std::vector<float*> output_pointers_;
    std::vector<Buffer> inputs_;
    std::vector<Buffer> outputs_;
    std::unique_ptr<vst2::EventList> events_;
    std::unique_ptr<unsigned char[]> event_slots_;
    // Shared with the editor window's close action.
    std::shared_ptr<std::optional<EditorHandle>> editor_ = std::make_shared<std::optional<EditorHandle>>();
};

// Whether `path` (a file, or a folder holding a module) loads and exports VSTPluginMain or main.
bool probe_vst2(std::string_view path);
// Creates and describes the effect at `path` (not opened); the sentences of the creation steps.
base::Result<Vst2Created> create_vst2_effect(std::string_view path, double sample_rate, std::uint32_t block_size);
// Creates, starts and equips the effect; nothing stays loaded on failure.
base::Result<std::unique_ptr<Vst2Plugin>> load_vst2(std::string_view path, double sample_rate, std::uint32_t block_size);
// One class entry for scans: {"category", "cid", "name", "plugin", "subCategories", "vendor", "version"}.
base::Result<json::Value> describe_vst2(std::string_view path);

// The callback the entry point and the effect call; the answers are those of a host of VST 2.4
// named "Tunvale", with the load's sample rate and block size.
intptr_t vst2_host_callback(vst2::Effect* effect, VST_HOST_OPCODE opcode, std::int32_t index, std::int64_t value,
                            void* pointer, std::int32_t opt);

// The text of a fixed buffer from a plug-in: cut at the first zero, U+FFFD for bytes that are not UTF-8.
std::string vst2_buffer_text(std::string_view buffer);
// A decimal index text: an optional sign and one or more digits, nothing else, in 32 bits.
std::optional<std::int32_t> vst2_decimal_index(std::string_view text);
// "subCategories" of a category: "Fx", "Instrument" or "".
std::string_view vst2_sub_category(int category);

}  // namespace ortle::plughost
