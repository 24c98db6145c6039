#pragma once
// CLAP plug-ins: the loaded file (ClapEntry, shared by everyone who uses the file: deinit and
// dlclose run when the last user lets go), one activated instance (ClapPlugin), the class listing
// and the host's description of itself.
//
// The host offers the plug-in three extensions and answers null for every other id:
//   "clap.gui"                request_resize resizes the editor window, closed marks the editor
//                             closed (the next idle destroys the GUI); hints, show and hide are
//                             accepted;
//   "clap.timer-support"      timers in the main loop's registry, calling the plug-in's on_timer;
//   "clap.posix-fd-support"   descriptors in the same registry, calling the plug-in's on_fd.
// request_callback sets a flag that idle consumes (on_main_thread); process requests are ignored.
// The host offers "clap.latency" too: its changed (main thread) makes idle read the latency
// again, and a restart request (any thread) makes idle stop processing, deactivate and activate
// the instance with the load's rate and block, then read the latency, which CLAP lets change
// only across that; the next block starts processing again. The latency read goes out with the
// next block's report.
//
// start_processing is the audio thread's: the first block calls it. When it answers false that
// block and every later one are silent, and one line goes to standard error. stop_processing
// runs at teardown, under the plug-in lock, so never while a block runs.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "clap_host/clap_abi.hpp"
#include "ortle/base/result.hpp"
#include "plugin/hosted_plugin.hpp"

namespace ortle::plughost {

// A loaded .clap file with its entry initialised.
class ClapEntry {
public:
    ClapEntry(std::string path, void* module, const clap_plugin_entry_t* entry);
    ~ClapEntry();
    ClapEntry(const ClapEntry&) = delete;
    ClapEntry& operator=(const ClapEntry&) = delete;

    const std::string& path() const { return path_; }
    // The entry's factory of that id, or null (also without get_factory).
    const void* factory(const char* id) const;

private:
    std::string path_;
    void* module_;
    const clap_plugin_entry_t* entry_;
};

// The file's entry, shared with the other users of the same path; the bindings' texts on failure:
// "Invalid plugin descriptor path: …", "Failed to resolve plugin entry path", "Plugin entry
// pointer is null", "Incompatible CLAP version: plugin is v…, host is v…", "Plugin entry
// initialization failed", "Failed to load plugin descriptor library: …".
base::Result<std::shared_ptr<ClapEntry>> open_clap_entry(std::string_view path);

struct ClapHostInfo {
    std::string name;
    std::string vendor;
    std::string url;
    std::string version;
};
ClapHostInfo clap_host_info();

struct ClapParamRecord {
    std::string name;
    std::string module;
    double min = 0.0;
    double max = 0.0;
    double default_value = 0.0;
    std::uint32_t id = 0;
    bool read_only = false;
};

struct ClapPendingParam {
    std::uint32_t id = 0;
    double value = 0.0;  // in the parameter's own range
};

// A preset the discovery found: its file (none inside the plug-in) and the key the plug-in loads
// it by.
struct ClapPresetRecord {
    std::string name;
    std::string bank;
    std::optional<std::string> location;
    std::optional<std::string> load_key;
};

// The class entries of a file, or the load's sentence.
base::Result<json::Value> list_clap_classes(std::string_view path);

struct ClapHostContext;  // the clap_host_t given to the instance and what its callbacks reach
struct ClapBlockWork;    // the block's arrays, made at load
struct ClapHostContextFree {
    void operator()(ClapHostContext* context) const noexcept;
};
struct ClapBlockWorkFree {
    void operator()(ClapBlockWork* work) const noexcept;
};

class ClapPlugin final : public HostedPlugin {
public:
    ClapPlugin() = default;
    ClapPlugin(const ClapPlugin&) = delete;
    ClapPlugin& operator=(const ClapPlugin&) = delete;
    ~ClapPlugin() override;

    std::string name() const override { return display_name; }
    std::uint32_t latency() const override { return latency_samples; }
    // What the plug-in reported at its load or its last restart or latency change; read after
    // each block under the plug-in lock, which the main thread holds while it changes it.
    std::optional<std::uint32_t> reported_latency() const override { return latency_samples; }
    void process(std::span<const float* const> inputs, std::span<float* const> outputs, std::size_t frames,
                 std::span<const MidiEvent> events) override;
    base::Result<void> set_param(std::string_view id, double value) override;
    void set_param_index(std::uint32_t id, double value) override;
    base::Result<void> open_editor(std::int64_t owner, std::string_view title, bool show) override;
    void close_editor() override;
    bool has_editor() const override;
    void idle() override;
    bool editor_open() const override;
    json::Value param_list() const override;
    // A parameter's value in its own range: the change waiting for the next block, else what the
    // plug-in reports, else its default.
    double current_value(const ClapParamRecord& record) const;
    json::Value meter_list() const override { return output_entries(param_list()); }
    json::Value preset_list() const override;
    base::Result<void> load_preset(std::string_view id) override;
    json::Value get_state() const override;
    base::Result<void> set_state(const json::Value& state) override;

    std::string display_name;
    std::string plugin_id;
    std::shared_ptr<ClapEntry> entry;
    const clap_plugin_t* instance = nullptr;
    bool activated = false;
    const clap_plugin_params_t* params_ext = nullptr;
    const clap_plugin_state_t* state_ext = nullptr;
    const clap_plugin_gui_t* gui_ext = nullptr;
    const clap_plugin_preset_load_t* preset_load_ext = nullptr;
    const clap_plugin_latency_t* latency_ext = nullptr;
    std::vector<ClapParamRecord> param_records;
    std::vector<ClapPendingParam> pending_params;  // room for 64
    std::vector<std::uint32_t> input_port_channels;
    std::vector<std::uint32_t> output_port_channels;
    std::uint32_t latency_samples = 0;
    bool is_instrument = false;
    double sample_rate = 48000.0;
    std::uint32_t max_frames = 0;
    // The audio thread's: start_processing asked (once), and its answer.
    bool start_asked = false;
    bool started = false;
    bool start_refused = false;
    bool gui_created = false;
    std::shared_ptr<std::atomic<bool>> callback_requested;
    std::shared_ptr<bool> editor_closed;
    mutable std::optional<std::vector<ClapPresetRecord>> preset_cache;
    std::unique_ptr<ClapHostContext, ClapHostContextFree> host;
    std::unique_ptr<ClapBlockWork, ClapBlockWorkFree> block_work;

    // Blocks the plug-in failed (for tests).
    std::uint64_t failed_blocks = 0;

    // The latency as the plug-in gives it now (0 without clap.latency or while deactivated).
    void read_latency();
    // A restart or a latency change the plug-in asked for, taken on the main thread (idle).
    void follow_restarts();

private:
    friend void drop_clap_plugin(ClapPlugin& plugin);
    void restart();
    void destroy_gui();
    bool dropped_ = false;
};

// Loads, instantiates, activates (rate, 1, max_frames) and prepares one class of a .clap file;
// `class_id` absent or empty: the first class.
base::Result<std::unique_ptr<ClapPlugin>> load_clap(std::string_view path, std::optional<std::string_view> class_id,
                                                    double sample_rate, std::uint32_t max_frames);
// Takes the instance down (also the destructor's work); a second call does nothing.
void drop_clap_plugin(ClapPlugin& plugin);
// Gives the editor window the size a plug-in thread asked for, if one did (idle's work).
void apply_pending_clap_resize(ClapHostContext& context);
// The host structure an instance was given.
const clap_host_t* clap_host_of(const ClapPlugin& plugin);
// The block's arrays for a loaded instance (load_clap calls it).
void prepare_clap_block(ClapPlugin& plugin);


}  // namespace ortle::plughost
