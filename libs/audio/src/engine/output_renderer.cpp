/*
 * Assembles the state an output stream renders from and adapts it to the callback interface that
 * streams call. The factory passes the side and the format to new_output_state, which has
 * new_output_renderer check the sound font and build the release sink, the rack and the render
 * state. Those parts and the side's channels then move into one heap-allocated OutputState, which
 * the callback owns. A failure on the way comes back as an error result and no callback is made.
 * After that, each render call fills the buffer and then refreshes the clock points.
 */
#include "ortle/audio/engine/output_renderer.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "ortle/audio/player/sources.hpp"

namespace ortle::audio {
namespace {

// The streams' view of the engine's output state.
class EngineOutput final : public OutputCallback {
public:
    EngineOutput(std::unique_ptr<OutputState> state, SampleFormat format)
        : state_(std::move(state)), format_(format) {}

    void render(void* buffer, std::uint64_t samples, std::uint64_t callback_time_ns,
                std::uint32_t output_latency_us) noexcept override {
        render_output(*state_, format_, buffer, samples, callback_time_ns, output_latency_us);
        const auto& ticks = state_->render->clock_ticks;
        // The copy stops at the array's fixed size, so a longer tick list loses its tail instead
        // of writing past the end.
        points_count_ = std::min(ticks.size(), points_.size());
        for (std::size_t i = 0; i < points_count_; ++i) {
            points_[i] = ClockPoint{static_cast<std::int64_t>(ticks[i].offset), ticks[i].seconds};
        }
    }

    // The span views the member array, so the next render overwrites what it shows and it must not
    // outlive this object. Before the first render it is empty.
    std::span<const ClockPoint> clock_points() const noexcept override {
        return std::span<const ClockPoint>(points_).first(points_count_);
    }

private:
    std::unique_ptr<OutputState> state_;
    SampleFormat format_;
    std::array<ClockPoint, kClockTicks> points_{};
    std::size_t points_count_ = 0;
};

}  // namespace

base::Result<OutputRenderer> new_output_renderer(std::shared_ptr<const SoundFont> soundfont, std::uint32_t sample_rate,
                                                 std::shared_ptr<PlayerStatus> status,
                                                 std::shared_ptr<RackMeters> rack_meters,
                                                 RingProducer<Released> released) {
    if (soundfont) {
        // The check: a font the synthesizer refuses at this rate stops the start here.
        auto check = new_soundfont_source_with_shared(soundfont, sample_rate);
        if (!check) return base::fail(std::move(check).error());
    }
    OutputRenderer renderer;
    // The sink sits behind a pointer because the rack below receives its raw address: moving the
    // renderer later moves the pointer, while the sink itself stays where it is.
    renderer.release = released ? std::make_unique<ReleaseSink>(std::move(released)) : std::make_unique<ReleaseSink>();
    // No factory: the rack's new slots get the sources their records carry (engine.hpp).
    renderer.rack = std::make_unique<SourceRack>(SourceFactory{}, std::move(rack_meters), renderer.release.get());
    renderer.render = new_render_state(sample_rate, std::move(status));
    resize_hw_outputs(*renderer.render, true, kHwOutputFrames);
    return renderer;
}

base::Result<std::unique_ptr<OutputState>> new_output_state(OutputSide side, const OutputFormat& format,
                                                            GraphRender graph) {
    // The font and the two shared records are passed as copies, but the release producer is moved
    // out, so side.released is spent after this call.
    auto renderer = new_output_renderer(side.soundfont, format.sample_rate, side.player_status, side.rack_meters,
                                        std::move(side.released));
    if (!renderer) return base::fail(std::move(renderer).error());
    auto state = std::make_unique<OutputState>();
    state->render = std::move(renderer->render);
    // A live output builds its delay-compensation plans off the audio thread.
    state->planner = std::make_unique<PdcPlanner>();
    // The graph gets a raw pointer to a planner that this same state owns, so the planner must not
    // be replaced without setting this pointer again.
    if (state->render->graph) state->render->graph->planner = state->planner.get();
    state->release = std::move(renderer->release);
    state->rack = std::move(renderer->rack);
    state->graph = graph;
    state->mix_left.assign(kMixFrames, 0.0f);
    state->mix_right.assign(kMixFrames, 0.0f);
    state->input_scratch.assign(kInputScratchSamples, 0.0f);
    state->commands = std::move(side.commands);
    state->device_status = std::move(side.device_status);
    state->previews = std::move(side.previews);
    state->preview_start = std::move(side.preview_start);
    state->input = std::move(side.input_to_output);
    state->input_shared = std::move(side.input_shared);
    state->clock_marks = std::move(side.clock_marks);
    state->output_channels = format.channels;
    state->sample_rate = static_cast<double>(format.sample_rate);
    return state;
}

// The returned factory holds only its own copy of the graph function, so each call builds a
// separate state and callback.
OutputCallbackFactory engine_output_factory(GraphRender graph) {
    return [graph](OutputSide side, const OutputFormat& format) -> base::Result<std::unique_ptr<OutputCallback>> {
        const SampleFormat sample_format = format.format;
        auto state = new_output_state(std::move(side), format, graph);
        if (!state) return base::fail(std::move(state).error());
        return std::unique_ptr<OutputCallback>(std::make_unique<EngineOutput>(std::move(*state), sample_format));
    };
}

}  // namespace ortle::audio
