#pragma once
// The plug-in state gate: a managed state of its own (one per program) holding when the
// running plug-ins were last asked for their states for a shared song, so that they are asked
// at most once per 1.5 s however often the front end asks for the next change. Its lock guards
// only that time and is never held while another lock is taken or a plug-in is asked.

#include <cstdint>
#include <mutex>
#include <optional>

namespace ortle::desktop {

class PluginStateGate {
public:
    static constexpr std::int64_t kInterval_ns = 1'500'000'000;

    // Whether states may be gathered at `now_ns` (never gathered, or at least 1.5 s ago, or the
    // clock stands before the last time); when so, `now_ns` becomes the last time.
    bool pass(std::int64_t now_ns) {
        const std::lock_guard lock(mutex_);
        if (last_ns_ && now_ns >= *last_ns_ && now_ns - *last_ns_ < kInterval_ns) return false;
        last_ns_ = now_ns;
        return true;
    }

private:
    std::mutex mutex_;
    std::optional<std::int64_t> last_ns_;
};

}  // namespace ortle::desktop
