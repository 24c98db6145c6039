// A tiny VST2 effect for the host's tests, built in variants by compile definitions: it logs what
// the host sends and passes its inputs through, scaled by parameter 0.
#include <cstdint>
#include <cstring>

#include "probe_log.hpp"

#ifndef PROBE_VERSION
// Only the answer to opcode 58; the record's own version field stays 0x010203 in every variant.
#define PROBE_VERSION 2400
#endif
#ifndef PROBE_INPUTS
#define PROBE_INPUTS 2
#endif
#ifndef PROBE_OUTPUTS
#define PROBE_OUTPUTS 2
#endif
#ifndef PROBE_PROGRAMS
#define PROBE_PROGRAMS 3
#endif
#ifndef PROBE_FLAGS
// The flag and the rectangle are set apart: with both defaults the record carries the editor flag
// while opcode 13 still answers 0.
#define PROBE_FLAGS 1  // effFlagsHasEditor
#endif
// How the probe sets its delay field (100 frames, plus 100 × the "Mix" parameter): 0, never (it
// stays -5); 1, in every processReplacing call, one of no frames too (as DPF's effects do); 2,
// only in a call that processes frames, announcing a change with audioMasterIOChanged (as LSP's do).
#ifndef PROBE_DELAY
#define PROBE_DELAY 0
#endif
#ifndef PROBE_EDITOR_WIDTH
#define PROBE_EDITOR_WIDTH 0
#endif

namespace {

// The effect record as the VST 2.4 standard lays it out on x86-64.
struct Effect;
using Dispatcher = intptr_t (*)(Effect*, int32_t, int32_t, intptr_t, void*, float);
using HostCallback = intptr_t (*)(Effect*, int32_t, int32_t, intptr_t, void*, float);
// The host reads this record by offset, so the order and width of the fields are the contract and
// must not change.
struct Effect {
    int32_t magic;
    Dispatcher dispatcher;
    void (*process)(Effect*, float**, float**, int32_t);
    void (*set_parameter)(Effect*, int32_t, float);
    float (*get_parameter)(Effect*, int32_t);
    int32_t programs, params, inputs, outputs, flags;
    void* reserved1;
    void* reserved2;
    int32_t initial_delay, real_qualities, off_qualities;
    float io_ratio;
    void* object;
    void* user;
    int32_t unique_id, version;
    void (*process_replacing)(Effect*, float**, float**, int32_t);
    void (*process_double)(Effect*, double**, double**, int32_t);
    char future[56];
};
struct MidiRecord {
    int32_t type, byte_size, delta_frames, flags, note_length, note_offset;
    unsigned char midi[4];
    char detune, note_off_velocity, reserved1, reserved2;
};
struct Events {
    int32_t count;
    intptr_t reserved;
    void* events[2];
};
// The height (bottom) comes before the width (right), which is the order the initialisers below
// follow.
struct EditorRect {
    int16_t top, left, bottom, right;
};

// One log, one host callback and one effect record serve the whole module, which is why the
// functions below ignore their Effect argument. A second create resets the record and the log that
// the first one handed out.
ProbeLog probe_log;
HostCallback host = nullptr;
Effect effect;
unsigned char bank[5] = {1, 2, 3, 4, 5};
EditorRect editor_rect{0, 0, PROBE_EDITOR_WIDTH * 3 / 5, PROBE_EDITOR_WIDTH};
// Parameter 1 is named "3", which is also the index of "Tone" written as text, so a lookup by "3"
// has two candidates.
const char* const names[4] = {"Gain", "3", "Mix", "Tone"};

// The destination must have room for the text and its terminator; the longest text sent here,
// "Probe Works", takes 12 bytes.
void copy_text(void* to, const char* text) { std::strcpy(static_cast<char*>(to), text); }

intptr_t dispatch(Effect*, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
    // Logged before the switch, so opcodes the probe does not handle are recorded too. The count
    // stops at 512 and so is always the number of valid entries.
    if (probe_log.opcode_count < 512) probe_log.opcodes[probe_log.opcode_count++] = opcode;
    switch (opcode) {
        case 10: probe_log.set_rate = opt; return 0;
        case 2: probe_log.program = static_cast<int>(value); return 0;
        case 6: copy_text(ptr, "dB"); return 0;
        // The byte 0xff never occurs in valid UTF-8, so parameter 3 gives the host a display text
        // it cannot take as it is. The literal is split because "\xffbad" would read b, a and d as
        // further hex digits.
        case 7: copy_text(ptr, index == 3 ? "\xff" "bad" : "half"); return 0;
        case 8: if (index >= 0 && index < 4) copy_text(ptr, names[index]); return 0;
        case 12:
            if (value == 1) {
                probe_log.rate_answer = host(&effect, 16, 0, 0, nullptr, 0.0f);
                probe_log.block_answer = host(&effect, 17, 0, 0, nullptr, 0.0f);
                // The fill shows which bytes the host wrote: those it left alone still read 0x55.
                std::memset(probe_log.vendor, 0x55, sizeof probe_log.vendor);
                probe_log.vendor_answer = host(&effect, 32, 0, 0, probe_log.vendor, 0.0f);
            }
            return 0;
        case 13:
            // With no width, ptr is left unwritten. Otherwise the host gets the address of
            // editor_rect itself, so a later change of size shows through the pointer it already
            // holds.
            if (PROBE_EDITOR_WIDTH == 0) return 0;
            *static_cast<EditorRect**>(ptr) = &editor_rect;
            return 1;
        case 14:  // the editor grows once it is open, as some do
            probe_log.editor_parent = reinterpret_cast<intptr_t>(ptr);
            // Both sides grow by an eighth: a width of 400 opens as 400 by 240 and becomes 450 by
            // 270.
            editor_rect.right = static_cast<int16_t>(PROBE_EDITOR_WIDTH * 9 / 8);
            editor_rect.bottom = static_cast<int16_t>(PROBE_EDITOR_WIDTH * 27 / 40);
            return 1;
        case 15:
            // Closing restores the first size, so the next opening grows again from there; create
            // does not reset the rectangle.
            editor_rect = EditorRect{0, 0, PROBE_EDITOR_WIDTH * 3 / 5, PROBE_EDITOR_WIDTH};
            return 0;
        // The host gets a pointer to the module's own five bytes. Opcode 24 only logs what it
        // receives, so the answer here stays the same after a chunk is set.
        case 23: *static_cast<void**>(ptr) = bank; return sizeof bank;
        case 24:
            // The full size is kept though at most 16 bytes are copied: a chunk of 100 bytes logs
            // 100 and its first 16. A shorter chunk leaves the older bytes behind it in place.
            probe_log.chunk_size = static_cast<int>(value);
            std::memcpy(probe_log.chunk, ptr, value < 16 ? static_cast<std::size_t>(value) : 16);
            return 0;
        case 25: {
            const auto* events = static_cast<const Events*>(ptr);
            // The record's list of events runs past its declared two slots (the format's
            // trailing array): read it through a pointer, not the array's own bounds.
            void* const* slots = events->events;
            const auto* first = static_cast<const MidiRecord*>(slots[0]);
            // The block must hold at least one event; with exactly one, first and last are the
            // same record.
            const auto* last = static_cast<const MidiRecord*>(slots[events->count - 1]);
            ++probe_log.event_blocks;
            probe_log.last_event_count = events->count;
            probe_log.event_type = first->type;
            probe_log.event_size = first->byte_size;
            probe_log.event_flags = first->flags;
            probe_log.first_delta = first->delta_frames;
            probe_log.last_delta = last->delta_frames;
            std::memcpy(probe_log.first_midi, first->midi, 4);
            return 1;
        }
        case 29: copy_text(ptr, index == 0 ? "First" : index == 1 ? "Second" : "Third"); return 1;
        case 35: return 12;
        case 47: copy_text(ptr, "Probe Works"); return 1;
        case 48: copy_text(ptr, "Probe"); return 1;
        case 58: return PROBE_VERSION;
        default: return 0;
    }
}

// A call with an index out of range is counted but stores nothing. Values are kept as given,
// without clamping.
void set_parameter(Effect*, int32_t index, float value) {
    ++probe_log.set_parameter_calls;
    if (index >= 0 && index < 4) probe_log.params[index] = value;
}
float get_parameter(Effect*, int32_t index) { return index >= 0 && index < 4 ? probe_log.params[index] : 0.0f; }

void process_replacing(Effect*, float** inputs, float** outputs, int32_t frames) {
    ++probe_log.process_calls;
    probe_log.processed_frames += frames;
    if (PROBE_DELAY == 1 || (PROBE_DELAY == 2 && frames > 0)) {
        // Adding 0.5 rounds to the nearest frame for Mix values from 0 up: 0.25 gives 125.
        const int32_t delay = 100 + static_cast<int32_t>(probe_log.params[2] * 100.0f + 0.5f);
        // The field starts at -5, so the first call that gets here with Mix at 0 already counts as
        // a change, to 100.
        if (delay != effect.initial_delay) {
            effect.initial_delay = delay;
            // The field is written before the host is told, so a host that reads the record inside
            // this callback finds the new delay.
            if (PROBE_DELAY == 2) probe_log.io_changed_answer = host(&effect, 13, 0, 0, nullptr, 0.0f);
        }
    }
    for (int c = 0; c < PROBE_OUTPUTS; ++c) {
        for (int32_t i = 0; i < frames; ++i) {
            // Outputs beyond the inputs play silence, and the test on c keeps inputs[c] from being
            // read past the last input.
            outputs[c][i] = (c < PROBE_INPUTS ? inputs[c][i] : 0.0f) * probe_log.params[0];
        }
    }
}

Effect* create(HostCallback callback) {
    host = callback;
    // The reset comes before the defaults because it zeroes the parameters as well; Mix and Tone
    // stay at 0.
    probe_log = ProbeLog{};
    probe_log.params[0] = 1.0f;
    probe_log.params[1] = 0.5f;
    effect = Effect{};
    effect.magic = 0x56737450;
    effect.dispatcher = dispatch;
    effect.set_parameter = set_parameter;
    effect.get_parameter = get_parameter;
    effect.programs = PROBE_PROGRAMS;
    effect.params = 4;
    effect.inputs = PROBE_INPUTS;
    effect.outputs = PROBE_OUTPUTS;
    effect.flags = PROBE_FLAGS;
    effect.initial_delay = -5;
    effect.unique_id = 1;
    effect.version = 0x010203;
    effect.process_replacing = process_replacing;
    return &effect;
}

}  // namespace

extern "C" {
// The pointer leads into this module's own data, so it is good only while the module stays loaded.
__attribute__((visibility("default"))) ProbeLog* tunvale_probe_log() { return &probe_log; }
#ifndef PROBE_MAIN_ONLY
__attribute__((visibility("default"))) Effect* VSTPluginMain(HostCallback callback) { return create(callback); }
#else
// Exported under the name "main" alone, as some old effects are.
__attribute__((visibility("default"))) Effect* probe_main(HostCallback callback) __asm__("main");
// The definition takes its symbol name from the declaration above. C++ does not let a function
// with this signature be called main in the source, hence the assembler label.
Effect* probe_main(HostCallback callback) { return create(callback); }
#endif
}
