// The argument `op` of `hub_call` read as a HubOp through the command layer's decoder: a failure
// is one plain sentence behind the decoder's prefix, and the body does not run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "answer_probe.hpp"
#include "app/app.hpp"
#include "dispatch/commands.hpp"
#include "dispatch/dispatcher.hpp"
#include "manual_runtime.hpp"
#include "ortle/hub/op/hub_op.hpp"
#include "recording_emitter.hpp"

using namespace ortle;
using namespace ortle::desktop;
namespace dt = ortle::desktop::testing;

namespace {

// A stand-in body on the real `hub_call` row that writes down the operation it was given.
struct Fixture {
    dt::RecordingEmitter emitter;
    App app{emitter};
    CommandSet commands{app};
    dt::ManualRuntime runtime;
    Dispatcher dispatcher{commands, runtime};
    std::vector<std::string> seen;

    Fixture() {
        auto added = commands.add("hub_call", make_handler([this](hub::HubOp op) { seen.push_back(json::write_compact(op)); },
                                                           arg<hub::HubOp>("op")));
        EXPECT_TRUE(added) << added.error();
    }
    Outcome call(std::string_view args) {
        dt::AnswerProbe probe;
        EXPECT_TRUE(dispatcher.dispatch(dt::make_call("hub_call", args, probe)));
        runtime.run_all();
        return probe.wait();
    }
};

Outcome refused(std::string_view reason) {
    return {false, json_string("invalid args `op` for command `hub_call`: " + std::string(reason))};
}

TEST(HubOpArgument, AFailureIsAPlainSentenceAndTheBodyDoesNotRun) {
    Fixture f;
    const struct {
        const char* args;
        std::string reason;
    } cases[] = {
        {R"({})", "command hub_call missing required key op"},
        {R"({"op":{}})", "missing field `op`"},
        {R"({"op":[]})", "missing field `op`"},
        {R"({"op":null})", "invalid type: null, expected internally tagged enum HubOp"},
        {R"({"op":{"op":"deleteReview"}})", "missing field `songId`"},
        {R"({"op":["voteThread","t",1,2]})", "invalid length 3, expected 2 elements in sequence"},
        {R"({"op":{"op":"saveReview","songId":"s","accuracy":300,"playability":1,"overall":1,"body":""}})",
         "invalid value: integer `300`, expected u8"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(f.call(c.args), refused(c.reason)) << c.args;
    }
    EXPECT_TRUE(f.seen.empty()) << "the body ran with " << f.seen.front();

    // Decoding judges shapes only: a score of 6 reaches the body, whose request building refuses it.
    EXPECT_TRUE(f.call(R"({"op":{"op":"saveReview","songId":"s","accuracy":6,"playability":1,"overall":1,"body":""}})").ok);
    EXPECT_EQ(f.seen, std::vector<std::string>{R"({"op":"saveReview","songId":"s","accuracy":6,"playability":1,)"
                                               R"("overall":1,"body":"","revision":null})"});
}

}  // namespace
