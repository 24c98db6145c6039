// FluidSynth as Debian builds it runs its reverb and chorus inside an OpenMP parallel region at
// every render call, asking for one thread, and libgomp allocates and frees a team record for
// each region of one thread. The audio thread must not allocate, so the program defines
// GOMP_parallel itself: a definition in the program comes before libgomp's for every library
// that calls it. A region asked to run on one thread runs its body right here; OpenMP
// constructs met outside a region act as a team of one, so the body behaves as it would in
// libgomp's region of one. Every other region goes to libgomp unchanged, except on a thread that
// builds a synthesizer: loading a font runs one region over its samples, and libgomp's team of a
// thread per core spends most of it spinning for the tasks one thread hands out: several CPU
// seconds taken from the engine and the render for an export's rack, for a load hardly quicker
// than on one thread. Such a thread may also have a lock it holds let go at the start of its
// next region (UnlockAtNextRegion): see build_synth in soundfont.cpp.
#include "openmp_one_thread.hpp"

#include <dlfcn.h>

#include <atomic>
#include <mutex>

namespace {

using ParallelFn = void (*)(void (*)(void*), void*, unsigned, unsigned);

std::atomic<ParallelFn> libgomp_parallel{nullptr};

// The depth of OpenMpOnThisThread scopes on this thread.
thread_local int regions_here = 0;
// The mutex an UnlockAtNextRegion on this thread unlocks at the next region (none on the audio
// thread, which never makes one).
thread_local std::mutex* unlock_at_region = nullptr;

ParallelFn find_libgomp_parallel() {
    static std::once_flag found;
    std::call_once(found, [] {
        void* symbol = dlvsym(RTLD_NEXT, "GOMP_parallel", "GOMP_4.0");
        if (symbol == nullptr) symbol = dlsym(RTLD_NEXT, "GOMP_parallel");
        libgomp_parallel.store(reinterpret_cast<ParallelFn>(symbol), std::memory_order_release);
    });
    return libgomp_parallel.load(std::memory_order_acquire);
}

}  // namespace

extern "C" void GOMP_parallel(void (*fn)(void*), void* data, unsigned num_threads, unsigned flags) {
    if (std::mutex* held = unlock_at_region) {
        unlock_at_region = nullptr;
        held->unlock();
    }
    if (num_threads != 1 && regions_here == 0) {
        ParallelFn parallel = libgomp_parallel.load(std::memory_order_acquire);
        if (parallel == nullptr) parallel = find_libgomp_parallel();
        // Without libgomp the region runs on this thread alone, which OpenMP always allows.
        if (parallel != nullptr) {
            parallel(fn, data, num_threads, flags);
            return;
        }
    }
    fn(data);
}

namespace ortle::audio {

void prepare_openmp_one_thread_regions() { (void)find_libgomp_parallel(); }

OpenMpOnThisThread::OpenMpOnThisThread() { ++regions_here; }

OpenMpOnThisThread::~OpenMpOnThisThread() { --regions_here; }

UnlockAtNextRegion::UnlockAtNextRegion(std::mutex& held) { unlock_at_region = &held; }

UnlockAtNextRegion::~UnlockAtNextRegion() {
    if (std::mutex* held = unlock_at_region) {
        unlock_at_region = nullptr;
        held->unlock();
    }
}

}  // namespace ortle::audio
