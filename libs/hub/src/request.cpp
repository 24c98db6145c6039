#include "ortle/hub/request.hpp"

#include <utility>

#include "ortle/hub/answer.hpp"
#include "ortle/json/write/writer.hpp"
#include "raw_request.hpp"

namespace ortle::hub {

std::string percent_encode(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        const bool kept = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                          c == '.' || c == '_' || c == '~';
        if (kept) {
            out.push_back(ch);
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

std::string build_url(std::string_view base, std::string_view path, const std::vector<QueryPair>& query) {
    while (!base.empty() && base.back() == '/') base.remove_suffix(1);
    std::string url(base);
    url.append(path);
    std::string joined;
    for (const QueryPair& pair : query) {
        if (pair.value.empty()) continue;
        if (!joined.empty()) joined.push_back('&');
        joined += percent_encode(pair.key);
        joined.push_back('=');
        joined += percent_encode(pair.value);
    }
    if (!joined.empty()) url += "?" + joined;
    return url;
}

HubResult<json::Value> build_hub_request(HubClient& client, std::string_view method, std::string_view path,
                                         const std::vector<QueryPair>& query,
                                         const std::optional<std::string>& idempotency_key,
                                         const std::optional<json::Value>& body,
                                         const std::optional<std::string>& access_token) {
    HubRequest request;
    request.headers.emplace_back("x-hub-client", "app");
    request.headers.emplace_back("Accept", "application/json");
    if (access_token) request.headers.emplace_back("Authorization", "Bearer " + *access_token);
    if (idempotency_key) request.headers.emplace_back("Idempotency-Key", *idempotency_key);
    if (body) {
        request.headers.emplace_back("Content-Type", "application/json");
        request.body = json::write_compact(*body);
    } else if (method != "GET" && method != "DELETE") {
        request.body = std::string();
    }
    request.url = build_url(client.base_address(), path, query);
    request.timeout = json_timeout;
    request.method = std::string(method);
    request.body_limit = json_body_limit;
    return read_json_answer(client.transport().send(request), client.offline_message());
}

namespace detail {

HubRequest raw_request(const HubClient& client, std::string_view method, std::string_view path,
                       const std::string& access_token, std::optional<std::string> body, std::size_t body_limit) {
    HubRequest request;
    request.headers.emplace_back("x-hub-client", "app");
    request.headers.emplace_back("Authorization", "Bearer " + access_token);
    if (body) request.headers.emplace_back("Content-Type", "application/octet-stream");
    request.url = client.base_address();
    request.url.append(path);
    request.body = std::move(body);
    request.timeout = raw_timeout;
    request.method = std::string(method);
    request.body_limit = body_limit;
    return request;
}

void set_bearer(HubRequest& request, const std::string& access_token) {
    for (auto& [name, value] : request.headers) {
        if (name == "Authorization") value = "Bearer " + access_token;
    }
}

HubResult<RawResponse> send_raw_request(HubClient& client, const HubRequest& request) {
    auto result = client.transport().send(request);
    if (!result) {
        if (result.error().timed_out) return base::unexpected(timeout_error());
        return base::unexpected(hub_error("offline", "offline", client.offline_message()));
    }
    return std::move(*result);
}

}  // namespace detail

HubResult<RawResponse> send_raw(HubClient& client, std::string_view method, std::string_view path,
                                const std::string& access_token, std::optional<std::string> body,
                                std::size_t body_limit) {
    return detail::send_raw_request(
        client, detail::raw_request(client, method, path, access_token, std::move(body), body_limit));
}

}  // namespace ortle::hub
