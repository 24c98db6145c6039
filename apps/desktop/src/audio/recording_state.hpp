#pragma once
// The managed state `Recording`: the one training capture that may run, behind its own lock;
// none while nothing is being recorded. A take whose file could not be written is kept beside
// it until a later stop (or start) writes it.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ortle/audio/record/training_recorder.hpp"
#include "ortle/base/guarded.hpp"

namespace ortle::desktop {

// The samples of a stopped capture that are not in a file yet.
struct UnwrittenTake {
    std::vector<float> samples;
    std::uint32_t sample_rate = 0;
    std::string label;
};

struct Recording {
    // Lock order: `capture` before `unwritten`.
    base::Guarded<std::optional<audio::TrainingCapture>> capture;
    base::Guarded<std::optional<UnwrittenTake>> unwritten;
    // How captures open their device (tests give a scripted device layer).
    audio::TrainingCaptureOptions options;
};

}  // namespace ortle::desktop
