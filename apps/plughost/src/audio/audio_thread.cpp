/*
 * Makes the audio thread's buffers before the first block and hands them to serve_blocks, which
 * then runs for the rest of the thread's work. Allocation happens here so that the loop can use
 * storage made up front.
 */
#include "audio/audio_thread.hpp"

#include <cstdlib>
#include <new>

#include "crash/crash_lines.hpp"
#include "ortle/base/realtime.hpp"

namespace ortle::plughost {

AlignedSamples::AlignedSamples(std::size_t frames) {
    // The size passed to aligned_alloc is kept a multiple of the 64-byte alignment, which is 16
    // floats: 480 frames give 30 groups, 481 give 31, and 0 still gives one.
    const std::size_t groups = std::max<std::size_t>((frames + 15) / 16, 1);
    void* p = std::aligned_alloc(64, groups * 16 * sizeof(float));
    if (p == nullptr) throw std::bad_alloc();
    std::fill_n(static_cast<float*>(p), groups * 16, 0.0f);
    data_.reset(static_cast<float*>(p));
}

void AlignedSamples::Free::operator()(float* p) const noexcept { std::free(p); }

AudioWorkingSet make_audio_working_set(const Exchange& exchange) {
    AudioWorkingSet work;
    const std::uint32_t channels = exchange.channels();
    work.inputs.reserve(channels);
    work.outputs.reserve(channels);
    for (std::uint32_t c = 0; c < channels; ++c) {
        work.inputs.emplace_back(exchange.max_frames());
        work.outputs.emplace_back(exchange.max_frames());
        // These point at heap samples, which stay put when the vectors or the whole set are moved.
        work.input_pointers.push_back(work.inputs.back().data());
        work.output_pointers.push_back(work.outputs.back().data());
    }
    work.params.reserve(max_block_params);
    work.midi.reserve(max_block_midi);
    work.last = exchange.done_seq().load(std::memory_order_acquire);
    return work;
}

void host_audio_loop(Exchange& exchange, HostShared& shared, PluginCell& cell) {
    install_crash_stack();
    AudioWorkingSet work = make_audio_working_set(exchange);
    (void)base::set_pro_audio_priority();
    serve_blocks(work, exchange, shared, cell);
}

}  // namespace ortle::plughost
