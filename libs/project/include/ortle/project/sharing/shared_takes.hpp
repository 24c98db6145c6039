#pragma once
// The arrangement as a shared editing session holds it: no media folder, and each take named
// by the SHA-256 digest of its audio instead of by its file, so that every participant can
// match it with its own copy.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ortle/base/sha256.hpp"
#include "ortle/json/value/value.hpp"
#include "ortle/project/arrangement/arrangement.hpp"

namespace ortle::project {

// The digest held in a shared take name: "shared/", 64 lower-case hexadecimal digits, ".wav";
// none for any other file name.
std::optional<std::string> shared_take_digest(std::string_view file);

// The take objects of an arrangement value, for changing in place: each object element of
// "takes" of each object element of "audioTracks", in order. Missing members, members that are
// not arrays and elements that are not objects give nothing.
std::vector<json::Object*> take_objects(json::Value& arrangement);

// The shared form of the arrangement: its JSON value without "mediaFolder", each take without
// "file" and, when its digest is known, with "sha256": taken from a shared take name, else
// the digest of the file at `media_folder` joined with the name (through `digests`). An empty
// or unreadable file gives no "sha256". Never fails.
json::Value content_address_takes(const Arrangement& arrangement, const std::filesystem::path& media_folder,
                                   base::FileDigests& digests);

}  // namespace ortle::project
