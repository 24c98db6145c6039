#pragma once
// Serve mode: opens the exchange file, starts the heartbeat (unnamed), plughost-audio and the
// detached plughost-stdin, installs the crash handler, and answers one request line at a time on
// the main thread, each with one reply line. The replies go to the real standard output, which
// is kept on a descriptor of its own while descriptor 1 is pointed at standard error, so that
// plug-ins that print can neither split nor flood the replies. Between requests (waits of at most
// 5 ms) the loaded plug-in gets its idle call when its lock is free.

#include <string>

namespace ortle::plughost {

// Runs serve mode to its end: 0 after "quit" or when replies can no longer be written; 2 (with
// "ortle-plughost: " and the reason on standard error) when the exchange cannot be opened.
int serve_exchange(const std::string& exchange_path);

}  // namespace ortle::plughost
