// A call from its name and parsed arguments to its answer, through the program's own dispatcher
// and the command's argument decoding, as the shell hands it on (dispatch_checked, no repeated
// keys): a small sync command (chord_name_at: two indices), one without arguments
// (midi_groove_presets), and edit with 1 and 32 setNote operations. No song is open, so the
// bodies answer at once ("No song is open." after the decoding), and the figures are those of
// the dispatch and the decoding. Async commands run inline.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <utility>

#include "app/events.hpp"
#include "program/program.hpp"
#include "dispatch/invocation.hpp"
#include "dispatch/repeated_arguments.hpp"
#include "dispatch/task.hpp"
#include "ortle/json/read/text_reader.hpp"

namespace {

using namespace ortle;
using namespace ortle::desktop;

class Silent final : public EventEmitter {
public:
    void emit(std::string_view, std::string) override {}
};

class Inline final : public TaskRuntime {
public:
    void spawn(Task task) override { task(); }
    void spawn_blocking(Task task) override { task(); }
};

class Counting final : public AnswerSink {
public:
    explicit Counting(std::size_t& bytes) : bytes_(bytes) {}
    void succeed(std::string json_text) override { bytes_ += json_text.size(); }
    void fail(std::string json_text) override { bytes_ += json_text.size(); }

private:
    std::size_t& bytes_;
};

struct Rig {
    Silent emitter;
    Inline runtime;
    Program program{emitter, runtime};
};

Rig& rig() {
    static Rig r;
    return r;
}

void run_calls(benchmark::State& state, const char* name, const std::string& args) {
    Rig& r = rig();
    const auto parsed = json::parse_text(args);
    if (!parsed) std::abort();
    const Payload payload = *parsed;
    std::size_t bytes = 0;
    for (auto _ : state) {
        Invocation call{name, payload, "main", Reply(std::make_unique<Counting>(bytes))};
        if (!dispatch_checked(r.program.dispatcher(), std::move(call), {})) std::abort();
    }
    benchmark::DoNotOptimize(bytes);
    state.SetItemsProcessed(state.iterations());
}

std::string set_notes(int count) {
    std::string ops = "[";
    for (int i = 0; i < count; ++i) {
        if (i) ops += ",";
        ops += R"({"op":"setNote","track":0,"space":)" + std::to_string(i) + R"(,"string":2,"value":{"fret":5}})";
    }
    return R"({"edits":)" + ops + R"(],"merge":false})";
}

void BM_DispatchChordNameAt(benchmark::State& state) { run_calls(state, "chord_name_at", R"({"track":0,"space":4})"); }
BENCHMARK(BM_DispatchChordNameAt);

void BM_DispatchNoArguments(benchmark::State& state) { run_calls(state, "midi_groove_presets", "{}"); }
BENCHMARK(BM_DispatchNoArguments);

void BM_DispatchEdit(benchmark::State& state) { run_calls(state, "edit", set_notes(static_cast<int>(state.range(0)))); }
BENCHMARK(BM_DispatchEdit)->Arg(1)->Arg(32)->ArgName("ops");

}  // namespace
