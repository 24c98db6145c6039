// A CLAP instance's parameters, meters, state, presets and editor (main thread, under the plug-in
// lock; set_param_index also on the audio thread).
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "clap_host/clap_presets.hpp"
#include "ortle/base/try.hpp"
#include "ortle/base/utf8.hpp"
#include "plugin/state_encoding.hpp"
#include "win/editor_window.hpp"

namespace ortle::plughost {

namespace {

// An unsigned 32-bit decimal: digits, optionally after one "+".
std::optional<std::uint32_t> decimal_id(std::string_view text) {
    // "+7" goes on as "7", while a lone "+" becomes empty and is refused below; in "++7" the
    // second sign fails the digit test.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        // Testing after each digit keeps value under 2^32 before the next multiplication, so the
        // 64-bit sum can't overflow however long the text is. 4294967295 passes, 4294967296 does
        // not.
        if (value > 0xFFFFFFFFu) return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

// Folds A to Z only and compares other bytes exactly, independent of the locale: "Gain" equals
// "GAIN", but accented letters in different cases differ.
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// Turns a 0..1 position into the parameter's own range: with min -60 and max 12, 0.5 gives -60 +
// 72 * 0.5 = -24. An older change of the same parameter is erased first, so the queue holds one
// entry per id and the latest value wins.
void queue_change(std::vector<ClapPendingParam>& pending, const ClapParamRecord& record, double value) {
    const double plain = record.min + (record.max - record.min) * std::clamp(value, 0.0, 1.0);
    std::erase_if(pending, [&record](const ClapPendingParam& change) { return change.id == record.id; });
    pending.push_back({record.id, plain});
}

// "/presets/Warm Pad.preset" gives "Warm Pad"; load_preset uses it for its error text.
std::string file_stem(std::string_view path) { return std::filesystem::path(std::string(path)).stem().string(); }

}  // namespace

// An unknown id is dropped silently, since a caller in the middle of a block has no result to look
// at.
void ClapPlugin::set_param_index(std::uint32_t id, double value) {
    for (const ClapParamRecord& record : param_records) {
        if (record.id == id) {
            queue_change(pending_params, record, value);
            return;
        }
    }
}

// Tries the text as a numeric id first and as a name second. "12" therefore means id 12 if there
// is one, and otherwise a parameter whose name is "12". Among equal names the first record wins.
base::Result<void> ClapPlugin::set_param(std::string_view id, double value) {
    const ClapParamRecord* chosen = nullptr;
    if (const auto number = decimal_id(id)) {
        for (const ClapParamRecord& record : param_records)
            if (record.id == *number) {
                chosen = &record;
                break;
            }
    }
    if (chosen == nullptr) {
        for (const ClapParamRecord& record : param_records)
            if (equal_ignoring_ascii_case(record.name, id)) {
                chosen = &record;
                break;
            }
    }
    if (chosen == nullptr) return base::fail("No parameter " + std::string(id) + ".");
    queue_change(pending_params, *chosen, value);
    return {};
}

// Gives the value in the parameter's own range, not 0..1; param_list does the scaling.
double ClapPlugin::current_value(const ClapParamRecord& record) const {
    // A change still waiting for the next block is the value the plug-in will process.
    for (const ClapPendingParam& change : pending_params)
        if (change.id == record.id) return change.value;
    // The plug-in may lack get_value or refuse the id; the default declared at load time then
    // stands in.
    double read = 0.0;
    if (params_ext != nullptr && params_ext->get_value != nullptr && params_ext->get_value(instance, record.id, &read))
        return read;
    return record.default_value;
}

// Reports default and value as positions in 0..1, the scale set_param takes back, while the
// display text is made from the unscaled value.
json::Value ClapPlugin::param_list() const {
    json::Array entries;
    for (const ClapParamRecord& record : param_records) {
        const double current = current_value(record);
        std::string display;
        if (params_ext != nullptr && params_ext->value_to_text != nullptr) {
            // The zeroed buffer and strnlen bound the read even when the plug-in writes no
            // terminator. If the conversion fails, display stays empty.
            char text[256] = {};
            if (params_ext->value_to_text(instance, record.id, current, text, sizeof text)) {
                display = base::decode_utf8_lossy(std::string_view(text, strnlen(text, sizeof text)));
            }
        }
        // Keeps the division defined when min equals max: a value at min then gives 0 / 1e-12 = 0.
        const double range = std::max(record.max - record.min, 1e-12);
        json::Object entry;
        entry.insert("id", record.id);
        // The parameter's own name: its module is a place in the plug-in's tree (DPF puts the
        // port symbol there), not part of what the user reads.
        entry.insert("title", record.name);
        entry.insert("units", "");
        entry.insert("steps", 0);
        entry.insert("default", (record.default_value - record.min) / range);  // not finite: null
        // With a range of -60 to 12, a current value of -24 gives 36 / 72 = 0.5. The result is not
        // clamped, so a plug-in reporting a value outside its range shows up below 0 or above 1.
        entry.insert("value", (current - record.min) / range);
        entry.insert("display", std::move(display));
        entry.insert("output", record.read_only);
        entries.emplace_back(std::move(entry));
    }
    return json::Value(std::move(entries));
}

namespace {

// Takes the whole chunk and says so in its return value, so the plug-in has no remainder to write
// again. Successive chunks are appended in call order.
int64_t write_to_bytes(const clap_ostream_t* stream, const void* buffer, uint64_t size) {
    auto* bytes = static_cast<std::vector<std::uint8_t>*>(stream->ctx);
    const auto* from = static_cast<const std::uint8_t*>(buffer);
    bytes->insert(bytes->end(), from, from + size);
    return static_cast<int64_t>(size);
}

// Borrows the bytes, which must outlive the load call that reads them. at stays at or below the
// size, so the subtraction in read_from_bytes can't wrap.
struct ReadCursor {
    const std::vector<std::uint8_t>* bytes;
    std::size_t at = 0;
};
// Hands out what is left when less than size remains, then 0 for the end. Ten bytes read in steps
// of eight come as 8, 2 and 0.
int64_t read_from_bytes(const clap_istream_t* stream, void* buffer, uint64_t size) {
    auto* cursor = static_cast<ReadCursor*>(stream->ctx);
    const std::size_t left = cursor->bytes->size() - cursor->at;
    const std::size_t taken = static_cast<std::size_t>(std::min<uint64_t>(size, left));
    // Skipping an empty copy keeps a null data() of an empty vector away from memcpy.
    if (taken > 0) std::memcpy(buffer, cursor->bytes->data() + cursor->at, taken);
    cursor->at += taken;
    return static_cast<int64_t>(taken);
}

}  // namespace

// Writes one of two forms that set_state tells apart: an encoded blob under "state", or values
// under "params" with "state" null.
json::Value ClapPlugin::get_state() const {
    json::Object state{{"format", "clap"}};
    std::vector<std::uint8_t> bytes;
    clap_ostream_t stream{&bytes, write_to_bytes};
    // A save that fails after writing part of its data also ends in the parameter form; the
    // partial bytes are not used.
    if (state_ext != nullptr && state_ext->save != nullptr && state_ext->save(instance, &stream)) {
        state.insert("state", base64_encode(bytes));
    } else {
        // Without a state of its own the plug-in's settings are its parameters' values: kept as
        // they are (in the parameters' own ranges), by id.
        json::Object values;
        // Read-only parameters are left out because set_state would skip them anyway. Changes
        // still queued count, since current_value looks at them first.
        for (const ClapParamRecord& record : param_records) {
            if (!record.read_only) values.insert(std::to_string(record.id), current_value(record));
        }
        state.insert("params", std::move(values));
        state.insert("state", nullptr);
    }
    return json::Value(std::move(state));
}

// Handles both forms in turn: "params" first, then "state" if it holds a string.
base::Result<void> ClapPlugin::set_state(const json::Value& value) {
    // Parameter values (a plug-in without a state of its own) reach it with the next block.
    if (const json::Value* values = value.get("params"); values != nullptr && values->as_object() != nullptr) {
        for (const auto& [id, number] : *values->as_object()) {
            const auto parsed = decimal_id(id);
            double plain = 0.0;
            // One bad entry (an id that isn't a number, a value that isn't finite) is skipped
            // without giving up the others.
            if (!parsed || !number.number_as_f64(plain) || !std::isfinite(plain)) continue;
            for (const ClapParamRecord& record : param_records) {
                if (record.id != *parsed || record.read_only) continue;
                // queue_change wants a 0..1 position, so the stored value is scaled down here and
                // back up there: -24 in -60..12 becomes 0.5 and then -24 again. Values outside the
                // range end at its nearer limit, and an empty range gives min.
                const double range = record.max - record.min;
                queue_change(pending_params, record, range > 0 ? (plain - record.min) / range : 0.0);
            }
        }
    }
    const json::Value* text = value.get("state");
    // The parameter form has null here, so it ends as a success at this point.
    if (text == nullptr || text->as_string() == nullptr) return {};
    ORTLE_TAKE(bytes, base64_decode(*text->as_string()));
    if (state_ext == nullptr) return base::fail("This plugin can't restore settings.");
    ReadCursor cursor{&bytes};
    clap_istream_t stream{&cursor, read_from_bytes};
    if (state_ext->load == nullptr || !state_ext->load(instance, &stream))
        return base::fail("The plugin refused its saved settings (Failed to load plugin state).");
    return {};
}

json::Value ClapPlugin::preset_list() const {
    json::Array entries;
    if (preset_load_ext == nullptr) return json::Value(std::move(entries));
    // Discovery runs on the first listing and its result, even an empty one, is kept until
    // drop_clap_plugin clears it.
    if (!preset_cache) preset_cache = discover_clap_presets(entry, plugin_id).presets;
    for (const ClapPresetRecord& preset : *preset_cache) {
        json::Object item;
        item.insert("id", clap_preset_id_text(preset));
        item.insert("name", preset.name);
        item.insert("bank", preset.bank);
        entries.emplace_back(std::move(item));
    }
    return json::Value(std::move(entries));
}

// A preset id may carry a location, a load key or both. Without a location the preset lives inside
// the plug-in and no file is checked.
base::Result<void> ClapPlugin::load_preset(std::string_view id) {
    if (preset_load_ext == nullptr) return base::fail("This plugin can't load presets.");
    const auto parsed = parse_clap_preset_id(id);
    if (!parsed) return base::fail("No preset " + std::string(id) + ".");
    const std::string stem = parsed->location ? file_stem(*parsed->location) : std::string();
    std::string key;
    if (parsed->load_key && parsed->load_key->find('\0') == std::string::npos) key = *parsed->load_key;
    if (parsed->location) {
        const std::string& location = *parsed->location;
        // c_str() ends at the first NUL, so stat and the plug-in would see a shorter path than the
        // one named.
        if (location.find('\0') != std::string::npos) return base::fail("A preset path with a NUL.");
        struct stat info{};
        if (::stat(location.c_str(), &info) != 0) return base::fail("The preset file " + location + " is gone.");
    }
    // Kind and location have to agree: FILE goes with a path, PLUGIN with null. An absent load key
    // is passed as null, which differs from an empty one.
    const bool loaded =
        preset_load_ext->from_location != nullptr &&
        preset_load_ext->from_location(instance,
                                       parsed->location ? CLAP_PRESET_DISCOVERY_LOCATION_FILE
                                                        : CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN,
                                       parsed->location ? parsed->location->c_str() : nullptr,
                                       parsed->load_key ? key.c_str() : nullptr);
    if (!loaded) return base::fail(display_name + " couldn't load \"" + stem + "\".");
    return {};
}

// The false asks about embedding in the host's window rather than a floating window.
bool ClapPlugin::has_editor() const {
    return gui_ext != nullptr && gui_ext->is_api_supported != nullptr &&
           gui_ext->is_api_supported(instance, CLAP_WINDOW_API_X11, false);
}

base::Result<void> ClapPlugin::open_editor(std::int64_t owner, std::string_view title, bool show) {
    // Clears whatever an earlier opening left, so create isn't called on a plug-in whose GUI still
    // exists.
    close_editor_window();
    destroy_gui();
    if (gui_ext == nullptr) return base::fail("This plugin has no window.");
    if (gui_ext->is_api_supported == nullptr || !gui_ext->is_api_supported(instance, CLAP_WINDOW_API_X11, false))
        return base::fail("This plugin has no window for Linux.");
    if (gui_ext->create == nullptr || !gui_ext->create(instance, CLAP_WINDOW_API_X11, false))
        return base::fail("The plugin's window failed to open (CreateError).");
    // Set straight after create succeeds, because destroy_gui does nothing without it and the
    // failure path below relies on it.
    gui_created = true;
    std::uint32_t width = 0, height = 0;
    // A missing, refused or zero size falls back to 600 by 400, so the window has an area.
    if (gui_ext->get_size == nullptr || !gui_ext->get_size(instance, &width, &height) || width == 0 || height == 0) {
        width = 600;
        height = 400;
    }
    *editor_closed = false;
    // The callbacks capture this shared flag and plain pointers instead of the ClapPlugin; the
    // flag stays alive as long as a callback holds it.
    const std::shared_ptr<bool> closed = editor_closed;
    const clap_plugin_t* plugin = instance;
    const clap_plugin_gui_t* gui = gui_ext;
    // The limit of 16384 keeps both sizes within int: a reported width of 4000000000 becomes 16384
    // rather than a negative number.
    auto opened = open_vst2_editor_window(
        owner, title, static_cast<int>(std::min<std::uint32_t>(width, 16384)),
        static_cast<int>(std::min<std::uint32_t>(height, 16384)), show,
        [plugin, gui](std::uint64_t window) {
            clap_window_t parent{};
            parent.api = CLAP_WINDOW_API_X11;
            parent.x11 = static_cast<clap_xwnd>(window);
            // The GUI gets its parent before it is shown, and a missing function counts as a
            // refusal.
            return gui->set_parent != nullptr && gui->set_parent(plugin, &parent) && gui->show != nullptr &&
                   gui->show(plugin);
        },
        [closed] { *closed = true; });
    if (!opened) {
        destroy_gui();
        return opened;
    }
    return {};
}

void ClapPlugin::close_editor() {
    close_editor_window();
    destroy_gui();
}

// Does on the main thread what callbacks could only note in flags: restarts and latency, the
// requested callback, a pending resize and the end of a closed editor.
void ClapPlugin::idle() {
    follow_restarts();
    // exchange clears the request before the call, so one made from inside on_main_thread is kept
    // for the next idle.
    if (callback_requested && callback_requested->exchange(false) && instance != nullptr &&
        instance->on_main_thread != nullptr)
        instance->on_main_thread(instance);
    if (host) apply_pending_clap_resize(*host);
    if (editor_closed && *editor_closed) {
        *editor_closed = false;
        // The window is already closed here; only the plug-in's GUI object is left to destroy.
        destroy_gui();
    }
}

// Both tests are needed: gui_created belongs to this plug-in, while the window test takes no
// plug-in and can't tell whose window it is.
bool ClapPlugin::editor_open() const { return gui_created && editor_window_exists(); }

}  // namespace ortle::plughost
