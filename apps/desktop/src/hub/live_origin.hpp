#pragma once
// The live socket origin of the Hub this program is configured with (hub.json, or the default
// address), for the page policy that admits the Hub's live socket and no other.

#include <string>

namespace ortle::desktop {

class App;

// "wss://host[:port]" (or "ws://" for a plain-http Hub of this computer); empty when the
// address gives no origin.
std::string configured_socket_origin(const App& app);

}  // namespace ortle::desktop
