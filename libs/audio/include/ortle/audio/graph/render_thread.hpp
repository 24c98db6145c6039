#pragma once
// What each rendering thread (the output callback, an offline render) keeps for itself: its
// hardware input and output pairs, its instrument inputs and its sidechain key taps. The state
// is made on the desktop side before the thread renders its first block and bound to the thread
// for as long as it renders, so the live audio thread and an offline render never share one and
// nothing is created on the audio thread.

#include <memory>

#include "ortle/audio/graph/hw_io.hpp"
#include "ortle/audio/graph/inst_input.hpp"
#include "ortle/audio/graph/sidechain.hpp"

namespace ortle::audio {

struct RenderThreadState {
    HwIoState hw_io;
    InstInputState inst_inputs;
    SidechainTaps sidechain;
};

// A fresh state: no input, no output written, no instrument input, no tap written.
std::unique_ptr<RenderThreadState> new_render_thread_state();

// Binds the state to the calling thread while the scope lives (the previous binding comes back
// afterwards). Scopes nest on one thread; a state is bound to one thread at a time.
class RenderThreadScope {
public:
    explicit RenderThreadScope(RenderThreadState& state) noexcept;
    ~RenderThreadScope();
    RenderThreadScope(const RenderThreadScope&) = delete;
    RenderThreadScope& operator=(const RenderThreadScope&) = delete;

private:
    RenderThreadState* previous_;
};

// The state bound to the calling thread; none outside a scope.
RenderThreadState* render_thread_state() noexcept;

}  // namespace ortle::audio
