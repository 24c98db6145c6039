#pragma once
// The managed state `Recording`: the one training capture that may run, behind its own lock;
// none while nothing is being recorded.

#include <optional>

#include "ortle/audio/record/training_recorder.hpp"
#include "ortle/base/guarded.hpp"

namespace ortle::desktop {

struct Recording {
    base::Guarded<std::optional<audio::TrainingCapture>> capture;
};

}  // namespace ortle::desktop
