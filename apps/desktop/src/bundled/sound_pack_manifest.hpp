#pragma once
// The list inside a sound pack zip, its member "pack.json": {"pack": name, "files": [{"plugin",
// "path", "sha256"}…]}, every key required. Read strictly but openly: unknown keys are passed
// over; a repeated key, a missing key, null or a value of the wrong type refuses the list. (A
// plug-in pack's "pack.json" is another record of the same name: packs/pack_records.hpp.)

#include <string>
#include <string_view>
#include <vector>

#include "ortle/base/result.hpp"
#include "ortle/json/record/record.hpp"

namespace ortle::desktop::sound_pack {

// One file of a sound pack: the plug-in it is for (not acted on), its path below the destination
// folder (also the exact name of its zip member) and its SHA-256 in hexadecimal.
struct PackFile {
    std::string plugin;
    std::string path;
    std::string sha256;
    friend bool operator==(const PackFile&, const PackFile&) = default;
};

inline auto describe_json(json::Tag<PackFile>) {
    return json::record<PackFile>("PackFile", json::field("plugin", &PackFile::plugin),
                                  json::field("path", &PackFile::path), json::field("sha256", &PackFile::sha256));
}

struct PackManifest {
    std::string pack;             // the sound pack's name
    std::vector<PackFile> files;  // in the order they are installed
    friend bool operator==(const PackManifest&, const PackManifest&) = default;
};

inline auto describe_json(json::Tag<PackManifest>) {
    return json::record<PackManifest>("PackManifest", json::field("pack", &PackManifest::pack),
                                      json::field("files", &PackManifest::files));
}

// The bytes of "pack.json": the list, or the reader's sentence (with its line and column).
base::Result<PackManifest> parse_sound_pack_manifest(std::string_view bytes);

}  // namespace ortle::desktop::sound_pack
