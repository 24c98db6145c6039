#include "ortle/hub/http_transport.hpp"

#include <utility>

#include "ortle/hub/answer.hpp"

namespace ortle::hub {
namespace {

net::AgentSettings settings_for(const net::TlsSetup& tls, std::chrono::nanoseconds timeout) {
    net::AgentSettings settings;
    // Rounded up, so that a time-out of less than a millisecond still bounds the exchange.
    settings.timeout = std::chrono::ceil<std::chrono::milliseconds>(timeout);
    settings.connect_timeout = std::chrono::seconds(30);
    settings.max_redirects = 0;
    settings.tls = tls;
    return settings;
}

}  // namespace

HttpTransport::HttpTransport(net::TlsSetup tls)
    : tls_(std::move(tls)), agent_(std::make_shared<net::Agent>(settings_for(tls_, json_timeout))) {}

std::shared_ptr<HttpTransport> new_http_transport(net::TlsSetup tls) {
    return std::make_shared<HttpTransport>(std::move(tls));
}

std::shared_ptr<net::Agent> http_agent_for(const HttpTransport& transport, std::chrono::nanoseconds timeout) {
    if (timeout == json_timeout) return transport.own_agent();
    return std::make_shared<net::Agent>(settings_for(transport.tls(), timeout));
}

base::Expected<RawResponse, TransportFailure> HttpTransport::send(const HubRequest& request) {
    const std::shared_ptr<net::Agent> agent = http_agent_for(*this, request.timeout);
    net::Request r;
    r.method = request.method;
    r.url = request.url;
    r.headers.reserve(request.headers.size());
    for (const auto& [name, value] : request.headers) r.headers.push_back({name, value});
    if (request.body) r.body = net::Body(net::BorrowedBody{*request.body});
    r.body_limit = request.body_limit;
    auto answer = agent->send(r);
    if (!answer) {
        const bool timed_out = answer.error().kind == net::FailureKind::TimedOut || says_timed_out(answer.error().text);
        return base::unexpected(TransportFailure{timed_out, std::move(answer.error().text)});
    }
    RawResponse raw;
    if (const std::string* retry = answer->header("Retry-After")) raw.retry_after = read_retry_after(*retry);
    raw.body = std::move(answer->body);
    raw.status = answer->status;
    raw.cut = answer->cut;
    return raw;
}

}  // namespace ortle::hub
