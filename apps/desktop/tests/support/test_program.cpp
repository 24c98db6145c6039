#include "test_program.hpp"

#include <gtest/gtest.h>

#include "ortle/json/read/text_reader.hpp"

namespace ortle::desktop::testing {

TestProgram::TestProgram() : pool_(2, 2, "test"), program_(emitter_, pool_) {}

// Every queued task runs (and answers) before the program's states and handlers go.
TestProgram::~TestProgram() { pool_.shut_down(); }

Outcome TestProgram::call(std::string_view name, std::string_view args_json) {
    auto args = json::parse_text(args_json);
    if (!args) {
        ADD_FAILURE() << "arguments that do not parse: " << args.error();
        return {};
    }
    return call_and_wait(program_.dispatcher(), name, std::move(*args));
}

}  // namespace ortle::desktop::testing
