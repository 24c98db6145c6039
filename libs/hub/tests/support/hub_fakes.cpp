/*
 * In-memory collaborators that let Hub tests run without real storage or a network. The store
 * keeps refresh tokens in a map and counts lookups; the transport logs requests and then answers
 * them. Each guards its mutable state with its own mutex, and reads hand back copies.
 */
#include "hub_fakes.hpp"

#include <utility>

namespace ortle::hub::testing {

std::optional<std::string> MemorySessionStore::load(const std::string& key) {
    const std::lock_guard<std::mutex> held(mutex_);
    // Counted before the lookup, so a load that finds nothing counts too.
    ++loads_;
    const auto found = tokens_.find(key);
    if (found == tokens_.end()) return std::nullopt;
    return found->second;
}

void MemorySessionStore::save(const std::string& key, const std::string& refresh_token) {
    const std::lock_guard<std::mutex> held(mutex_);
    tokens_[key] = refresh_token;
}

void MemorySessionStore::clear(const std::string& key) {
    const std::lock_guard<std::mutex> held(mutex_);
    tokens_.erase(key);
}

std::optional<std::string> MemorySessionStore::token(const std::string& key) const {
    const std::lock_guard<std::mutex> held(mutex_);
    const auto found = tokens_.find(key);
    if (found == tokens_.end()) return std::nullopt;
    return found->second;
}

std::size_t MemorySessionStore::loads() const {
    const std::lock_guard<std::mutex> held(mutex_);
    return loads_;
}

ScriptedTransport::ScriptedTransport(std::function<TransportAnswer(const HubRequest&)> script)
    : script_(std::move(script)) {}

TransportAnswer ScriptedTransport::send(const HubRequest& request) {
    {
        // The lock covers only the logging. The script runs after it is released, so it may call
        // sent() without deadlock and already finds its own request there.
        const std::lock_guard<std::mutex> held(mutex_);
        sent_.push_back(request);
    }
    if (!script_) return RawResponse{std::nullopt, "", 200, false};
    return script_(request);
}

std::vector<HubRequest> ScriptedTransport::sent() const {
    const std::lock_guard<std::mutex> held(mutex_);
    return sent_;
}

}  // namespace ortle::hub::testing
