#pragma once
// Sound sources for the rack, callback and applier tests: a constant level or a sine per held
// note, recording every call into a log the test keeps.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ortle/audio/engine/owned.hpp"
#include "ortle/audio/player/instrument.hpp"

namespace ortle::audio::testing {

struct InstrumentLog {
    // "midi c s d1 d2", "note c k v s", "off hard|soft", "locate 1 2.5", "render n", "input n"
    std::vector<std::string> calls;
    int renders = 0;
    bool record = true;  // false: nothing is recorded (allocation-free)
};

struct TestInstrumentOptions {
    float level = 0.0f;          // every sample rendered, both channels
    double sine_hz = 0.0;        // with a note held: a sine of this frequency × 2^((key − 69) / 12) instead
    float sample_rate = 48000;
    bool is_idle = false;
    bool general_midi = true;  // false: a source with settings of its own (a plug-in instrument)
    std::uint32_t latency = 0;
    std::shared_ptr<InstrumentLog> log;
};

Owned<Instrument> test_instrument(TestInstrumentOptions options);

}  // namespace ortle::audio::testing
