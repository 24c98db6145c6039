#pragma once
// The answers of the commands on takes an interrupted recording left behind: one such take as
// `unfinished_takes` lists it, and one file `recover_take` wrote. Written only, every key always
// (an absent start as null).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ortle/json/record/record.hpp"

namespace ortle::project {

// One entry of `unfinished_takes`.
struct UnfinishedTake {
    std::string id;            // the argument of recover_take and discard_take
    std::uint64_t started = 0;  // Unix seconds when the capture started
    double seconds = 0;
    std::vector<std::uint32_t> inputs;  // the recorded input channels, 1-based
    friend bool operator==(const UnfinishedTake&, const UnfinishedTake&) = default;
};

// One entry of `recover_take`: a file written, the input it holds (1-based) and where its audio
// began on the song timeline; none when that is not known.
struct TakeRecoveryFile {
    std::string path;
    std::uint32_t input = 0;
    std::optional<double> start;
    friend bool operator==(const TakeRecoveryFile&, const TakeRecoveryFile&) = default;
};

inline auto describe_json(json::Tag<UnfinishedTake>) {
    using U = UnfinishedTake;
    return json::record<U>("UnfinishedTake", json::field("id", &U::id), json::field("started", &U::started),
                           json::field("seconds", &U::seconds), json::field("inputs", &U::inputs));
}

inline auto describe_json(json::Tag<TakeRecoveryFile>) {
    using R = TakeRecoveryFile;
    return json::record<R>("TakeRecoveryFile", json::field("path", &R::path), json::field("input", &R::input),
                           json::field("start", &R::start));
}

}  // namespace ortle::project
