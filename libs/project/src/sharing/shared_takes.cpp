// The shared form of the arrangement, with takes named by content digest.

#include "ortle/project/sharing/shared_takes.hpp"

#include <map>

#include "ortle/json/record/record.hpp"
#include "ortle/project/root/media_folder.hpp"

namespace ortle::project {

// Accepts exactly "shared/", 64 digest characters and ".wav", 75 characters in all. Testing the
// size first means the prefix and suffix can't overlap and the middle is the digest alone.
std::optional<std::string> shared_take_digest(std::string_view file) {
    constexpr std::string_view prefix = "shared/";
    constexpr std::string_view suffix = ".wav";
    if (file.size() != prefix.size() + 64 + suffix.size()) return std::nullopt;
    if (!file.starts_with(prefix) || !file.ends_with(suffix)) return std::nullopt;
    const std::string_view digest = file.substr(prefix.size(), 64);
    if (!base::is_sha256_hex(digest)) return std::nullopt;
    return std::string(digest);
}

// The pointers lead into the given value: fields of a take may be edited through them, but the
// track and take arrays must not change meanwhile. Parts that are missing or of another type are
// passed over without an error.
std::vector<json::Object*> take_objects(json::Value& arrangement) {
    std::vector<json::Object*> out;
    json::Object* top = arrangement.as_object();
    if (!top) return out;
    json::Value* tracks = top->find("audioTracks");
    json::Array* track_list = tracks ? tracks->as_array() : nullptr;
    if (!track_list) return out;
    for (json::Value& track : *track_list) {
        json::Object* t = track.as_object();
        json::Value* takes = t ? t->find("takes") : nullptr;
        json::Array* take_list = takes ? takes->as_array() : nullptr;
        if (!take_list) continue;
        for (json::Value& take : *take_list)
            if (json::Object* o = take.as_object()) out.push_back(o);
    }
    return out;
}

// A cached digest counts only while the file's stamp is the same. The file is read outside the
// lock so that a long take doesn't hold up other threads; two of them may then hash the same file,
// which costs time but stores the same result.
std::optional<std::string> TakeDigests::take_hash(const std::filesystem::path& path) {
    const std::optional<base::FileDigests::Stamp> before = base::FileDigests::stamp_of(path);
    if (!before) return std::nullopt;
    {
        const std::lock_guard lock(mutex_);
        if (std::optional<std::string> kept = cache_.lookup(path, *before)) return kept;
    }
    std::optional<std::string> digest = base::file_sha256_hex(path);
    if (!digest) return std::nullopt;
    // A file that changed while it was read (a take still being written) has no key yet.
    if (base::FileDigests::stamp_of(path) != before) return std::nullopt;
    const std::lock_guard lock(mutex_);
    // Stored under the stamp taken before reading, which the second stamp has just confirmed.
    cache_.store(path, *before, *digest);
    return digest;
}

// One cache for the whole process, made on the first call, so that separate callers don't hash the
// same takes again.
TakeDigests& process_take_digests() {
    static TakeDigests digests;
    return digests;
}

// A shared name is rebuilt from its checked digest. Any other name must be non-empty, free of NUL
// characters and stay inside the media folder, or there is no path.
std::optional<std::filesystem::path> take_file_path(const std::filesystem::path& media_folder, std::string_view file) {
    if (std::optional<std::string> digest = shared_take_digest(file)) return media_folder / "shared" / (*digest + ".wav");
    if (file.empty() || file.find('\0') != std::string_view::npos || !stays_inside_folder(file)) return std::nullopt;
    return media_folder / std::filesystem::path(file);
}

json::Value content_address_takes(const Arrangement& arrangement, const std::filesystem::path& media_folder,
                                  TakeDigests& digests) {
    json::Value value = json::to_value(arrangement);
    if (json::Object* top = value.as_object()) top->erase("mediaFolder");
    for (json::Object* take : take_objects(value)) {
        const json::Value* file_value = take->find("file");
        if (!file_value) continue;
        const std::string* file_text = file_value->as_string();
        // Copied because erasing "file" below destroys the text that file_text points to.
        const std::string file = file_text ? *file_text : std::string();
        const bool is_text = file_text != nullptr;
        take->erase("file");
        if (!is_text || file.empty()) continue;
        // A name in shared form already carries its digest, so the file need not exist here. Other
        // takes are hashed, and one that can't be read ends up with neither "file" nor "sha256".
        std::optional<std::string> digest = shared_take_digest(file);
        if (!digest)
            if (const std::optional<std::filesystem::path> path = take_file_path(media_folder, file))
                digest = digests.take_hash(*path);
        if (digest) take->insert("sha256", json::Value(std::move(*digest)));
    }
    return value;
}

base::Result<Arrangement> local_arrangement_from_shared(const json::Value& shared, const Arrangement& local,
                                                        const std::filesystem::path& media_folder,
                                                        TakeDigests& digests) {
    // The local file of each content, the first take in track order winning.
    std::map<std::string, std::string, std::less<>> local_files;
    for (const AudioTrack& track : local.audio_tracks)
        for (const Take& take : track.takes) {
            const std::optional<std::filesystem::path> path = take_file_path(media_folder, take.file);
            if (!path) continue;
            // try_emplace keeps the entry already there, so with two local files of the same
            // content the earlier one is used.
            if (std::optional<std::string> key = digests.take_hash(*path)) local_files.try_emplace(std::move(*key), take.file);
        }

    json::Value copy = shared;
    for (json::Object* take : take_objects(copy)) {
        std::string file;
        if (const json::Value* key = take->find("sha256"); key && key->as_string() && base::is_sha256_hex(*key->as_string())) {
            const auto found = local_files.find(*key->as_string());
            // Content found locally keeps its local file name. Otherwise the take gets its place
            // in the shared folder, a name that take_file_path resolves whether or not the file
            // has arrived. A missing or malformed digest leaves the name empty.
            file = found != local_files.end() ? found->second : "shared/" + *key->as_string() + ".wav";
        }
        take->erase("sha256");
        take->insert("file", json::Value(std::move(file)));
    }
    base::Result<Arrangement> read = json::read_value<Arrangement>(copy);
    if (!read) return read;
    // The shared form has no media folder, as content_address_takes removes it, so the local one
    // is put back.
    read->media_folder = local.media_folder;
    return read;
}

}  // namespace ortle::project
