#include "ortle/project/clips/take_memory.hpp"

#include <algorithm>
#include <limits>
#include <string>
#include <unordered_set>

#include "ortle/base/numbers.hpp"

namespace ortle::project {

namespace {

using base::saturating_add;

std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b) {
    if (a != 0 && b > std::numeric_limits<std::uint64_t>::max() / a) return std::numeric_limits<std::uint64_t>::max();
    return a * b;
}

}  // namespace

std::uint64_t take_memory_bytes(const Arrangement& arrangement, std::uint32_t rate) {
    std::unordered_set<std::string> counted;
    std::uint64_t bytes = 0;
    for (const AudioTrack& track : arrangement.audio_tracks) {
        for (const AudioClip& clip : track.clips) {
            if (clip.muted) continue;
            const auto take = std::find_if(track.takes.begin(), track.takes.end(),
                                           [&](const Take& t) { return t.id == clip.take; });
            if (take == track.takes.end() || !counted.insert(take->file).second) continue;
            // A negative or NaN length holds nothing.
            const auto frames = base::round_to<std::uint64_t>(static_cast<double>(rate) * take->length);
            const std::uint64_t channels = take->channels == 0 ? 1 : take->channels;
            bytes = saturating_add(bytes, saturating_mul(saturating_mul(channels, 4), frames));
        }
    }
    return bytes;
}

}  // namespace ortle::project
