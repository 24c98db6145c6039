#pragma once
// The program's command side for a test, as the shell builds it, with a recording emitter and a
// real task pool; call() dispatches like the shell and waits for the answer.

#include <string_view>

#include "program/program.hpp"
#include "dispatch/call.hpp"
#include "dispatch/task_pool.hpp"
#include "recording_emitter.hpp"

namespace ortle::desktop::testing {

class TestProgram {
public:
    TestProgram();
    ~TestProgram();

    Program& program() { return program_; }
    RecordingEmitter& events() { return emitter_; }
    // Calls `name` with the JSON text `args` (a text that does not parse fails the test).
    Outcome call(std::string_view name, std::string_view args_json = "{}");

private:
    RecordingEmitter emitter_;
    TaskPool pool_;
    Program program_;
};

}  // namespace ortle::desktop::testing
