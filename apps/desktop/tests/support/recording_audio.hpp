#pragma once
// The open document's recording audio side (libs/document's test support), named in the
// program's tests as their own.

#include "recording_document_audio.hpp"

namespace ortle::desktop::testing {

using ortle::document::testing::RecordingAudio;

}  // namespace ortle::desktop::testing
