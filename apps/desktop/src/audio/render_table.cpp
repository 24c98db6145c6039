/*
 * Keeps the newest render of each track position in a map behind one mutex. Replaced or cleared
 * audio is let go of only after the lock is released, so freeing a large buffer does not hold up
 * other callers.
 */
#include "audio/render_table.hpp"

#include <utility>

#include "audio/sound_sources.hpp"

namespace ortle::desktop {

void AidiRenderTable::store_aidi_render(std::size_t position, AidiRenderEntry entry) {
    std::shared_ptr<const std::vector<float>> dropped;
    {
        const std::lock_guard<std::mutex> hold(mutex_);
        auto [at, added] = entries_.try_emplace(position);
        // Taken out before the assignment below, which would otherwise release the old audio under
        // the lock.
        if (!added) dropped = std::move(at->second.audio);
        at->second = std::move(entry);
    }
    // The replaced audio, possibly the last reference, is let go of outside the lock.
}

std::optional<AidiRenderEntry> AidiRenderTable::aidi_render_entry(std::size_t position) const {
    const std::lock_guard<std::mutex> hold(mutex_);
    const auto at = entries_.find(position);
    if (at == entries_.end()) return std::nullopt;
    return at->second;
}

std::shared_ptr<const std::vector<float>> AidiRenderTable::aidi_cached_render(std::size_t position,
                                                                              const project::SoundSource& source) {
    const auto* aidi = std::get_if<project::AiDi>(&source);
    // Tested before locking, as only the argument is read.
    if (aidi == nullptr || aidi->mode != project::AiDiMode::Render) return nullptr;
    const std::lock_guard<std::mutex> hold(mutex_);
    const auto at = entries_.find(position);
    if (at == entries_.end() || !at->second.rendered || !sound_source_equal(at->second.source, source)) return nullptr;
    return at->second.audio;
}

void AidiRenderTable::clear_aidi_renders() {
    // Declared outside the block, so the entries are destroyed after the lock is released.
    std::map<std::size_t, AidiRenderEntry> dropped;
    {
        const std::lock_guard<std::mutex> hold(mutex_);
        dropped.swap(entries_);
    }
}

}  // namespace ortle::desktop
