#pragma once
// An event whose latest payload is all a page needs (the transport reports, many a second): at
// most one is on its way to a page at a time, and one that comes meanwhile waits, replacing any
// other waiting. A page that falls behind (a crowded machine, a busy window) then gets the latest
// state next, instead of a queue of old reports that runs ahead of everything else it is asked.

#include <optional>
#include <string>
#include <utility>

namespace ortle::desktop {

class LatestOnly {
public:
    // The script to run now; none while another is on its way (this one then waits).
    std::optional<std::string> offer(std::string script) {
        if (!in_flight_) {
            in_flight_ = true;
            return script;
        }
        waiting_ = std::move(script);
        return std::nullopt;
    }

    // The one on its way has run: the script that waits, to run now, or none (nothing is on its
    // way then).
    std::optional<std::string> ran() {
        if (!waiting_) {
            in_flight_ = false;
            return std::nullopt;
        }
        return std::exchange(waiting_, std::nullopt);
    }

    bool in_flight() const { return in_flight_; }

private:
    bool in_flight_ = false;
    std::optional<std::string> waiting_;
};

}  // namespace ortle::desktop
