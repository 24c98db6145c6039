#pragma once
// The Hub's transport over the program's HTTP agent (ortle/net/agent.hpp): one overall time-out
// per exchange (8 s for its own agent), 30 s to set up a connection, no redirects followed, TLS
// checked against the system's CA store, answers of every status returned, bodies cut at the
// request's limit.

#include <chrono>
#include <memory>

#include "ortle/hub/client.hpp"
#include "ortle/hub/request.hpp"
#include "ortle/net/agent.hpp"

namespace ortle::hub {

class HttpTransport final : public HubTransport {
public:
    explicit HttpTransport(net::TlsSetup tls = {});

    // Sends through the agent for the request's time-out; a failure that is not a time-out
    // carries the agent's text.
    base::Expected<RawResponse, TransportFailure> send(const HubRequest& request) override;

    const net::TlsSetup& tls() const { return tls_; }
    const std::shared_ptr<net::Agent>& own_agent() const { return agent_; }

private:
    net::TlsSetup tls_;
    std::shared_ptr<net::Agent> agent_;
};

// The HTTP transport; only tests pass a TLS set-up.
std::shared_ptr<HttpTransport> new_http_transport(net::TlsSetup tls = {});

// An agent with the transport's settings and this overall time-out: for 8 s exactly the
// transport's own (its connections are kept), for any other time-out a new one.
std::shared_ptr<net::Agent> http_agent_for(const HttpTransport& transport, std::chrono::nanoseconds timeout);

}  // namespace ortle::hub
