// Partly audio-thread code: what the audio thread calls here never allocates, locks or does I/O.
#pragma once
// The VST3 declarations the host uses: Debian's travesty C interfaces (dpf-source, ISC licence),
// which carry the run loop, MIDI mapping, unit information and content scaling as well. The
// Steinberg SDK inside juce-modules-source is GPL or commercial: linking it would put the host
// under the GPL, so only a test-only translation unit includes it, to compare every identifier,
// size and offset used here. On Linux the interfaces are not COM-compatible: identifiers are stored
// in their plain byte order and the result codes are travesty's (kNoInterface -1, kResultOk 0,
// kResultFalse 1, kInvalidArgument 2).
//
// A plug-in object is a pointer to its table pointer; `vtable<T>(object)` gives the table, laid
// out as travesty's `*_cpp` structs (FUnknown's three entries first, then the interface's).

#include <cstddef>
#include <cstdint>

#include <travesty/audio_processor.h>
#include <travesty/base.h>
#include <travesty/bstream.h>
#include <travesty/component.h>
#include <travesty/edit_controller.h>
#include <travesty/events.h>
#include <travesty/factory.h>
#include <travesty/host.h>
#include <travesty/message.h>
#include <travesty/unit.h>
#include <travesty/view.h>

namespace ortle::plughost::vst3 {

inline constexpr v3_result kResultOk = V3_OK;
inline constexpr v3_result kResultFalse = V3_FALSE;
inline constexpr v3_result kInvalidArgument = V3_INVALID_ARG;
inline constexpr v3_result kNoInterface = V3_NO_INTERFACE;

inline constexpr std::uint64_t kEmpty = 0;
inline constexpr std::uint64_t kMono = V3_SPEAKER_M;                   // 0x80000
inline constexpr std::uint64_t kStereo = V3_SPEAKER_L | V3_SPEAKER_R;  // 3

// The structures the host zeroes and hands over, at the sizes the standard gives them.
static_assert(sizeof(v3_factory_info) == 452);
static_assert(sizeof(v3_class_info) == 116);
static_assert(sizeof(v3_class_info_2) == 440);
static_assert(sizeof(v3_param_info) == 792);
static_assert(sizeof(v3_unit_info) == 268);
static_assert(sizeof(v3_program_list_info) == 264);
static_assert(sizeof(v3_bus_info) == 276);
static_assert(sizeof(v3_event) == 48);
static_assert(sizeof(v3_process_setup) == 24);
static_assert(sizeof(v3_view_rect) == 16);

// The tables travesty declares only in parts: FUnknown's entries, then the interface's.
struct BStreamTable : v3_funknown {
    v3_bstream stream;
};
struct ComponentHandlerTable : v3_funknown {
    v3_component_handler handler;
};

// The function table of a plug-in object.
template <class Table>
Table* vtable(void* object) {
    return *static_cast<Table**>(object);
}

inline std::uint32_t add_ref(void* object) { return vtable<v3_funknown>(object)->ref(object); }
inline std::uint32_t release(void* object) { return vtable<v3_funknown>(object)->unref(object); }

// Asks `object` for the interface `iid`; the object (with a reference added) or null.
inline void* query(void* object, const v3_tuid iid) {
    if (object == nullptr) return nullptr;
    void* answer = nullptr;
    if (vtable<v3_funknown>(object)->query_interface(object, iid, &answer) != kResultOk) return nullptr;
    return answer;
}

}  // namespace ortle::plughost::vst3
