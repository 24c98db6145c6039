#pragma once
// The update manifest "latest.json" the maker's update host serves, the version rule that says
// whether it offers something newer, what update_check answers, and the installer's saved name
// and arguments.
//
// Versions are read as "major.minor.patch", with an optional pre-release after "-" (identifiers
// split at "."), leading lower-case "v"s dropped and everything from the first "+" cut off.
// Pre-releases order as semantic versioning orders them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ortle/base/result.hpp"
#include "ortle/json/record/record.hpp"

namespace ortle::desktop {

// The largest manifest read, in bytes.
inline constexpr std::size_t kManifestLimit = 65536;
// The largest installer fetched or read, in bytes (500 MiB).
inline constexpr std::size_t kInstallerLimit = 524288000;

struct Manifest {
    std::string version;
    std::string url;
    std::string sha256;
    std::string signature;
    std::string notes;
    std::string pub_date;
};

// Every member is a text; "notes" and "pubDate" may be absent. Other members are skipped; a
// repeated member, null or another type refuses the whole manifest.
inline auto describe_json(json::Tag<Manifest>) {
    return json::record<Manifest>("Manifest", json::field("version", &Manifest::version),
                                  json::field("url", &Manifest::url), json::field("sha256", &Manifest::sha256),
                                  json::field("signature", &Manifest::signature),
                                  json::field("notes", &Manifest::notes).defaulted(),
                                  json::field("pubDate", &Manifest::pub_date).defaulted());
}

// The manifest in `bytes`, or "The update information is damaged: " and the reader's sentence.
base::Result<Manifest> read_update_manifest(std::string_view bytes);

struct UpdateVersion {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::optional<std::vector<std::string>> pre_release;  // none: a release; identifiers may be empty
    friend bool operator==(const UpdateVersion&, const UpdateVersion&) = default;
};

// The version in `text`, or none when it is not one.
std::optional<UpdateVersion> parse_update_version(std::string_view text);

// Whether `candidate` is strictly newer than `current`; false when either is not a version.
bool is_newer_version(std::string_view current, std::string_view candidate);

// What update_check offers: the manifest's version, notes and date as it wrote them.
struct UpdateInfo {
    std::string version;
    std::string notes;
    std::string pub_date;
    friend bool operator==(const UpdateInfo&, const UpdateInfo&) = default;
};

inline auto describe_json(json::Tag<UpdateInfo>) {
    return json::record<UpdateInfo>("UpdateInfo", json::field("version", &UpdateInfo::version),
                                    json::field("notes", &UpdateInfo::notes),
                                    json::field("pubDate", &UpdateInfo::pub_date));
}

// update_check's answer; `configured` is false in a build without an update key.
struct UpdateStatus {
    bool configured = true;
    std::string current;
    std::optional<UpdateInfo> available;  // written as null when nothing newer is published
    friend bool operator==(const UpdateStatus&, const UpdateStatus&) = default;
};

inline auto describe_json(json::Tag<UpdateStatus>) {
    return json::record<UpdateStatus>("UpdateStatus", json::field("configured", &UpdateStatus::configured),
                                      json::field("current", &UpdateStatus::current),
                                      json::field("available", &UpdateStatus::available));
}

// The status for the running version `current` and a fetched manifest.
UpdateStatus update_status(std::string_view current, const Manifest& manifest);

// Whether the last part of a URL or path (after the last "/" or "\", before the first "?" or
// "#", letter case aside) names an update installer: it ends in "-update.run".
bool is_update_installer_name(std::string_view text);

// "Tunvale_{version}_x64-{update|setup}.run": the version keeps only ASCII letters, digits, "-"
// and "."; "update" when the manifest's address names an update installer.
std::string installer_file_name(std::string_view version, std::string_view url);

// The installer's two arguments: "/S" for an update installer ("/P" otherwise), then "/R".
std::vector<std::string> installer_arguments(std::string_view path);

}  // namespace ortle::desktop
