// Finding, creating, starting and describing a VST2 effect, and the host callback.
#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "ortle/base/try.hpp"
#include "ortle/base/utf8.hpp"
#include "ortle/plughost/bundle/plugin_files.hpp"
#include "vst2host/vst2_plugin.hpp"

namespace ortle::plughost {

namespace {

namespace fs = std::filesystem;

// The answers for an effect whose entry point is still running (it has no host word yet).
thread_local const Vst2HostContext* creating = nullptr;

// Turns the given path into the file that dlopen will open. A path holding a NUL is refused,
// because c_str() would cut it there and a different file would be opened.
std::optional<std::string> module_file(std::string_view path) {
    if (path.find('\0') != std::string_view::npos) return std::nullopt;
    const fs::path given{std::string(path)};
    std::error_code error;
    // With the error code form a missing or unreadable path counts as no directory instead of
    // throwing. A directory without a bundle binary keeps its own path, which dlopen then refuses.
    if (fs::is_directory(given, error)) {
        if (auto binary = mac_bundle_binary(given)) return binary->string();
    }
    return std::string(path);
}

// Returns null when the path is refused or the library does not load; callers word the error. The
// returned handle carries its own dlclose, so any code or record inside the library must be
// finished with before it goes.
Vst2Module load_module(std::string_view path) {
    const auto file = module_file(path);
    if (!file) return nullptr;
    // RTLD_NOW makes an unresolved symbol fail here rather than at its first call, perhaps in the
    // middle of a block. RTLD_LOCAL keeps this library's symbols, such as "main", from being bound
    // by libraries loaded later.
    void* handle = ::dlopen(file->c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return nullptr;
    return Vst2Module(handle, [](void* h) { ::dlclose(h); });
}

// An effect can call back from inside its entry point, with a null effect or a record whose host
// word is still empty; the thread's `creating` answers then. Outside a creation that is null, so
// the callback must handle a null result.
const Vst2HostContext* context_of(vst2::Effect* effect) {
    if (effect != nullptr && effect->_unknown_ptr_00[0] != nullptr) {
        return static_cast<const Vst2HostContext*>(effect->_unknown_ptr_00[0]);
    }
    return creating;
}

intptr_t call(vst2::Effect* effect, VST_EFFECT_OPCODE opcode, std::int32_t index = 0, intptr_t value = 0,
              void* pointer = nullptr, float opt = 0.0f) {
    return effect->control(effect, opcode, index, value, pointer, opt);
}

// The buffer starts zeroed, so an effect that ignores the opcode yields an empty string.
std::string read_string(vst2::Effect* effect, VST_EFFECT_OPCODE opcode, std::size_t size) {
    // Room past the buffer for effects that write more than they may; only `size` bytes are read.
    std::vector<char> buffer(size + 256, '\0');
    call(effect, opcode, 0, 0, buffer.data());
    return vst2_buffer_text(std::string_view(buffer.data(), size));
}

// Eight upper-case digits and the terminator fill the nine bytes. The unsigned cast shows a
// negative id by its bit pattern: 65 gives "00000041" and -1 gives "FFFFFFFF".
std::string hex8(std::int32_t id) {
    char text[9];
    std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(static_cast<std::uint32_t>(id)));
    return text;
}

}  // namespace

// Text ends at the first NUL, or at the end of the buffer when there is none: find() then returns
// npos, which min() turns into the size.
std::string vst2_buffer_text(std::string_view buffer) {
    return base::decode_utf8_lossy(buffer.substr(0, std::min(buffer.find('\0'), buffer.size())));
}

// Accepts an optional sign and then digits only, with no spaces; an empty text or a lone sign
// gives nullopt. "+07" gives 7.
std::optional<std::int32_t> vst2_decimal_index(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    std::int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
        // Stopping just past 2^31 keeps the 64-bit value from overflowing on long digit strings.
        // 2147483648 itself must pass, since "-2147483648" is a valid INT32_MIN; without the minus
        // the range check after the loop rejects it.
        if (value > std::int64_t{1} << 31) return std::nullopt;
    }
    if (negative) value = -value;
    if (value > INT32_MAX || value < INT32_MIN) return std::nullopt;
    return static_cast<std::int32_t>(value);
}

std::string_view vst2_sub_category(int category) {
    switch (category) {
        case 1: case 3: case 4: case 5: case 6: case 7: case 8: return "Fx";
        case 2: return "Instrument";
        default: return "";
    }
}

// The effect calls this whenever it likes, even before create_vst2_effect has its record, so each
// answer relies only on constants or on context_of. Zero is the reply for everything not handled.
intptr_t vst2_host_callback(vst2::Effect* effect, VST_HOST_OPCODE opcode, std::int32_t, std::int64_t, void* pointer,
                            std::int32_t) {
    switch (static_cast<int>(opcode)) {
        case vst2::audioMasterVersion:
        case vst2::audioMasterGetVendorVersion:
            return 2400;
        // A plug-in that asks divides by these or sizes its buffers with them: the load's values.
        case vst2::audioMasterGetSampleRate: {
            const Vst2HostContext* context = context_of(effect);
            // The answer is an integer, so the rate is rounded to the nearest one: 47999.9 is
            // reported as 48000, where a plain cast would give 47999.
            return context == nullptr ? 0 : static_cast<intptr_t>(std::lround(context->sample_rate));
        }
        case vst2::audioMasterGetBlockSize: {
            const Vst2HostContext* context = context_of(effect);
            return context == nullptr ? 0 : static_cast<intptr_t>(context->block_size);
        }
        // A new delay (or channel count) announced, often from inside a block: the delay field is
        // read after every block and at every latency request, so the announcement is taken.
        case vst2::audioMasterIOChanged:
            return 1;
        case vst2::audioMasterGetVendorString:
        case vst2::audioMasterGetProductString:
            if (pointer == nullptr) return 0;
            // The seven bytes copied next carry no terminator; this clearing provides it. The
            // effect must offer at least 64 bytes.
            std::memset(pointer, 0, 64);
            std::memcpy(pointer, "Tunvale", 7);
            return 1;
        default:  // automation, idle, time (none is given), the effect's own events, can-do, edits
            return 0;
    }
}

// Only looks the entry points up and never calls them, so no effect is created. Loading still runs
// the library's own initialisers, and the handle is released on return.
bool probe_vst2(std::string_view path) {
    const Vst2Module module = load_module(path);
    if (!module) return false;
    return ::dlsym(module.get(), "VSTPluginMain") != nullptr || ::dlsym(module.get(), "main") != nullptr;
}

// Creates the effect and reads its description, but does not send effOpen; load_vst2 does that. On
// success the caller owns the module and context and must send effClose before letting the module
// go.
base::Result<Vst2Created> create_vst2_effect(std::string_view path, double sample_rate, std::uint32_t block_size) {
    const std::string shown(path);
    // This load is separate from the one below and is already released by then. A file that cannot
    // be loaded and one that exports neither entry point get the same sentence here.
    if (!probe_vst2(path)) return base::fail(shown + " is not a VST2 plugin.");
    Vst2Created created;
    created.module = load_module(path);
    if (!created.module) return base::fail("Could not load " + shown + ": InvalidPath");
    // Linux effects export "main" where Windows ones export VSTPluginMain (Debian's DPF builds
    // export only "main"): both start an effect here.
    void* entry = ::dlsym(created.module.get(), "VSTPluginMain");
    if (entry == nullptr) entry = ::dlsym(created.module.get(), "main");
    if (entry == nullptr) return base::fail("Could not load " + shown + ": NotAPlugin");
    created.context = std::make_unique<Vst2HostContext>(Vst2HostContext{sample_rate, block_size});
    // Must be set before the entry point runs, since the effect may ask for the sample rate or
    // block size while constructing itself. It is cleared straight after, so that later callbacks
    // cannot pick up a context that has since been freed.
    creating = created.context.get();
    vst2::Effect* effect = reinterpret_cast<vst2::EntryPoint>(entry)(vst2_host_callback);
    creating = nullptr;
    if (effect == nullptr || effect->control == nullptr) {
        return base::fail("Could not start " + shown + ": InstanceFailed");
    }
    created.effect = effect;
    // From here the callback finds the context through the effect itself, on any thread. The
    // context lives on the heap, so this pointer stays good when `created` is moved into a
    // Vst2Plugin.
    effect->_unknown_ptr_00[0] = created.context.get();
    // A copy taken once: later changes to the effect's own counts do not reach it, and the
    // parameter and program ranges checked by Vst2Plugin come from here.
    Vst2EffectInfo& info = created.info;
    info.name = read_string(effect, vst2::effGetProductString, 64);
    info.vendor = read_string(effect, vst2::effGetVendorString, 64);
    const intptr_t category = call(effect, vst2::effGetPlugCategory);
    // Anything outside 0 to 11 becomes 0, for which vst2_sub_category returns an empty text.
    info.category = category >= 0 && category <= 11 ? static_cast<int>(category) : 0;
    info.programs = effect->num_programs;
    info.parameters = effect->num_params;
    info.inputs = effect->num_inputs;
    info.outputs = effect->num_outputs;
    info.unique_id = effect->unique_id;
    info.version = effect->version;
    info.initial_delay = effect->delay;
    info.chunks = (effect->flags & vst2::effFlagsProgramChunks) != 0;
    info.editor = (effect->flags & vst2::effFlagsHasEditor) != 0;
    // An effect that does not answer the version opcode returns 0 and is refused too. It is closed
    // while its code is still loaded; `created` unloads the module on return.
    if (call(effect, vst2::effGetVstVersion) < 2400) {
        call(effect, vst2::effClose);
        return base::fail("Could not start " + shown + ": InvalidApiVersion");
    }
    return created;
}

// Describes a plug-in without opening or running it. The rate and block size are only there to
// answer an effect that asks during creation.
base::Result<json::Value> describe_vst2(std::string_view path) {
    ORTLE_TAKE(created, create_vst2_effect(path, 48000.0, 1024));
    const Vst2EffectInfo& info = created.info;
    // effClose may free the effect record, so nothing may touch created.effect after this. The
    // fields below come from `info`, the host's own copy.
    call(created.effect, vst2::effClose);
    json::Object entry{{"category", "Audio Module Class"},
                       {"cid", hex8(info.unique_id)},
                       {"name", info.name},
                       {"plugin", true},
                       {"subCategories", std::string(vst2_sub_category(info.category))},
                       {"vendor", info.vendor},
                       {"version", std::to_string(info.version)}};
    return json::Value(json::Array{json::Value(std::move(entry))});
}

// Brings the effect to the running state: opened, told its rate and block size, then switched on,
// so that it knows both values before it prepares for processing. The destructor undoes this by
// switching off and closing.
base::Result<std::unique_ptr<Vst2Plugin>> load_vst2(std::string_view path, double sample_rate, std::uint32_t block_size) {
    ORTLE_TAKE(created, create_vst2_effect(path, sample_rate, block_size));
    vst2::Effect* effect = created.effect;
    call(effect, vst2::effOpen);
    // The rate travels in the float argument, whereas the block size goes in the integer value.
    call(effect, vst2::effSetSampleRate, 0, 0, nullptr, static_cast<float>(sample_rate));
    call(effect, vst2::effSetBlockSize, 0, static_cast<intptr_t>(block_size));
    call(effect, vst2::effMainsChanged, 0, 1);
    std::unique_ptr<Vst2Plugin> plugin(new Vst2Plugin(std::move(created)));
    // Needs the channel buffers that the constructor made, and comes after effMainsChanged because
    // it runs the effect's process function. It lets the effect bring its delay field up to date
    // before the first latency request.
    plugin->publish_delay();
    return plugin;
}

}  // namespace ortle::plughost
