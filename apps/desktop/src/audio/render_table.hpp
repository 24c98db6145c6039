#pragma once
// The finished AI DI renders, in memory, by track position (the 0-based index of the track in the
// song's track list). The track render flow stores one entry per render, successful or failed;
// the engine push and the offline renders take a rendered entry's audio only while the track's
// source is still the one it was rendered for; installing a document empties the table. Nothing
// of it is saved.
//
// The table has its own mutex, held for one operation only and never while the Audio lock is
// wanted: callers look up under the Audio lock (the table's lock nests inside it), but nothing
// here takes that lock. The audio is immutable once stored and shared by reference count: the
// table, copies of an entry and every answer of aidi_cached_render hold the same samples.
//
// Entries stay under their position when tracks are inserted, removed or reordered; the track
// that is then at that position plays the render only when its source is identical to the one the
// render was made for.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ortle/project/sources/sound_source.hpp"

namespace ortle::desktop {

struct AidiRenderEntry {
    std::vector<std::string> render_ids;  // one per segment, in order; empty for a failed render
    std::string fingerprint;              // the track's render fingerprint at render time
    std::optional<std::string> reason;    // why there is no AI audio; none for a success
    project::SoundSource source;          // the track's source at render time
    // A success: the AI audio; a failure: the DI audio. Mono at 48000 Hz.
    std::shared_ptr<const std::vector<float>> audio;
    std::uint64_t pieces = 0;  // segments; 0 when failed
    std::uint64_t cached = 0;  // segments that came from the render cache; 0 when failed
    bool rendered = false;
};

class AidiRenderTable {
public:
    // Stores the entry under the position, dropping the one stored there before.
    void store_aidi_render(std::size_t position, AidiRenderEntry entry);
    // A copy of the stored entry (its audio shared), or none.
    std::optional<AidiRenderEntry> aidi_render_entry(std::size_t position) const;
    // The stored audio, only for a rendered entry whose source equals `source` in every field,
    // with `source` an AI DI source in render mode; none otherwise.
    std::shared_ptr<const std::vector<float>> aidi_cached_render(std::size_t position,
                                                               const project::SoundSource& source);
    // Removes every entry.
    void clear_aidi_renders();

private:
    mutable std::mutex mutex_;
    std::map<std::size_t, AidiRenderEntry> entries_;
};

}  // namespace ortle::desktop
