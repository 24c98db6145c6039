#pragma once
// The open document's recording plug-in slots and crash lines (libs/document's test support),
// named in the program's tests as their own.

#include "recording_plugin_slots.hpp"

namespace ortle::desktop::testing {

using ortle::document::testing::RecordingCrashContext;
using ortle::document::testing::RecordingSlots;

}  // namespace ortle::desktop::testing
