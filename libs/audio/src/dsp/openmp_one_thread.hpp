#pragma once

#include <mutex>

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

// Given a mutex this thread holds, unlocks it as soon as this thread opens its next OpenMP region
// (before the region's body runs), or when this ends should no region have been opened by then.
class UnlockAtNextRegion {
public:
    explicit UnlockAtNextRegion(std::mutex& held);
    ~UnlockAtNextRegion();
    UnlockAtNextRegion(const UnlockAtNextRegion&) = delete;
    UnlockAtNextRegion& operator=(const UnlockAtNextRegion&) = delete;
};

}  // namespace ortle::audio
