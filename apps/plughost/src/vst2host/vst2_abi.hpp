#pragma once
// The VST 2.4 binary interface as this host calls it: the effect record and the function types
// from Debian's clean-room declarations (dpf-source), the opcode numbers under their standard
// names, and the event records those declarations lack.

#include <cstddef>
#include <cstdint>

// x86-64 Linux has one calling convention; the declarations name the Windows one.
#ifndef __cdecl
#define __cdecl
#define TUNVALE_UNDEF_CDECL
#endif
#include <xaymar-vst2/vst.h>
#ifdef TUNVALE_UNDEF_CDECL
#undef __cdecl
#undef TUNVALE_UNDEF_CDECL
#endif

namespace ortle::plughost::vst2 {

using Effect = vst_effect;
using Rect = vst_rect;
// The declarations give the callback's last argument as a 32-bit integer where the standard passes
// a float; no answer of ours reads it.
using HostCallback = vst_host_callback;
using EntryPoint = Effect* (*)(HostCallback);

constexpr VST_EFFECT_OPCODE op(int value) { return static_cast<VST_EFFECT_OPCODE>(value); }

inline constexpr VST_EFFECT_OPCODE effOpen = op(0);
inline constexpr VST_EFFECT_OPCODE effClose = op(1);
inline constexpr VST_EFFECT_OPCODE effSetProgram = op(2);
inline constexpr VST_EFFECT_OPCODE effGetParamLabel = op(6);
inline constexpr VST_EFFECT_OPCODE effGetParamDisplay = op(7);
inline constexpr VST_EFFECT_OPCODE effGetParamName = op(8);
inline constexpr VST_EFFECT_OPCODE effSetSampleRate = op(10);
inline constexpr VST_EFFECT_OPCODE effSetBlockSize = op(11);
inline constexpr VST_EFFECT_OPCODE effMainsChanged = op(12);
inline constexpr VST_EFFECT_OPCODE effEditGetRect = op(13);
inline constexpr VST_EFFECT_OPCODE effEditOpen = op(14);
inline constexpr VST_EFFECT_OPCODE effEditClose = op(15);
inline constexpr VST_EFFECT_OPCODE effEditIdle = op(19);
inline constexpr VST_EFFECT_OPCODE effGetChunk = op(23);
inline constexpr VST_EFFECT_OPCODE effSetChunk = op(24);
inline constexpr VST_EFFECT_OPCODE effProcessEvents = op(25);
inline constexpr VST_EFFECT_OPCODE effGetProgramNameIndexed = op(29);
inline constexpr VST_EFFECT_OPCODE effGetPlugCategory = op(35);
inline constexpr VST_EFFECT_OPCODE effGetVendorString = op(47);
inline constexpr VST_EFFECT_OPCODE effGetProductString = op(48);
inline constexpr VST_EFFECT_OPCODE effGetVstVersion = op(58);

inline constexpr int audioMasterAutomate = 0;
inline constexpr int audioMasterVersion = 1;
inline constexpr int audioMasterIdle = 3;
inline constexpr int audioMasterGetTime = 7;
inline constexpr int audioMasterProcessEvents = 8;
inline constexpr int audioMasterIOChanged = 13;
inline constexpr int audioMasterGetSampleRate = 16;
inline constexpr int audioMasterGetBlockSize = 17;
inline constexpr int audioMasterGetVendorString = 32;
inline constexpr int audioMasterGetProductString = 33;
inline constexpr int audioMasterGetVendorVersion = 34;
inline constexpr int audioMasterCanDo = 37;
inline constexpr int audioMasterBeginEdit = 43;
inline constexpr int audioMasterEndEdit = 44;

inline constexpr std::int32_t effFlagsHasEditor = 1 << 0;
inline constexpr std::int32_t effFlagsProgramChunks = 1 << 5;
inline constexpr std::int32_t kVstMidiType = 1;
inline constexpr std::int32_t kVstMidiEventIsRealtime = 1;
inline constexpr std::size_t max_block_events = 1024;
inline constexpr std::size_t event_slot_bytes = 48;

// One MIDI event of a block (32 bytes).
struct MidiEventRecord {
    std::int32_t type;
    std::int32_t byte_size;
    std::int32_t delta_frames;
    std::int32_t flags;
    std::int32_t note_length;
    std::int32_t note_offset;
    std::uint8_t midi_data[4];
    std::int8_t detune;
    std::uint8_t note_off_velocity;
    std::uint8_t reserved1;
    std::uint8_t reserved2;
};
static_assert(sizeof(MidiEventRecord) == 32);

// The events of one block as effProcessEvents takes them: a count, a reserved word and the
// event pointers, each to its own 48-byte slot.
struct EventList {
    std::int32_t count;
    std::intptr_t reserved;
    void* events[max_block_events];
};
static_assert(offsetof(EventList, events) == 16);

}  // namespace ortle::plughost::vst2
