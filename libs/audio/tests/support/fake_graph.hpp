#pragma once
// The rendering thread's instrument inputs and sidechain taps as the rack and the sidechain tap
// see them, for their tests until the mixing code's per-thread state is in the library: a test
// binds a FakeGraph to its thread and sets what the calls find.

#include <array>
#include <cstddef>
#include <optional>
#include <vector>

namespace ortle::audio::testing {

struct FakeGraph {
    struct Stereo {
        std::vector<float> left;
        std::vector<float> right;
    };
    bool active = false;
    std::array<std::optional<Stereo>, 64> inputs;    // what each slot hears
    std::array<std::optional<Stereo>, 64> captured;  // what each slot handed on, latest chunk
    std::array<Stereo, 64> taps;                     // each bus's key of this chunk
    std::size_t key_reads = 0;

    FakeGraph();
    ~FakeGraph();  // unbinds
    FakeGraph(const FakeGraph&) = delete;
    FakeGraph& operator=(const FakeGraph&) = delete;
};

}  // namespace ortle::audio::testing
