#pragma once
// A render state and a rack of test instruments for the block render's tests, with a transport
// step the test can script and a song it can install.
//
//   Graph g;
//   g.source(0, 0.25f);       // slot 0 plays a constant 0.25
//   g.script(testing::all);   // every step covers what it is asked
//   g.render(150);            // g.left, g.right hold the block

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "ortle/audio/engine/device_thread.hpp"
#include "ortle/audio/engine/engine.hpp"
#include "ortle/audio/engine/render_state.hpp"
#include "ortle/audio/graph/block_render.hpp"
#include "ortle/audio/player/source_rack.hpp"

namespace ortle::audio::testing {

inline constexpr std::uint32_t kGraphRate = 48000;

struct Graph {
    explicit Graph(std::uint32_t rate = kGraphRate);

    // Slot `slot` plays a constant level.
    void source(std::uint16_t slot, float level);
    // The step answers `answer(state, n)` for a request of n frames (recorded in `asked`).
    void script(std::function<std::uint32_t(RenderState&, std::uint32_t)> answer);
    // Renders a block of `frames` into `left`/`right` (filled with 7 beforehand).
    void render(std::size_t frames);
    // Installs a song of `bars` 4/4 bars at `bpm` with one guitar (no notes).
    void song(std::uint16_t bpm = 120, std::uint32_t bars = 4);

    std::shared_ptr<PlayerStatus> status = std::make_shared<PlayerStatus>();
    std::shared_ptr<RackMeters> meters = std::make_shared<RackMeters>();
    SourceRack rack;
    std::unique_ptr<RenderState> state;
    std::function<std::uint32_t(RenderState&, std::uint32_t)> scripted;
    std::vector<std::uint32_t> asked;
    std::vector<float> left, right;
};

// An engine on the simulated device (256-frame blocks unless told, at 48 kHz, two inputs) whose
// output renders the whole graph each block, its output kept in `capture`; its tracks play
// through the SoundFont when one is given.
base::Result<std::unique_ptr<Engine>> start_simulated_graph_engine(std::shared_ptr<OutputCapture> capture,
                                                                   std::shared_ptr<const SoundFont> soundfont = nullptr,
                                                                   std::uint64_t block_frames = 256);

// A step that covers every frame it is asked for.
inline std::uint32_t all(RenderState&, std::uint32_t frames) { return frames; }

}  // namespace ortle::audio::testing
