// The shared form of the arrangement, with takes named by content digest.

#include "ortle/project/sharing/shared_takes.hpp"

#include "ortle/json/record/record.hpp"

namespace ortle::project {

std::optional<std::string> shared_take_digest(std::string_view file) {
    constexpr std::string_view prefix = "shared/";
    constexpr std::string_view suffix = ".wav";
    if (file.size() != prefix.size() + 64 + suffix.size()) return std::nullopt;
    if (!file.starts_with(prefix) || !file.ends_with(suffix)) return std::nullopt;
    const std::string_view digest = file.substr(prefix.size(), 64);
    if (!base::is_sha256_hex(digest)) return std::nullopt;
    return std::string(digest);
}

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

namespace {

// Take files come from projects other people made: only a plain name below the media folder
// is read, never an absolute path or one that climbs out with "..".
bool stays_in_media_folder(const std::string& file) {
    const std::filesystem::path path(file);
    if (path.is_absolute() || path.has_root_name() || path.has_root_directory()) return false;
    for (const auto& part : path)
        if (part == "..") return false;
    return true;
}

}  // namespace

json::Value content_address_takes(const Arrangement& arrangement, const std::filesystem::path& media_folder,
                                  base::FileDigests& digests) {
    json::Value value = json::to_value(arrangement);
    if (json::Object* top = value.as_object()) top->erase("mediaFolder");
    for (json::Object* take : take_objects(value)) {
        const json::Value* file_value = take->find("file");
        if (!file_value) continue;
        const std::string* file_text = file_value->as_string();
        const std::string file = file_text ? *file_text : std::string();
        const bool is_text = file_text != nullptr;
        take->erase("file");
        if (!is_text || file.empty()) continue;
        std::optional<std::string> digest = shared_take_digest(file);
        if (!digest && stays_in_media_folder(file)) digest = digests.digest(media_folder / file);
        if (digest) take->insert("sha256", json::Value(std::move(*digest)));
    }
    return value;
}

}  // namespace ortle::project
