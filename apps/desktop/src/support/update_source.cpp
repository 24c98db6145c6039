#include "support/update_source.hpp"

#include "ortle/base/try.hpp"

// No update host exists for this build: the default address lies under the reserved ".invalid"
// domain, so nothing leaves the machine, and the default key is empty, so nothing would verify.
#ifndef TUNVALE_UPDATE_MANIFEST_URL
#define TUNVALE_UPDATE_MANIFEST_URL "https://updates.tunvale.invalid/updates/latest.json"
#endif
#ifndef TUNVALE_UPDATE_KEY
#define TUNVALE_UPDATE_KEY ""
#endif
#ifndef TUNVALE_UPDATE_LAN_HOST
#define TUNVALE_UPDATE_LAN_HOST ""
#endif
#ifndef TUNVALE_UPDATE_LAN_HOST_LABEL
#define TUNVALE_UPDATE_LAN_HOST_LABEL "the update server on your network"
#endif

namespace ortle::desktop {

const UpdateSource& built_in_update_source() {
    static const UpdateSource source{
        TUNVALE_UPDATE_MANIFEST_URL, TUNVALE_UPDATE_KEY, net::DownloadRule{TUNVALE_UPDATE_LAN_HOST, TUNVALE_UPDATE_LAN_HOST_LABEL, {}}};
    return source;
}

base::Result<Manifest> fetch_manifest(const UpdateSource& source) {
    ORTLE_TAKE(bytes, net::fetch_update_file(source.manifest_url, kManifestLimit, source.rule));
    return read_update_manifest(bytes);
}

}  // namespace ortle::desktop
