// What the host's threads share. The plughost-audio thread sleeps here (sleep_for_ms) only while
// the host is frozen or a test asks it to hang; nothing here allocates or locks.
#include "audio/host_shared.hpp"

#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

namespace ortle::plughost {

void end_for_broken_cell() {
    constexpr std::string_view line = "ortle-plughost: the plugin failed while it was in use; ending\n";
    [[maybe_unused]] const auto written = ::write(2, line.data(), line.size());
    ::_exit(1);
}

void sleep_for_ms(std::uint64_t ms) {
    timespec left{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000};
    while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

}  // namespace ortle::plughost
