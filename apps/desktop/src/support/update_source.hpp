#pragma once
// Where updates come from: the manifest's address, the maker's public key and the download
// rule. All three are settings of the build (TUNVALE_UPDATE_MANIFEST_URL, TUNVALE_UPDATE_KEY,
// TUNVALE_UPDATE_LAN_HOST and its label); nothing at run time changes them. Tests hand the
// command bodies a source of their own.

#include <string>

#include "ortle/base/result.hpp"
#include "ortle/net/download.hpp"
#include "support/update_manifest.hpp"

namespace ortle::desktop {

struct UpdateSource {
    std::string manifest_url;
    std::string public_key;  // the Base64 of a minisign public-key text
    net::DownloadRule rule;
};

// The source the program was built with.
const UpdateSource& built_in_update_source();

// The manifest at the source's address: the download rule's sentences, or the reader's.
base::Result<Manifest> fetch_manifest(const UpdateSource& source);

}  // namespace ortle::desktop
