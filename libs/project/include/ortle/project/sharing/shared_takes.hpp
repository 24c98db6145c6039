#pragma once
// The arrangement as a shared editing session holds it: no media folder, and each take named
// by the SHA-256 digest of its audio instead of by its file, so that every participant can
// match it with its own copy.

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ortle/base/result.hpp"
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

// The digests of take files for every thread of the process: one cache of file digests
// behind its own lock, held only for a lookup or an insert, never while a file is hashed.
class TakeDigests {
public:
    // The digest of the file (its content key), or none when it cannot be read or changed
    // while it was hashed. A kept digest is used while the file's size and times are unchanged.
    std::optional<std::string> take_hash(const std::filesystem::path& path);

private:
    std::mutex mutex_;
    base::FileDigests cache_;
};

// The process's one take digest cache.
TakeDigests& process_take_digests();

// Where a take's file lies: a shared take name in the media folder's "shared" folder, any
// other name joined to the media folder when it stays inside it (no root, never climbing out
// with ".."); none for a name that would leave the folder, and for the empty name.
std::optional<std::filesystem::path> take_file_path(const std::filesystem::path& media_folder, std::string_view file);

// The shared form of the arrangement: its JSON value without "mediaFolder", each take without
// "file" and, when its digest is known, with "sha256": taken from a shared take name, else
// the digest of the file at `media_folder` joined with the name. An unreadable file, or a name
// that would leave the media folder, gives no "sha256". Never fails.
json::Value content_address_takes(const Arrangement& arrangement, const std::filesystem::path& media_folder,
                                  TakeDigests& digests);

// The local arrangement a shared form stands for: each take's "sha256" becomes the file of the
// first local take (in track order) with that content, else its shared take name; a missing or
// malformed "sha256" gives the empty file. The media folder stays the local arrangement's. The
// reader's sentence when the value is no arrangement.
base::Result<Arrangement> local_arrangement_from_shared(const json::Value& shared, const Arrangement& local,
                                                        const std::filesystem::path& media_folder,
                                                        TakeDigests& digests);

}  // namespace ortle::project
