// Partly audio-thread code: what the audio thread calls here never allocates, locks or does I/O.
#pragma once
// A real-time scheduling class for the threads that render or exchange audio: the engine's
// device threads and the plug-in host's audio thread.

namespace ortle::base {

// Moves the calling thread to SCHED_FIFO (pthread_setschedparam); true when it is now there
// (already being there counts). Failure (no permission) is harmless: the thread keeps its class.
bool set_pro_audio_priority() noexcept;

// Calls set_pro_audio_priority the first time a thread asks and remembers the answer for that
// thread; later calls on the same thread only return it. No allocation.
bool set_pro_audio_priority_once() noexcept;

// The processor's hint for one turn of a spin-wait loop (nothing where there is none).
inline void pause_hint() noexcept {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

}  // namespace ortle::base
