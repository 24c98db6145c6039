#pragma once

namespace ortle::audio {

// Makes sure OpenMP regions of one thread run without libgomp's per-region allocation (see the
// .cpp); called before a SoundFont synthesizer is built, off the audio thread.
void prepare_openmp_one_thread_regions();

}  // namespace ortle::audio
