#pragma once

namespace ortle::audio {

// Makes sure OpenMP regions of one thread run without libgomp's per-region allocation (see the
// .cpp); called before a SoundFont synthesizer is built, off the audio thread.
void prepare_openmp_one_thread_regions();

// While it lives every OpenMP region this thread opens runs on this thread alone (as a team of
// one), whatever number of threads it asks for.
class OpenMpOnThisThread {
public:
    OpenMpOnThisThread();
    ~OpenMpOnThisThread();
    OpenMpOnThisThread(const OpenMpOnThisThread&) = delete;
    OpenMpOnThisThread& operator=(const OpenMpOnThisThread&) = delete;
};

}  // namespace ortle::audio
