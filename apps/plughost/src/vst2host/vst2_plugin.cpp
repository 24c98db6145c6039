// Partly audio-thread code: what the audio thread calls here never allocates, locks or does I/O.
// The operations of a started VST2 effect: parameters, programs, state, the editor, teardown.
#include "vst2host/vst2_plugin.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "plugin/state_encoding.hpp"
#include "win/editor_window.hpp"

#include "ortle/base/try.hpp"

namespace ortle::plughost {

namespace {

// JSON has no NaN or infinity, so those become null; set_state later skips a null entry. Widening
// to double is exact, so a stored value turns back into the same float.
json::Value number_or_null(float value) {
    if (!std::isfinite(value)) return nullptr;
    return static_cast<double>(value);
}

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
    // The size test must come first: this form of std::equal reads as many characters from `b` as
    // `a` has. Bytes outside A to Z, including UTF-8 ones, must match exactly.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

float unit_float(double value) {
    if (std::isnan(value)) return 0.0f;
    return static_cast<float>(std::clamp(value, 0.0, 1.0));
}

}  // namespace

// The channel buffers come from std::aligned_alloc, so they must go back through free(), not
// delete.
void Vst2Plugin::AlignedFree::operator()(float* p) const noexcept { std::free(p); }

// Takes over a created effect and sets up all the memory its blocks need, so that processing can
// reuse it without allocating.
Vst2Plugin::Vst2Plugin(Vst2Created created)
    : module_(std::move(created.module)),
      effect_(created.effect),
      context_(std::move(created.context)),
      info_(std::move(created.info)) {
    const auto channel_buffers = [this](std::int32_t count, auto& pointers, std::vector<Buffer>& buffers) {
        // A negative channel count from the effect becomes no channels rather than a huge unsigned
        // number.
        const std::size_t n = static_cast<std::size_t>(std::max(count, 0));
        // aligned_alloc wants a size that is a multiple of the alignment, so bytes are rounded up
        // to 64: 1000 frames are 4000 bytes and become 4032. A block size of 0 counts as one
        // frame, giving 64 bytes.
        const std::size_t bytes = ((std::max<std::size_t>(context_->block_size, 1) * sizeof(float) + 63) / 64) * 64;
        for (std::size_t i = 0; i < n; ++i) {
            auto* samples = static_cast<float*>(std::aligned_alloc(64, bytes));
            if (samples == nullptr) throw std::bad_alloc();
            std::memset(samples, 0, bytes);
            buffers.emplace_back(samples);
            // The effect takes an array of plain channel pointers, so each buffer is kept twice:
            // `buffers` owns it and `pointers` is what gets passed. Both must stay in the same
            // order and unchanged in number.
            pointers.push_back(samples);
        }
    };
    channel_buffers(info_.inputs, input_pointers_, inputs_);
    channel_buffers(info_.outputs, output_pointers_, outputs_);
    events_ = std::make_unique<vst2::EventList>();
    events_->count = 0;
    events_->reserved = 0;
    event_slots_ = std::make_unique<unsigned char[]>(vst2::max_block_events * vst2::event_slot_bytes);
    // The pointers are fixed here once: slot 2, for example, starts at byte 96 of the 49152.
    // Filling in events then takes only writes to the slots and the count.
    for (std::size_t i = 0; i < vst2::max_block_events; ++i) {
        events_->events[i] = event_slots_.get() + i * vst2::event_slot_bytes;
    }
}

// The order matters: the window goes first, while the effect can still answer effEditClose, then
// processing is switched off, then the effect is closed. effect_ must not be used after effClose,
// which may free it.
Vst2Plugin::~Vst2Plugin() {
    close_editor_window();
    dispatch(vst2::effMainsChanged, 0, 0, nullptr, 0.0f);
    dispatch(vst2::effClose, 0, 0, nullptr, 0.0f);
    // The module goes last, once the buffers are freed (members), after effClose.
}

intptr_t Vst2Plugin::dispatch(VST_EFFECT_OPCODE opcode, std::int32_t index, intptr_t value, void* pointer,
                              float opt) const {
    return effect_->control(effect_, opcode, index, value, pointer, opt);
}

// The zeroed buffer gives an empty text when the effect writes nothing. Only the first `size`
// bytes are read, so a name that overruns its 32 bytes is cut there.
std::string Vst2Plugin::read_text(VST_EFFECT_OPCODE opcode, std::int32_t index, std::size_t size) const {
    char buffer[320] = {};  // room past the buffer size for effects that write more than they may
    dispatch(opcode, index, 0, buffer, 0.0f);
    return vst2_buffer_text(std::string_view(buffer, std::min(size, sizeof buffer)));
}

// Reads the live field, not info_.initial_delay, so a delay changed while running is seen. A
// negative delay counts as 0.
std::uint32_t Vst2Plugin::latency() const { return static_cast<std::uint32_t>(std::max(effect_->delay, 0)); }

// Runs an empty block first, because an effect may refresh its delay field only while processing.
std::uint32_t Vst2Plugin::current_latency() {
    publish_delay();
    return latency();
}

// A block of zero frames: the effect's process code runs but neither consumes nor produces
// samples. An effect without a float process function is left alone, and its delay field keeps its
// last value.
void Vst2Plugin::publish_delay() {
    if (effect_->process_float != nullptr) effect_->process_float(effect_, input_pointers_.data(), output_pointers_.data(), 0);
}

void Vst2Plugin::set_param_index(std::uint32_t id, double value) {
    // An id out of range is dropped silently, unlike in set_param. The max() matters: a count of
    // -1 cast straight to unsigned would be 4294967295 and let nearly every id through.
    if (id < static_cast<std::uint32_t>(std::max(info_.parameters, 0))) effect_->set_parameter(effect_, id, unit_float(value));
}

// An index in range wins over a name. With 10 parameters "3" is index 3, while "12" is looked up
// as a name. The first match wins when names repeat, and each name tried costs a call into the
// effect.
std::optional<std::int32_t> Vst2Plugin::index_of_param(std::string_view id) const {
    if (const auto index = vst2_decimal_index(id); index && *index >= 0 && *index < info_.parameters) return index;
    for (std::int32_t i = 0; i < info_.parameters; ++i) {
        if (equal_ignoring_ascii_case(read_text(vst2::effGetParamName, i, 32), id)) return i;
    }
    return std::nullopt;
}

// Gives the one decimal spelling of an id, so that a name, "+3" and "03" that mean the same
// parameter all become "3".
std::optional<std::string> Vst2Plugin::param_id_of(std::string_view id) const {
    const auto index = index_of_param(id);
    if (!index) return std::nullopt;
    return std::to_string(*index);
}

base::Result<void> Vst2Plugin::set_param(std::string_view id, double value) {
    const auto index = index_of_param(id);
    if (!index) return base::fail("No parameter " + std::string(id) + ".");
    effect_->set_parameter(effect_, static_cast<std::uint32_t>(*index), unit_float(value));
    return {};
}

// Every text and value is asked of the effect anew, since display texts change with the values.
// "default" and "value" come from the same reading, so both show the present setting.
json::Value Vst2Plugin::param_list() const {
    json::Array list;
    for (std::int32_t i = 0; i < info_.parameters; ++i) {
        json::Object entry;
        entry.insert("title", read_text(vst2::effGetParamName, i, 32));
        entry.insert("units", read_text(vst2::effGetParamLabel, i, 32));
        const float value = effect_->get_parameter(effect_, static_cast<std::uint32_t>(i));
        entry.insert("default", number_or_null(value));
        entry.insert("value", number_or_null(value));
        entry.insert("display", read_text(vst2::effGetParamDisplay, i, 32));
        entry.insert("id", i);
        entry.insert("steps", 0);
        list.emplace_back(std::move(entry));
    }
    return list;
}

json::Value Vst2Plugin::meter_list() const { return output_entries(param_list()); }

json::Value Vst2Plugin::preset_list() const {
    json::Array list;
    // With fewer than two programs there is nothing to choose, so the list is empty.
    if (info_.programs < 2) return list;
    for (std::int32_t i = 0; i < info_.programs; ++i) {
        list.emplace_back(json::Object{{"bank", ""},
                                       {"id", std::to_string(i)},
                                       {"name", read_text(vst2::effGetProgramNameIndexed, i, 24)}});
    }
    return list;
}

// Takes the decimal ids that preset_list gives out; program names are not looked up. The range
// check keeps an unknown program number from reaching the effect.
base::Result<void> Vst2Plugin::load_preset(std::string_view id) {
    const auto index = vst2_decimal_index(id);
    if (!index || *index < 0 || *index >= info_.programs) return base::fail("No preset " + std::string(id) + ".");
    dispatch(vst2::effSetProgram, 0, *index, nullptr, 0.0f);
    return {};
}

// The format follows the effect's flag: one opaque chunk when it supports chunks, otherwise the
// parameter values in index order, which set_state relies on.
json::Value Vst2Plugin::get_state() const {
    if (info_.chunks) {
        void* data = nullptr;
        const intptr_t size = dispatch(vst2::effGetChunk, 0, 0, &data, 0.0f);
        std::span<const std::uint8_t> bytes;
        // The memory belongs to the effect, so it is encoded at once and never freed here. A size
        // of 0 or less, or a null pointer, is taken as an empty chunk.
        if (size > 0 && data != nullptr) bytes = {static_cast<const std::uint8_t*>(data), static_cast<std::size_t>(size)};
        return json::Object{{"chunk", base64_encode(bytes)}, {"format", "vst2"}};
    }
    json::Array params;
    for (std::int32_t i = 0; i < info_.parameters; ++i) {
        params.push_back(number_or_null(effect_->get_parameter(effect_, static_cast<std::uint32_t>(i))));
    }
    return json::Object{{"format", "vst2"}, {"params", std::move(params)}};
}

// A chunk string takes precedence and "params" is then not looked at. A state with neither
// succeeds and changes nothing.
base::Result<void> Vst2Plugin::set_state(const json::Value& state) {
    if (const json::Value* chunk = state.get("chunk"); chunk != nullptr && chunk->as_string() != nullptr) {
        // Text that does not decode returns its error here, before the effect has been touched.
        ORTLE_TAKE(bytes, base64_decode(*chunk->as_string()));
        dispatch(vst2::effSetChunk, 0, static_cast<intptr_t>(bytes.size()), bytes.data(), 0.0f);
        return {};
    }
    if (const json::Value* params = state.get("params"); params != nullptr && params->as_array() != nullptr) {
        const json::Array& values = *params->as_array();
        // Values past the effect's parameters are dropped: they would address no parameter.
        const std::size_t count = std::min(values.size(), static_cast<std::size_t>(std::max(info_.parameters, 0)));
        // A value the effect already holds is not set again: some effects (DPF's Nekobi) work a
        // setting out anew from each call in a way that differs from what they start with, so
        // restoring a state that was never changed would change their sound.
        for (std::size_t i = 0; i < count; ++i) {
            double number = 0;
            // A null or other non-number is skipped but keeps its place: [0.5, null, 0.2] sets
            // parameters 0 and 2.
            if (!values[i].number_as_f64(number)) continue;
            const auto index = static_cast<std::uint32_t>(i);
            // Narrowed before the comparison: 0.1f is saved as the double 0.100000001490116, which
            // equals the effect's float again only after this cast.
            const auto value = static_cast<float>(number);
            if (effect_->get_parameter != nullptr && effect_->get_parameter(effect_, index) == value) continue;
            effect_->set_parameter(effect_, index, value);
        }
    }
    return {};
}

bool Vst2Plugin::has_editor() const { return info_.editor; }

// Replaces any window already open. The effect is asked for its size before the window is made and
// again once it has attached, as it may know the final size only then.
base::Result<void> Vst2Plugin::open_editor(std::int64_t owner, std::string_view title, bool show) {
    close_editor_window();
    // An effect built without an editor (Debian's ZynAddSubFX, for one) says so by its flags;
    // asking it to open one anyway only fails later with a vaguer sentence.
    if (!info_.editor) return base::fail("This plugin has no window.");
    const auto size = [this] {
        vst2::Rect* rect = nullptr;
        // No answer or no rectangle gives 0 by 0, the mark for an unknown size. The rectangle
        // belongs to the effect and is only read.
        if (dispatch(vst2::effEditGetRect, 0, 0, &rect, 0.0f) == 0 || rect == nullptr) return std::pair{0, 0};
        return std::pair{rect->right - rect->left, rect->bottom - rect->top};
    };
    const auto first = size();
    std::optional<EditorHandle> handle{EditorHandle{}};
    const auto attach = [this](std::uint64_t window) {
        // The window id itself is passed in the pointer argument, not the address of a variable.
        // Only an answer of 1 counts as attached.
        return dispatch(vst2::effEditOpen, 0, 0, reinterpret_cast<void*>(static_cast<std::uintptr_t>(window)), 0.0f) == 1;
    };
    // Holds the editor slot weakly instead of capturing `this`, so a call after the plug-in is
    // gone finds no slot and never reaches the freed effect.
    auto on_close = [editor = std::weak_ptr(editor_), effect = effect_] {
        const auto slot = editor.lock();
        if (!slot || !slot->has_value()) return;
        // Emptied before effEditClose, so that if closing leads back here the second call returns
        // early, and the effect is told only once.
        slot->reset();
        effect->control(effect, vst2::effEditClose, 0, 0, nullptr, 0.0f);
    };
    ORTLE_TRY(
        open_vst2_editor_window(owner, title, first.first, first.second, show, attach, std::move(on_close)));
    const auto second = size();
    // Resizes only for a real change: 0 by 0 followed by 800 by 600 resizes, while the same size
    // again or an unknown one leaves the window as it is.
    if (second != first && second.first > 0 && second.second > 0) resize_editor_window(second.first, second.second);
    *editor_ = std::move(handle);
    return {};
}

void Vst2Plugin::close_editor() { close_editor_window(); }

void Vst2Plugin::idle() {
    // effEditIdle goes out only while an editor is attached. serve_exchange makes this call
    // between requests, when it gets the plug-in's lock.
    if (editor_->has_value()) dispatch(vst2::effEditIdle, 0, 0, nullptr, 0.0f);
}

// Both must hold: the handle says that this effect has an editor attached, and the window itself
// must still exist.
bool Vst2Plugin::editor_open() const { return editor_->has_value() && editor_window_exists(); }

}  // namespace ortle::plughost
