#pragma once
// ShareInfo: the sharing details the user gives a song package (share_package's `info`, and
// the user's part of the package description). Every field may be absent, in the object form
// and off the end of the array form [description, difficulty, tags, original]; null is
// accepted only for `difficulty`. The values are taken as given: trimming, lower-casing, the
// tag limit and the rating's range belong to the package writer.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ortle/json/record/record.hpp"

namespace ortle::project {

struct ShareInfo {
    std::string description;
    std::optional<std::uint8_t> difficulty;  // 1 (beginner) to 5 (expert) as written; none: not rated
    std::vector<std::string> tags;
    bool original = false;  // the sharer wrote the song

    bool operator==(const ShareInfo&) const = default;
};

inline auto describe_json(json::Tag<ShareInfo>) {
    return json::record<ShareInfo>("ShareInfo", json::field("description", &ShareInfo::description),
                                   json::field("difficulty", &ShareInfo::difficulty),
                                   json::field("tags", &ShareInfo::tags), json::field("original", &ShareInfo::original))
        .all_defaulted();
}

}  // namespace ortle::project
