/*
 * Answers the instrument input and sidechain calls from a test's FakeGraph. Constructing a graph
 * binds it to the current thread and every call looks up that binding, so a graph made on another
 * thread is not seen. With none bound, inputs are absent, captures are dropped and keys are
 * silent.
 */
#include "fake_graph.hpp"

#include <algorithm>
#include <span>

#include "ortle/audio/player/graph_calls.hpp"

namespace ortle::audio {
namespace {
thread_local testing::FakeGraph* bound = nullptr;
}  // namespace

namespace testing {
FakeGraph::FakeGraph() { bound = this; }
FakeGraph::~FakeGraph() {
    // A graph made later may hold the binding by now, and must keep it.
    if (bound == this) bound = nullptr;
}
}  // namespace testing

bool inst_input_active() { return bound != nullptr && bound->active; }

bool inst_input_read(std::size_t slot, std::span<float> left, std::span<float> right) {
    if (bound == nullptr || slot >= 64 || !bound->inputs[slot]) return false;
    const auto& in = *bound->inputs[slot];
    for (std::size_t i = 0; i < left.size(); ++i) left[i] = i < in.left.size() ? in.left[i] : 0.0f;
    for (std::size_t i = 0; i < right.size(); ++i) right[i] = i < in.right.size() ? in.right[i] : 0.0f;
    return true;
}

void inst_input_capture_slot(std::size_t slot, std::span<const float> left, std::span<const float> right) {
    if (bound == nullptr || slot >= 64) return;
    auto& out = bound->captured[slot];
    if (!out) out.emplace();
    out->left.assign(left.begin(), left.end());
    out->right.assign(right.begin(), right.end());
}

void sidechain_tap_read(std::size_t bus, std::span<float> key_left, std::span<float> key_right, std::size_t frames) {
    if (bound != nullptr) ++bound->key_reads;
    const testing::FakeGraph::Stereo* tap = bound != nullptr && bus < 64 ? &bound->taps[bus] : nullptr;
    for (std::size_t i = 0; i < frames; ++i) {
        const std::size_t n = tap != nullptr ? tap->left.size() : 0;
        // A short tap holds its last sample, so one value makes a constant key. The left size
        // bounds both channels, so the right one needs at least as many samples.
        key_left[i] = n == 0 ? 0.0f : tap->left[std::min(i, n - 1)];
        key_right[i] = n == 0 ? 0.0f : tap->right[std::min(i, n - 1)];
    }
}

}  // namespace ortle::audio
