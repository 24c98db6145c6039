#include "ortle/base/realtime.hpp"

#include <pthread.h>
#include <sched.h>

#include <algorithm>

namespace ortle::base {

bool set_pro_audio_priority() noexcept {
    int policy = 0;
    sched_param current{};
    if (pthread_getschedparam(pthread_self(), &policy, &current) == 0 && (policy == SCHED_FIFO || policy == SCHED_RR)) {
        return true;  // a host (JACK) already runs the thread in a real-time class
    }
    sched_param wanted{};
    // Above ordinary real-time helpers, below the kernel's interrupt threads (50) and JACK's own.
    wanted.sched_priority = std::clamp(40, sched_get_priority_min(SCHED_FIFO), sched_get_priority_max(SCHED_FIFO));
    return pthread_setschedparam(pthread_self(), SCHED_FIFO, &wanted) == 0;
}

bool set_pro_audio_priority_once() noexcept {
    // 0 = not asked yet on this thread, 1 = raised, 2 = left as it was.
    thread_local unsigned char answer = 0;
    if (answer == 0) answer = set_pro_audio_priority() ? 1 : 2;
    return answer == 1;
}

}  // namespace ortle::base
