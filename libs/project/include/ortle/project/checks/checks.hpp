#pragma once
// Read-only checks and queries of a project: the clips of its tracks, the routing of its buses,
// its plug-in references and the sample files its sound sources name.

#include <string>
#include <vector>

#include "ortle/base/result.hpp"
#include "ortle/project/root/project.hpp"

namespace ortle::project {

// One message per problem of the audio and MIDI clips (missing takes, clips outside their
// take, bad lengths or fades, overlaps beyond a crossfade, notes outside their clip), in
// track order and, within a track, in order of start; empty when all is well.
std::vector<std::string> check_clips(const Arrangement& arrangement);

// Refuses, with "{name} feeds itself through its output", an arrangement in which a bus feeds
// itself through the outputs of buses, naming the first such bus in stored order.
base::Result<void> find_routing_loop(const Arrangement& arrangement);

// Every plug-in reference of the project: per set-up its effects' then its source's, then the
// audio tracks', the buses', the master's effects, then per MIDI track its effects' and its
// source's. Valid while the project is not changed.
std::vector<const PluginRef*> plugin_refs(const Project& project);

// The sample files named by the sample and kit sources of the set-ups and MIDI tracks, in
// ascending byte order, each once.
std::vector<std::string> referenced_files(const Project& project);

}  // namespace ortle::project
