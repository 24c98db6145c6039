#pragma once
// Stand-ins for the Hub client's collaborators: a session store in memory and a transport that
// answers from a script and keeps what it was asked to send.

#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ortle/hub/client.hpp"

namespace ortle::hub::testing {

class MemorySessionStore final : public SessionStore {
public:
    std::optional<std::string> load(const std::string& key) override;
    void save(const std::string& key, const std::string& refresh_token) override;
    void clear(const std::string& key) override;

    // The token kept for the key, without counting as a load.
    std::optional<std::string> token(const std::string& key) const;
    std::size_t loads() const;

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::string> tokens_;
    std::size_t loads_ = 0;
};

using TransportAnswer = base::Expected<RawResponse, TransportFailure>;

class ScriptedTransport final : public HubTransport {
public:
    // Every request gets the script's answer (status 200 and an empty body when there is none).
    explicit ScriptedTransport(std::function<TransportAnswer(const HubRequest&)> script = {});
    TransportAnswer send(const HubRequest& request) override;
    std::vector<HubRequest> sent() const;

private:
    std::function<TransportAnswer(const HubRequest&)> script_;
    mutable std::mutex mutex_;
    std::vector<HubRequest> sent_;
};

}  // namespace ortle::hub::testing
