#pragma once
// The request reader plughost-stdin: passes the lines of standard input, unparsed, to the main
// loop's queue. At the end of input, at a read error or a line that is not UTF-8, or once the
// queue is gone, it waits the grace time (orphan_ms, 20 s when 0, read at that moment) and ends
// the process with exit code 3 and "ortle-plughost: the app has gone and the plugin did not let
// go; ending" on standard error, unless the process ended before.

#include <string>

#include "audio/host_shared.hpp"
#include "ortle/base/channel.hpp"

namespace ortle::plughost {

// Reads lines from `fd` into `queue` until one of the ends above; returns without ending the
// process. After each line it adds 1 to the eventfd `wake_fd` (none when negative).
void pass_request_lines(int fd, const base::Sender<std::string>& queue, int wake_fd = -1);

// The thread body: pass_request_lines on standard input, then the grace time and the orphan exit.
[[noreturn]] void read_requests(base::Sender<std::string> queue, HostShared& shared, int wake_fd);

}  // namespace ortle::plughost
