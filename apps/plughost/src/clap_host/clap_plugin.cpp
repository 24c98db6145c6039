// Loading a .clap file and one of its classes, the host structure and its extensions, the class
// listing and the teardown.
#include "clap_host/clap_plugin.hpp"

#include <dlfcn.h>
#include <poll.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "ortle/base/utf8.hpp"
#include "win/editor_window.hpp"
#include "win/run_loop.hpp"

namespace ortle::plughost {

namespace {

constexpr std::string_view host_url = "https://tunvale.org";

// Plug-in strings may be null or hold broken UTF-8; after this they can go into JSON and messages.
std::string plugin_text(const char* text) {
    if (text == nullptr) return {};
    return base::decode_utf8_lossy(text);
}

// The shared entries by canonical path; main thread in practice, locked for safety.
std::mutex& entries_lock() {
    static std::mutex lock;
    return lock;
}
// Weak pointers let a module unload once its last user is gone. An expired entry stays in the map
// until the same path is opened again and overwrites it.
std::map<std::string, std::weak_ptr<ClapEntry>>& open_entries() {
    static std::map<std::string, std::weak_ptr<ClapEntry>> entries;
    return entries;
}

// The list ends with a null pointer; a null list counts as empty. The match is exact, including
// case.
bool has_feature(const char* const* features, std::string_view wanted) {
    if (features == nullptr) return false;
    for (; *features != nullptr; ++features)
        if (wanted == *features) return true;
    return false;
}

}  // namespace

// Takes over the module handle. The entry must already have been initialized, because the
// destructor calls deinit.
ClapEntry::ClapEntry(std::string path, void* module, const clap_plugin_entry_t* entry)
    : path_(std::move(path))
    , module_(module)
    , entry_(entry) {}

// deinit is code inside the module, so it has to run before dlclose unmaps it.
ClapEntry::~ClapEntry() {
    if (entry_ != nullptr && entry_->deinit != nullptr) entry_->deinit();
    if (module_ != nullptr) dlclose(module_);
}

// The factory lives in the module too; its pointer is good only while this ClapEntry is held.
const void* ClapEntry::factory(const char* id) const {
    if (entry_ == nullptr || entry_->get_factory == nullptr) return nullptr;
    return entry_->get_factory(id);
}

// Opens a module once and shares it: callers that name the same file while it is loaded get the
// same ClapEntry, so init and deinit run once for all of them.
base::Result<std::shared_ptr<ClapEntry>> open_clap_entry(std::string_view path) {
    std::error_code error;
    const std::filesystem::path given{std::string(path)};
    const auto canonical = std::filesystem::canonical(given, error);
    if (error) return base::fail("Invalid plugin descriptor path: " + std::string(path) + " (" + error.message() + ")");
    if (!std::filesystem::is_regular_file(canonical, error))
        return base::fail("Invalid plugin descriptor path: " + std::string(path) + " (not a file)");
    // The resolved path is the key, so a symbolic link and its target find the same entry.
    const std::string key = canonical.string();

    // Held through dlopen and init, so two threads can't both miss the map and initialize one
    // module twice.
    std::lock_guard hold(entries_lock());
    auto& entries = open_entries();
    if (const auto found = entries.find(key); found != entries.end())
        if (auto shared = found->second.lock()) return shared;

    // Empties the old error, so that a message read after a failure belongs to this call.
    dlerror();
    // RTLD_NOW makes unresolved symbols fail here instead of at their first call, and RTLD_LOCAL
    // keeps one plug-in's symbols from satisfying another's.
    void* module = dlopen(key.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        const char* why = dlerror();
        return base::fail(std::string("Failed to load plugin descriptor library: ") + (why != nullptr ? why : "unknown error"));
    }
    dlerror();
    void* symbol = dlsym(module, "clap_entry");
    if (symbol == nullptr) {
        // A symbol's value can itself be null, so dlerror tells a missing symbol from a null one.
        // It is read before dlclose, which may replace the message.
        const bool missing = dlerror() != nullptr;
        dlclose(module);
        return base::fail(missing ? "Failed to resolve plugin entry path" : "Plugin entry pointer is null");
    }
    const auto* entry = static_cast<const clap_plugin_entry_t*>(symbol);
    // Copied because the error text below is built after dlclose, when entry points into unmapped
    // memory. Only the major number must match: 1.0 is accepted, 2.0 is not.
    const clap_version_t version = entry->clap_version;
    if (version.major != 1) {
        dlclose(module);
        return base::fail("Incompatible CLAP version: plugin is v" + std::to_string(version.major) + "." +
                          std::to_string(version.minor) + "." + std::to_string(version.revision) + ", host is v" +
                          std::to_string(tunvale_clap_version.major) + "." + std::to_string(tunvale_clap_version.minor) +
                          "." + std::to_string(tunvale_clap_version.revision));
    }
    // No ClapEntry exists yet, so a failed init leads to dlclose alone, without a deinit.
    if (entry->init == nullptr || !entry->init(key.c_str())) {
        dlclose(module);
        return base::fail("Plugin entry initialization failed");
    }
    auto shared = std::make_shared<ClapEntry>(key, module, entry);
    entries[key] = shared;
    return shared;
}

ClapHostInfo clap_host_info() { return {"Tunvale", "Tunvale", std::string(host_url), "0.1.0"}; }

// ---- the host structure ----

struct ClapHostContext {
    // The plug-in keeps a pointer to this structure, and host_data points back to the context, so
    // the context must stay at one address until the plug-in is destroyed.
    clap_host_t host{};
    // Owns the text that the name, vendor, url and version pointers in host refer to; changing
    // these strings would leave those pointers dangling.
    ClapHostInfo info;
    std::shared_ptr<std::atomic<bool>> callback_requested;
    std::shared_ptr<bool> editor_closed;
    // Null until create_plugin returns and again after teardown; timer and descriptor callbacks
    // test it before use.
    const clap_plugin_t* plugin = nullptr;
    // The thread that constructs the context counts as the main thread, so load_clap has to run
    // there.
    std::thread::id main_thread = std::this_thread::get_id();
    // A resize asked for off the main thread (width << 32 | height), applied by idle.
    std::atomic<std::uint64_t> pending_resize{0};
    std::atomic<bool> resize_pending{false};
    // A restart the plug-in asked for (any thread) and a latency change it told of (main
    // thread): idle reactivates it and reads its latency again.
    std::atomic<bool> restart_requested{false};
    std::atomic<bool> latency_changed{false};
    std::map<clap_id, std::uint64_t> timers;  // the plug-in's timer id -> the registry's
    // Counts up from 1 and isn't lowered when a timer goes, so a removed timer's id is not handed
    // straight to the next one.
    clap_id next_timer = 1;
    struct Watched {
        std::uint64_t entry = 0;  // the registry's id
        // The poll events last accepted by the registry; host_register_fd sends them again to test
        // whether the entry still exists.
        short events = 0;
    };
    std::map<int, Watched> fds;

    // The registry's callbacks hold a raw pointer to this context, so each must be removed before
    // the context is freed.
    void forget_registrations() {
        RunLoop& loop = main_run_loop();
        for (const auto& [id, entry] : timers) loop.remove_timer(entry);
        for (const auto& [fd, watched] : fds) loop.remove_fd(watched.entry);
        timers.clear();
        fds.clear();
    }
};

void ClapHostContextFree::operator()(ClapHostContext* context) const noexcept {
    context->forget_registrations();
    delete context;
}

namespace {

ClapHostContext* context_of(const clap_host_t* host) {
    return host != nullptr ? static_cast<ClapHostContext*>(host->host_data) : nullptr;
}

void host_gui_resize_hints_changed(const clap_host_t*) {}
// True means the request was taken, not that the window already has the new size.
bool host_gui_request_resize(const clap_host_t* host, uint32_t width, uint32_t height) {
    ClapHostContext* context = context_of(host);
    if (context == nullptr) return false;
    if (std::this_thread::get_id() == context->main_thread) {
        resize_editor_window(static_cast<int>(width), static_cast<int>(height));
    } else {
        // The editor slot is the main thread's: idle applies it.
        context->pending_resize.store((std::uint64_t{width} << 32) | height);
        // Set after the size, so an idle that sees the flag also sees a complete size. Of several
        // requests between two idles, only the last size is applied.
        context->resize_pending.store(true);
    }
    return true;
}
bool host_gui_request_show(const clap_host_t*) { return true; }
bool host_gui_request_hide(const clap_host_t*) { return true; }
// Only notes the closing. The plug-in is still inside its own call here, so destroying the GUI
// waits for idle.
void host_gui_closed(const clap_host_t* host, bool) {
    if (ClapHostContext* context = context_of(host); context != nullptr && context->editor_closed)
        *context->editor_closed = true;
}
const clap_host_gui_t host_gui{host_gui_resize_hints_changed, host_gui_request_resize, host_gui_request_show,
                               host_gui_request_hide, host_gui_closed};

bool host_register_timer(const clap_host_t* host, uint32_t period_ms, clap_id* timer_id) {
    ClapHostContext* context = context_of(host);
    if (context == nullptr || timer_id == nullptr) return false;
    // The plug-in gets an id of its own numbering, and the map translates it to the registry's. A
    // failed registration still uses up a number.
    const clap_id id = context->next_timer++;
    // Capturing the raw context works because forget_registrations removes the timer before the
    // context is deleted. The extension is looked up on each tick, so it need not exist yet when
    // the timer is registered.
    const std::uint64_t entry = main_run_loop().add_timer(period_ms, [context, id] {
        if (context->plugin == nullptr || context->plugin->get_extension == nullptr) return;
        const auto* timers = static_cast<const clap_plugin_timer_support_t*>(
            context->plugin->get_extension(context->plugin, CLAP_EXT_TIMER_SUPPORT));
        if (timers != nullptr && timers->on_timer != nullptr) timers->on_timer(context->plugin, id);
    });
    // Zero is the registry's refusal: nothing is recorded and *timer_id stays untouched.
    if (entry == 0) return false;
    context->timers[id] = entry;
    *timer_id = id;
    return true;
}
// Looks only in this plug-in's map, so an id that belongs to another plug-in's timer is refused.
bool host_unregister_timer(const clap_host_t* host, clap_id timer_id) {
    ClapHostContext* context = context_of(host);
    if (context == nullptr) return false;
    const auto found = context->timers.find(timer_id);
    if (found == context->timers.end()) return false;
    main_run_loop().remove_timer(found->second);
    context->timers.erase(found);
    return true;
}
const clap_host_timer_support_t host_timers{host_register_timer, host_unregister_timer};

// CLAP_POSIX_FD_ERROR needs no bit here, since poll reports errors and hang-ups without being
// asked. Flags of 3 give POLLIN | POLLOUT.
short poll_events(clap_posix_fd_flags_t flags) {
    short events = 0;
    if ((flags & CLAP_POSIX_FD_READ) != 0) events |= POLLIN;
    if ((flags & CLAP_POSIX_FD_WRITE) != 0) events |= POLLOUT;
    return events;
}
bool host_register_fd(const clap_host_t* host, int fd, clap_posix_fd_flags_t flags) {
    ClapHostContext* context = context_of(host);
    if (context == nullptr) return false;
    // Sending the known events again changes nothing and serves as a probe. If the registry
    // accepts, the descriptor is still watched and a second registration is refused; if not, the
    // record is stale and is dropped so the number can be registered anew.
    if (const auto known = context->fds.find(fd); known != context->fds.end()) {
        // The registry drops a descriptor that poll() found closed: a reused number may come again.
        if (main_run_loop().modify_fd(known->second.entry, known->second.events)) return false;
        context->fds.erase(known);
    }
    const std::uint64_t entry = main_run_loop().add_fd(fd, poll_events(flags), [context](int ready, short revents) {
        if (context->plugin == nullptr || context->plugin->get_extension == nullptr) return;
        const auto* support = static_cast<const clap_plugin_posix_fd_support_t*>(
            context->plugin->get_extension(context->plugin, clap_ext_posix_fd_support_id));
        if (support == nullptr || support->on_fd == nullptr) return;
        // Hang-up and an invalid descriptor are both told as an error. POLLIN with POLLHUP gives 1
        // | 4 = 5, so the plug-in can still read what is left.
        clap_posix_fd_flags_t told = 0;
        if ((revents & POLLIN) != 0) told |= CLAP_POSIX_FD_READ;
        if ((revents & POLLOUT) != 0) told |= CLAP_POSIX_FD_WRITE;
        if ((revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) told |= CLAP_POSIX_FD_ERROR;
        support->on_fd(context->plugin, ready, told);
    });
    if (entry == 0) return false;
    context->fds[fd] = {entry, poll_events(flags)};
    return true;
}
bool host_modify_fd(const clap_host_t* host, int fd, clap_posix_fd_flags_t flags) {
    ClapHostContext* context = context_of(host);
    if (context == nullptr) return false;
    const auto found = context->fds.find(fd);
    if (found == context->fds.end() || !main_run_loop().modify_fd(found->second.entry, poll_events(flags))) return false;
    // Updated only after the registry agreed, so the record matches what is really being polled.
    found->second.events = poll_events(flags);
    return true;
}
bool host_unregister_fd(const clap_host_t* host, int fd) {
    ClapHostContext* context = context_of(host);
    if (context == nullptr) return false;
    const auto found = context->fds.find(fd);
    if (found == context->fds.end()) return false;
    main_run_loop().remove_fd(found->second.entry);
    context->fds.erase(found);
    return true;
}
const clap_host_posix_fd_support_t host_fds{host_register_fd, host_modify_fd, host_unregister_fd};

// Only raises a flag; idle reads the new value through read_latency, outside the plug-in's own
// call.
void host_latency_changed(const clap_host_t* host) {
    if (ClapHostContext* context = context_of(host)) context->latency_changed.store(true);
}
const clap_host_latency_t host_latency{host_latency_changed};

// The tables are constants shared by all plug-ins and live as long as the process, so the plug-in
// may keep the pointer. An unknown id gives null, which tells it the host lacks that extension.
const void* host_get_extension(const clap_host_t*, const char* id) {
    if (id == nullptr) return nullptr;
    if (std::strcmp(id, CLAP_EXT_LATENCY) == 0) return &host_latency;
    if (std::strcmp(id, CLAP_EXT_GUI) == 0) return &host_gui;
    if (std::strcmp(id, CLAP_EXT_TIMER_SUPPORT) == 0) return &host_timers;
    if (std::strcmp(id, clap_ext_posix_fd_support_id) == 0) return &host_fds;
    return nullptr;
}
// May be called from any thread, even in the middle of a block, so the stop and reactivation are
// left to idle.
void host_request_restart(const clap_host_t* host) {
    if (ClapHostContext* context = context_of(host)) context->restart_requested.store(true);
}
void host_request_process(const clap_host_t*) {}
// Sets the flag that ClapPlugin shares; idle answers with on_main_thread.
void host_request_callback(const clap_host_t* host) {
    if (ClapHostContext* context = context_of(host); context != nullptr && context->callback_requested)
        context->callback_requested->store(true);
}

}  // namespace

// Applies a resize a plug-in thread asked for (idle, main thread).
void apply_pending_clap_resize(ClapHostContext& context) {
    // Cleared before the size is read. A request arriving between the two sets the flag again, and
    // the next idle at worst repeats the same size.
    if (!context.resize_pending.exchange(false)) return;
    const std::uint64_t size = context.pending_resize.load();
    // Undoes the packing: 800 by 600 was stored as 800 << 32 | 600, so the shift gives 800 and the
    // mask 600.
    resize_editor_window(static_cast<int>(size >> 32), static_cast<int>(size & 0xFFFFFFFFu));
}

// Null once drop_clap_plugin has released the context.
const clap_host_t* clap_host_of(const ClapPlugin& plugin) { return plugin.host ? &plugin.host->host : nullptr; }

// ---- loading ----

base::Result<std::unique_ptr<ClapPlugin>> load_clap(std::string_view path, std::optional<std::string_view> class_id,
                                                    double sample_rate, std::uint32_t max_frames) {
    auto opened = open_clap_entry(path);
    if (!opened) return base::fail("Could not load " + std::string(path) + ": " + opened.error());
    // From here on each early return destroys this object, and drop_clap_plugin undoes just the
    // steps that its fields record as done.
    auto plugin = std::make_unique<ClapPlugin>();
    plugin->entry = std::move(*opened);
    const auto* factory = static_cast<const clap_plugin_factory_t*>(plugin->entry->factory(CLAP_PLUGIN_FACTORY_ID));
    if (factory == nullptr) return base::fail("This CLAP file has no plugins.");

    // No class id, or an empty one, selects the first descriptor the factory gives.
    const std::string_view wanted = class_id.value_or("");
    const std::uint32_t count = factory->get_plugin_count != nullptr ? factory->get_plugin_count(factory) : 0;
    const clap_plugin_descriptor_t* chosen = nullptr;
    for (std::uint32_t i = 0; i < count && chosen == nullptr && factory->get_plugin_descriptor != nullptr; ++i) {
        const clap_plugin_descriptor_t* descriptor = factory->get_plugin_descriptor(factory, i);
        if (descriptor == nullptr) continue;
        if (wanted.empty() || (descriptor->id != nullptr && *descriptor->id != '\0' && wanted == descriptor->id))
            chosen = descriptor;
    }
    if (chosen == nullptr) return base::fail(std::string(path) + " has no plugin " + std::string(wanted) + ".");
    // Possible when no id was asked for, since the first descriptor is then taken unseen;
    // create_plugin needs an id.
    if (chosen->id == nullptr || *chosen->id == '\0') return base::fail("A plugin without an id.");
    plugin->display_name = plugin_text(chosen->name);
    plugin->is_instrument = has_feature(chosen->features, "instrument");
    const std::string& name = plugin->display_name;

    // The flags and the whole host structure are ready before create_plugin, because the plug-in
    // may call the host from inside it.
    plugin->callback_requested = std::make_shared<std::atomic<bool>>(false);
    plugin->editor_closed = std::make_shared<bool>(false);
    plugin->host.reset(new ClapHostContext);
    ClapHostContext& context = *plugin->host;
    context.info = clap_host_info();
    context.callback_requested = plugin->callback_requested;
    context.editor_closed = plugin->editor_closed;
    context.host.clap_version = tunvale_clap_version;
    // context_of finds its way back from a bare clap_host_t through this pointer.
    context.host.host_data = &context;
    context.host.name = context.info.name.c_str();
    context.host.vendor = context.info.vendor.c_str();
    context.host.url = context.info.url.c_str();
    context.host.version = context.info.version.c_str();
    context.host.get_extension = host_get_extension;
    context.host.request_restart = host_request_restart;
    context.host.request_process = host_request_process;
    context.host.request_callback = host_request_callback;

    if (factory->create_plugin == nullptr)
        return base::fail(name + ": could not start (Plugin Factory's create_plugin function is null)");
    const clap_plugin_t* instance = factory->create_plugin(factory, &context.host, chosen->id);
    if (instance == nullptr) return base::fail(name + ": could not start (Specified plugin was not found)");
    // Stored before init, so that a failed init still ends in the plug-in's destroy, and callbacks
    // made during init find the instance.
    plugin->instance = instance;
    context.plugin = instance;
    if (instance->init == nullptr || !instance->init(instance))
        return base::fail(name + ": could not start (Could not instantiate)");

    // Used only after init, the point from which CLAP lets a plug-in be asked for its extensions.
    const auto extension = [instance](const char* id) -> const void* {
        return instance->get_extension != nullptr ? instance->get_extension(instance, id) : nullptr;
    };
    plugin->params_ext = static_cast<const clap_plugin_params_t*>(extension(CLAP_EXT_PARAMS));
    plugin->state_ext = static_cast<const clap_plugin_state_t*>(extension(CLAP_EXT_STATE));
    plugin->gui_ext = static_cast<const clap_plugin_gui_t*>(extension(CLAP_EXT_GUI));
    plugin->latency_ext = static_cast<const clap_plugin_latency_t*>(extension(CLAP_EXT_LATENCY));
    const auto* ports_ext = static_cast<const clap_plugin_audio_ports_t*>(extension(CLAP_EXT_AUDIO_PORTS));
    plugin->preset_load_ext = static_cast<const clap_plugin_preset_load_t*>(extension(clap_ext_preset_load_id));

    for (const bool is_input : {true, false}) {
        auto& ports = is_input ? plugin->input_port_channels : plugin->output_port_channels;
        if (ports_ext == nullptr) {
            // Without the audio-ports extension the plug-in is treated as having one stereo port
            // in each direction.
            ports.push_back(2);
            continue;
        }
        const std::uint32_t port_count = ports_ext->count != nullptr ? ports_ext->count(instance, is_input) : 0;
        // A port is one sample buffer per channel; past these the file is not a plausible plug-in.
        constexpr std::uint32_t port_limit = 64;
        constexpr std::uint32_t channel_limit = 64;
        for (std::uint32_t i = 0; i < port_count && i < port_limit; ++i) {
            clap_audio_port_info_t info{};
            const bool read = ports_ext->get != nullptr && ports_ext->get(instance, i, is_input, &info);
            // A port whose description can't be read counts as stereo, so later ports keep their
            // index. A claim of 200 channels is cut to 64.
            ports.push_back(read ? std::min(info.channel_count, channel_limit) : 2);
        }
    }

    if (plugin->params_ext != nullptr && plugin->params_ext->count != nullptr && plugin->params_ext->get_info != nullptr) {
        const std::uint32_t param_count = plugin->params_ext->count(instance);
        for (std::uint32_t i = 0; i < param_count; ++i) {
            clap_param_info_t info{};
            if (!plugin->params_ext->get_info(instance, i, &info)) continue;
            // The invalid id cannot be named in a parameter change: such a parameter is left out.
            if (info.id == CLAP_INVALID_ID) continue;
            ClapParamRecord record;
            // The name is a fixed array that may come without a terminator; strnlen stops at its
            // end.
            record.name = plugin_text(std::string(info.name, strnlen(info.name, sizeof info.name)).c_str());
            record.module = plugin_text(std::string(info.module, strnlen(info.module, sizeof info.module)).c_str());
            record.min = info.min_value;
            record.max = info.max_value;
            record.default_value = info.default_value;
            record.id = info.id;
            record.read_only = (info.flags & CLAP_PARAM_IS_READONLY) != 0;
            plugin->param_records.push_back(std::move(record));
        }
    }

    if (instance->activate == nullptr) return base::fail(name + ": could not switch on (Plugin's activate function is null)");
    // The plug-in is promised blocks of 1 to max_frames frames; restart repeats the same promise
    // from the stored values.
    if (!instance->activate(instance, sample_rate, 1, max_frames)) return base::fail(name + ": could not switch on (Unable to activate)");
    // Set only after success, because teardown calls deactivate exactly when this is true.
    plugin->activated = true;

    plugin->sample_rate = sample_rate;
    plugin->max_frames = max_frames;
    // Has to follow the activation: read_latency gives 0 for a plug-in that isn't active.
    plugin->read_latency();
    // queue_change also runs on the audio thread; with this room the first 64 entries need no
    // allocation there.
    plugin->pending_params.reserve(64);
    plugin->plugin_id = plugin_text(chosen->id);
    // Comes last, when ports, parameters and block size are all known.
    prepare_clap_block(*plugin);
    return plugin;
}

// Reads descriptors without creating an instance. If nobody else uses the module, it is unloaded
// again when entry goes out of scope, so all text is copied into the JSON first.
base::Result<json::Value> list_clap_classes(std::string_view path) {
    auto opened = open_clap_entry(path);
    if (!opened) return base::fail("Could not load " + std::string(path) + ": " + opened.error());
    const std::shared_ptr<ClapEntry> entry = std::move(*opened);
    const auto* factory = static_cast<const clap_plugin_factory_t*>(entry->factory(CLAP_PLUGIN_FACTORY_ID));
    if (factory == nullptr) return base::fail("This CLAP file has no plugins.");
    json::Array classes;
    const std::uint32_t count = factory->get_plugin_count != nullptr ? factory->get_plugin_count(factory) : 0;
    for (std::uint32_t i = 0; i < count && factory->get_plugin_descriptor != nullptr; ++i) {
        const clap_plugin_descriptor_t* descriptor = factory->get_plugin_descriptor(factory, i);
        if (descriptor == nullptr) continue;
        std::string sub_categories;
        // Puts the separator before each part but the first. The features "instrument" and
        // "synthesizer" end up as "Instrument|instrument|synthesizer".
        const auto add = [&sub_categories](std::string_view part) {
            if (!sub_categories.empty()) sub_categories += '|';
            sub_categories += part;
        };
        // The leading part is a single kind: a plug-in that lists both features counts as an
        // instrument.
        if (has_feature(descriptor->features, "instrument")) add("Instrument");
        else if (has_feature(descriptor->features, "audio-effect")) add("Fx");
        if (descriptor->features != nullptr)
            for (const char* const* feature = descriptor->features; *feature != nullptr; ++feature)
                if (**feature != '\0') add(plugin_text(*feature));
        json::Object entry_json;
        entry_json.insert("name", plugin_text(descriptor->name));
        // The category name VST3 uses for its audio classes, given to each CLAP descriptor.
        entry_json.insert("category", "Audio Module Class");
        entry_json.insert("cid", plugin_text(descriptor->id));
        entry_json.insert("plugin", true);
        entry_json.insert("subCategories", std::move(sub_categories));
        entry_json.insert("vendor", plugin_text(descriptor->vendor));
        entry_json.insert("version", plugin_text(descriptor->version));
        classes.emplace_back(std::move(entry_json));
    }
    return json::Value(std::move(classes));
}

void ClapPlugin::read_latency() {
    // Cleared before the plug-in is asked, so a change it announces during the call is picked up
    // by the next idle.
    if (host) host->latency_changed.store(false);
    latency_samples = activated && latency_ext != nullptr && latency_ext->get != nullptr ? latency_ext->get(instance) : 0;
}

// The caller holds the plug-in lock: no block runs. The next block starts processing again.
void ClapPlugin::restart() {
    // Cleared first, so a restart requested while the plug-in is being reactivated isn't lost.
    if (host) host->restart_requested.store(false);
    if (instance == nullptr || !activated) return;
    // CLAP's order is stop, deactivate, activate; a plug-in that is still processing may not be
    // deactivated.
    if (started && instance->stop_processing != nullptr) instance->stop_processing(instance);
    started = false;
    start_asked = false;
    start_refused = false;
    if (instance->deactivate != nullptr) instance->deactivate(instance);
    // If this fails, activated stays false, and later restarts return at the check above without
    // trying again.
    activated = instance->activate != nullptr && instance->activate(instance, sample_rate, 1, max_frames);
    if (!activated) {
        const std::string line = "ortle-plughost: " + display_name + ": could not switch on again after a restart\n";
        [[maybe_unused]] const auto written = ::write(2, line.data(), line.size());
    }
    // The new activation may have another latency; after a failed one this sets it to 0.
    read_latency();
}

void ClapPlugin::follow_restarts() {
    if (!host) return;
    // A restart reads the latency itself and clears that flag, so a pending latency change needs
    // no second read.
    if (host->restart_requested.load()) restart();
    else if (host->latency_changed.load()) read_latency();
}

// ---- teardown ----

void ClapPlugin::destroy_gui() {
    // Lets the close, reopen and teardown paths call this freely; the GUI is destroyed once per
    // successful create.
    if (!gui_created) return;
    if (gui_ext != nullptr && gui_ext->destroy != nullptr) gui_ext->destroy(instance);
    gui_created = false;
}

// Takes the plug-in apart in the reverse order of load_clap. Each step depends on what is released
// after it, so the order matters.
void drop_clap_plugin(ClapPlugin& plugin) {
    // The destructor calls this again after an explicit drop; the second call must find nothing to
    // do.
    if (plugin.dropped_) return;
    plugin.dropped_ = true;
    close_editor_window();
    plugin.destroy_gui();
    if (const clap_plugin_t* instance = plugin.instance) {
        // The caller holds the plug-in lock: no block is running.
        if (plugin.started && instance->stop_processing != nullptr) instance->stop_processing(instance);
        plugin.started = false;
        // Skipped when loading failed before activation or a restart could not activate again.
        if (plugin.activated && instance->deactivate != nullptr) instance->deactivate(instance);
        plugin.activated = false;
        // The host context still exists here, because the plug-in may unregister timers and
        // descriptors or call the host in other ways while it is destroyed.
        if (instance->destroy != nullptr) instance->destroy(instance);
        plugin.instance = nullptr;
    }
    if (plugin.host) plugin.host->plugin = nullptr;
    // The deleter removes the timers and descriptors the plug-in left registered, then frees the
    // context.
    plugin.host.reset();
    plugin.block_work.reset();
    plugin.param_records.clear();
    plugin.pending_params.clear();
    plugin.preset_cache.reset();
    // Released last: this may unload the module, and the plug-in's code and extension tables lie
    // inside it.
    plugin.entry.reset();
}

ClapPlugin::~ClapPlugin() { drop_clap_plugin(*this); }

}  // namespace ortle::plughost
