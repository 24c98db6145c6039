/*
 * Reads the list's bytes through the JSON descriptions declared beside its types.
 */
#include "bundled/sound_pack_manifest.hpp"

namespace ortle::desktop::sound_pack {

base::Result<PackManifest> parse_sound_pack_manifest(std::string_view bytes) {
    return json::read_text<PackManifest>(bytes);
}

}  // namespace ortle::desktop::sound_pack
