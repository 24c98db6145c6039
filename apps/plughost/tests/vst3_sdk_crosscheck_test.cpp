// Our VST3 declarations (travesty) against Steinberg's own interfaces: every identifier, size and
// offset the host uses. Steinberg's headers are GPL or commercial; this test-only unit is the one
// place they are included, and nothing of it is linked into the host.
#include <gtest/gtest.h>

#ifdef TUNVALE_HAVE_VST3_SDK

#include <cstddef>
#include <cstring>

#include "vst3host/vst3_abi.hpp"

#include <pluginterfaces/base/funknown.h>
#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstevents.h>
#include <pluginterfaces/vst/ivsthostapplication.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstmidicontrollers.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
#include <pluginterfaces/vst/ivstunits.h>

namespace ortle::plughost {
namespace {

namespace sb = Steinberg;
namespace sv = Steinberg::Vst;

// Array parameters decay to pointers, so sizeof here would give a pointer's size; the 16 bytes of
// an identifier are written out instead. The comparison is of raw bytes, so the same identifier
// stored in another byte order does not match.
bool same_iid(const v3_tuid ours, const sb::TUID theirs) { return std::memcmp(ours, theirs, 16) == 0; }

// Interfaces are asked for by these 16 bytes at run time, so one wrong byte would still compile
// and then make a query fail or miss. EXPECT rather than ASSERT lets one run report every
// mismatch.
TEST(Vst3Sdk, InterfaceIdentifiersAreTheStandardsOwn) {
    EXPECT_TRUE(same_iid(v3_funknown_iid, sb::FUnknown_iid));
    EXPECT_TRUE(same_iid(v3_plugin_base_iid, sb::IPluginBase_iid));
    EXPECT_TRUE(same_iid(v3_plugin_factory_iid, sb::IPluginFactory_iid));
    EXPECT_TRUE(same_iid(v3_plugin_factory_2_iid, sb::IPluginFactory2_iid));
    EXPECT_TRUE(same_iid(v3_component_iid, sv::IComponent_iid));
    EXPECT_TRUE(same_iid(v3_audio_processor_iid, sv::IAudioProcessor_iid));
    EXPECT_TRUE(same_iid(v3_edit_controller_iid, sv::IEditController_iid));
    EXPECT_TRUE(same_iid(v3_connection_point_iid, sv::IConnectionPoint_iid));
    EXPECT_TRUE(same_iid(v3_midi_mapping_iid, sv::IMidiMapping_iid));
    EXPECT_TRUE(same_iid(v3_unit_information_iid, sv::IUnitInfo_iid));
    EXPECT_TRUE(same_iid(v3_host_application_iid, sv::IHostApplication_iid));
    EXPECT_TRUE(same_iid(v3_component_handler_iid, sv::IComponentHandler_iid));
    EXPECT_TRUE(same_iid(v3_plugin_frame_iid, sb::IPlugFrame_iid));
    // The run loop and its two handlers are declared in a nested Linux namespace, where a plug-in
    // has its file descriptors and timers served by the host's loop.
    EXPECT_TRUE(same_iid(v3_run_loop_iid, sb::Linux::IRunLoop_iid));
    EXPECT_TRUE(same_iid(v3_event_handler_iid, sb::Linux::IEventHandler_iid));
    EXPECT_TRUE(same_iid(v3_timer_handler_iid, sb::Linux::ITimerHandler_iid));
    EXPECT_TRUE(same_iid(v3_plugin_view_iid, sb::IPlugView_iid));
    EXPECT_TRUE(same_iid(v3_bstream_iid, sb::IBStream_iid));
    EXPECT_TRUE(same_iid(v3_message_iid, sv::IMessage_iid));
    EXPECT_TRUE(same_iid(v3_attribute_list_iid, sv::IAttributeList_iid));
    EXPECT_TRUE(same_iid(v3_param_value_queue_iid, sv::IParamValueQueue_iid));
    EXPECT_TRUE(same_iid(v3_param_changes_iid, sv::IParameterChanges_iid));
    EXPECT_TRUE(same_iid(v3_event_list_iid, sv::IEventList_iid));
}

TEST(Vst3Sdk, ResultCodesAndConstantsAgree) {
    // Steinberg's header chooses these values by platform, COM-style codes on Windows and small
    // integers elsewhere, so a pass speaks only for the platform the test is built on.
    EXPECT_EQ(vst3::kResultOk, sb::kResultOk);
    EXPECT_EQ(vst3::kResultFalse, sb::kResultFalse);
    EXPECT_EQ(vst3::kInvalidArgument, sb::kInvalidArgument);
    EXPECT_EQ(vst3::kNoInterface, sb::kNoInterface);
    // An arrangement is a mask with one bit per speaker, not a channel count: left 1 | right 2
    // makes stereo 3.
    EXPECT_EQ(vst3::kMono, sv::SpeakerArr::kMono);
    EXPECT_EQ(vst3::kStereo, sv::SpeakerArr::kStereo);
    EXPECT_EQ(vst3::kEmpty, sv::SpeakerArr::kEmpty);
    EXPECT_EQ(V3_REALTIME, sv::kRealtime);
    EXPECT_EQ(V3_SAMPLE_32, sv::kSample32);
    EXPECT_EQ(V3_AUDIO, sv::kAudio);
    EXPECT_EQ(V3_EVENT, sv::kEvent);
    EXPECT_EQ(V3_INPUT, sv::kInput);
    EXPECT_EQ(V3_OUTPUT, sv::kOutput);
    EXPECT_EQ(V3_AUX, sv::kAux);
    // Parameter flags are combined in one integer and tested by mask, so each must be the very
    // same bit on both sides.
    EXPECT_EQ(V3_PARAM_READ_ONLY, sv::ParameterInfo::kIsReadOnly);
    EXPECT_EQ(V3_PARAM_IS_HIDDEN, sv::ParameterInfo::kIsHidden);
    EXPECT_EQ(V3_PARAM_PROGRAM_CHANGE, sv::ParameterInfo::kIsProgramChange);
    EXPECT_EQ(V3_SEEK_SET, sb::IBStream::kIBSeekSet);
    EXPECT_EQ(V3_SEEK_CUR, sb::IBStream::kIBSeekCur);
    EXPECT_EQ(V3_SEEK_END, sb::IBStream::kIBSeekEnd);
}

// A macro because offsetof needs the field's name itself, which a function cannot take. The names
// are also turned into text, so a failure prints, for example, "v3_factory_info.flags".
#define SAME_LAYOUT(ours, theirs, field_ours, field_theirs) \
    EXPECT_EQ(offsetof(ours, field_ours), offsetof(theirs, field_theirs)) << #ours "." #field_ours

// These structures are filled on one side of the plug-in boundary and read on the other. A size
// alone would miss two swapped fields of equal length, and offsets alone would miss a difference
// after the last field checked, so both are compared.
TEST(Vst3Sdk, StructuresHaveTheStandardsSizesAndOffsets) {
    // The flags follow texts of 64, 256 and 128 bytes, at offset 448, so their offset also checks
    // the lengths of the texts before them.
    EXPECT_EQ(sizeof(v3_factory_info), sizeof(sb::PFactoryInfo));
    SAME_LAYOUT(v3_factory_info, sb::PFactoryInfo, vendor, vendor);
    SAME_LAYOUT(v3_factory_info, sb::PFactoryInfo, flags, flags);
    EXPECT_EQ(sizeof(v3_class_info), sizeof(sb::PClassInfo));
    SAME_LAYOUT(v3_class_info, sb::PClassInfo, category, category);
    SAME_LAYOUT(v3_class_info, sb::PClassInfo, name, name);
    EXPECT_EQ(sizeof(v3_class_info_2), sizeof(sb::PClassInfo2));
    SAME_LAYOUT(v3_class_info_2, sb::PClassInfo2, category, category);
    SAME_LAYOUT(v3_class_info_2, sb::PClassInfo2, name, name);
    SAME_LAYOUT(v3_class_info_2, sb::PClassInfo2, sub_categories, subCategories);
    SAME_LAYOUT(v3_class_info_2, sb::PClassInfo2, vendor, vendor);
    SAME_LAYOUT(v3_class_info_2, sb::PClassInfo2, version, version);
    // The id takes 4 bytes and three UTF-16 texts of 128 units take 256 each, so the step count
    // lies at 4 + 3 × 256 = 772 and the default value at 776.
    EXPECT_EQ(sizeof(v3_param_info), sizeof(sv::ParameterInfo));
    SAME_LAYOUT(v3_param_info, sv::ParameterInfo, title, title);
    SAME_LAYOUT(v3_param_info, sv::ParameterInfo, units, units);
    SAME_LAYOUT(v3_param_info, sv::ParameterInfo, step_count, stepCount);
    SAME_LAYOUT(v3_param_info, sv::ParameterInfo, default_normalised_value, defaultNormalizedValue);
    SAME_LAYOUT(v3_param_info, sv::ParameterInfo, unit_id, unitId);
    SAME_LAYOUT(v3_param_info, sv::ParameterInfo, flags, flags);
    EXPECT_EQ(sizeof(v3_unit_info), sizeof(sv::UnitInfo));
    SAME_LAYOUT(v3_unit_info, sv::UnitInfo, name, name);
    SAME_LAYOUT(v3_unit_info, sv::UnitInfo, program_list_id, programListId);
    EXPECT_EQ(sizeof(v3_program_list_info), sizeof(sv::ProgramListInfo));
    SAME_LAYOUT(v3_program_list_info, sv::ProgramListInfo, name, name);
    SAME_LAYOUT(v3_program_list_info, sv::ProgramListInfo, programCount, programCount);
    EXPECT_EQ(sizeof(v3_bus_info), sizeof(sv::BusInfo));
    SAME_LAYOUT(v3_bus_info, sv::BusInfo, channel_count, channelCount);
    SAME_LAYOUT(v3_bus_info, sv::BusInfo, bus_type, busType);
    SAME_LAYOUT(v3_bus_info, sv::BusInfo, flags, flags);
    // Where doubles are aligned to 8 bytes, three 32-bit fields end at 12 and the sample rate
    // starts at 16; different packing would show here.
    EXPECT_EQ(sizeof(v3_process_setup), sizeof(sv::ProcessSetup));
    SAME_LAYOUT(v3_process_setup, sv::ProcessSetup, max_block_size, maxSamplesPerBlock);
    SAME_LAYOUT(v3_process_setup, sv::ProcessSetup, sample_rate, sampleRate);
    EXPECT_EQ(sizeof(v3_event), sizeof(sv::Event));
    SAME_LAYOUT(v3_event, sv::Event, sample_offset, sampleOffset);
    SAME_LAYOUT(v3_event, sv::Event, flags, flags);
    SAME_LAYOUT(v3_event, sv::Event, type, type);
    // The event's payload is a union, whose members all start at one address, so the note-on
    // offset stands for every kind of event. The size check above covers the largest member.
    SAME_LAYOUT(v3_event, sv::Event, note_on, noteOn);
    EXPECT_EQ(sizeof(v3_view_rect), sizeof(sb::ViewRect));
}

// The tables: each method's place in the function table the standard's classes give it.
TEST(Vst3Sdk, FunctionTablesHaveTheStandardsOrder) {
    // Places are counted in pointers, not bytes, so the expected numbers hold for 32-bit and
    // 64-bit builds alike.
    constexpr std::size_t p = sizeof(void*);
    const auto place = [](const void* whole, const void* part) {
        // The distance is taken in bytes and then divided: 40 bytes with 8-byte pointers is place
        // 5.
        return static_cast<std::size_t>(static_cast<const char*>(part) - static_cast<const char*>(whole)) / p;
    };
    // FUnknown 3, IPluginBase 2, then IComponent's 9.
    const v3_component_cpp component{};
    // The table is zero-initialised and only its addresses are used; nothing is called through it.
    EXPECT_EQ(place(&component, &component.comp), 5u);
    EXPECT_EQ(sizeof(v3_component_cpp) / p, 14u);
    // The edit controller also derives from IPluginBase, hence 5 inherited places; the audio
    // processor derives from FUnknown directly, hence 3. The counts are written by hand because
    // sizeof on a C++ interface does not measure its virtual table.
    EXPECT_EQ(sizeof(v3_edit_controller_cpp) / p, 5u + 13u);
    EXPECT_EQ(sizeof(v3_audio_processor_cpp) / p, 3u + 8u);
    const v3_plugin_factory_cpp factory{};
    // The second factory version extends the first, so its methods start after FUnknown's 3 and
    // IPluginFactory's 4.
    EXPECT_EQ(place(&factory, &factory.v2), 7u);
    EXPECT_EQ(sizeof(vst3::BStreamTable) / p, 3u + 4u);
    EXPECT_EQ(sizeof(vst3::ComponentHandlerTable) / p, 3u + 4u);
    // Eight methods: a setter and a getter each for integer, float, string and binary values.
    EXPECT_EQ(sizeof(v3_attribute_list_cpp) / p, 3u + 8u);
    EXPECT_EQ(sizeof(v3_unit_information_cpp) / p, 3u + 12u);
    EXPECT_EQ(sizeof(v3_run_loop_cpp) / p, 3u + 4u);
}

}  // namespace
}  // namespace ortle::plughost

#endif
