/*
 * Wires a render state and a rack of test instruments together so a test can render blocks without
 * a device, and starts a whole engine on a simulated one. `script` swaps the transport step for
 * the test's own function, and `render` runs the block render over buffers the test then reads.
 */
#include "graph_rig.hpp"

#include "ortle/audio/engine/output_renderer.hpp"
#include "ortle/audio/timeline/timeline.hpp"
#include "song_builder.hpp"
#include "test_instrument.hpp"

namespace ortle::audio::testing {

Graph::Graph(std::uint32_t rate) : rack([] { return test_instrument({}); }, meters) {
    state = new_render_state(rate, status);
    resize_hw_outputs(*state, true, 1024);
    rack.reserve_frames(1024);
}

void Graph::source(std::uint16_t slot, float level) {
    Owned<Instrument> s = test_instrument({.level = level, .sample_rate = float(state->sample_rate)});
    rack.rack_set_source(slot, s);
}

void Graph::script(std::function<std::uint32_t(RenderState&, std::uint32_t)> answer) {
    scripted = std::move(answer);
    // The lambda captures nothing and gets the Graph through the context pointer; that pointer is
    // this object's address, so a Graph must stay where it is once scripted.
    state->graph->step = [](void* context, RenderState& r, RackOps&, std::uint32_t frames) {
        auto& self = *static_cast<Graph*>(context);
        self.asked.push_back(frames);
        return self.scripted(r, frames);
    };
    state->graph->step_context = this;
}

void Graph::render(std::size_t frames) {
    // A sample the render leaves unwritten keeps the 7, which a test can tell from silence.
    left.assign(frames, 7.0f);
    right.assign(frames, 7.0f);
    render_graph(*state, rack, left, right);
}

void Graph::song(std::uint16_t bpm, std::uint32_t bars) {
    core::testing::SongBuilder builder;
    builder.bars(bars, 16).tempo(bpm).guitar();
    auto pair = std::make_shared<const TimelinePair>(new_timeline(1, builder.build(), {}, {}));
    (void)install_timeline(state->player, std::move(pair));
}

base::Result<std::unique_ptr<Engine>> start_simulated_graph_engine(std::shared_ptr<OutputCapture> capture,
                                                                   std::shared_ptr<const SoundFont> soundfont,
                                                                   std::uint64_t block_frames) {
    DeviceEnvironment environment;
    environment.output = engine_output_factory(&render_graph);
    environment.simulated = SimulatedDevice{.block_frames = block_frames, .sample_rate = 48000, .input_channels = 2};
    environment.output_capture = std::move(capture);
    return engine_start(std::move(soundfont), {}, device_thread_body(std::move(environment)));
}

}  // namespace ortle::audio::testing
