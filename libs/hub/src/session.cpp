#include "ortle/hub/session.hpp"

#include <utility>

#include "client_access.hpp"
#include "ortle/hub/address.hpp"
#include "ortle/hub/capabilities.hpp"
#include "ortle/hub/request.hpp"

namespace ortle::hub {
namespace {

using Access = detail::ClientAccess;

SessionView view_of(const HubSession& session) { return {session.account, session.access_expires_at}; }

std::string store_key(const HubClient& client) { return hub_origin(client.base_address()); }

// The access token of the session held now; the signed-out error when none is.
HubResult<std::string> token_held(HubClient& client) {
    const std::lock_guard<std::mutex> held(Access::session_lock(client));
    const auto& session = Access::session(client);
    if (!session) return base::unexpected(signed_out_error());
    return session->access_token;
}

bool is_session_expired(const HubError& error) {
    return error.status == std::uint16_t{401} && error.code == "session_expired";
}

}  // namespace

HubResult<SessionView> parse_session(HubClient& client, const json::Value& answer) {
    const json::Value* account = answer.get("account");
    const json::Value* access = answer.get("accessToken");
    const json::Value* refresh = answer.get("refreshToken");
    if (!access || !access->is_string() || !refresh || !refresh->is_string()) {
        return base::unexpected(hub_error("malformed", "malformed", "The Hub sent an incomplete session."));
    }
    const json::Value* expires = answer.get("accessExpiresAt");
    HubSession session{account ? *account : json::Value(), *access->as_string(),
                       expires && expires->is_string() ? *expires->as_string() : std::string(),
                       *refresh->as_string()};
    client.session_store().save(store_key(client), session.refresh_token);
    SessionView view = view_of(session);
    {
        const std::lock_guard<std::mutex> held(Access::session_lock(client));
        Access::session(client) = std::move(session);
    }
    return view;
}

HubResult<std::string> current_session(HubClient& client) {
    std::optional<HubSession> copy;
    {
        const std::lock_guard<std::mutex> held(Access::session_lock(client));
        copy = Access::session(client);
    }
    if (copy) {
        const std::optional<std::int64_t> expires = read_timestamp(copy->access_expires_at);
        if (!expires) return copy->access_token;
        // The clock reads 0 or more, so only an expiry far before the epoch can overflow: long due.
        std::int64_t left;
        if (__builtin_sub_overflow(*expires, Access::unix_seconds(client), &left)) left = 0;
        if (left > refresh_margin_seconds) return copy->access_token;
    }
    auto refreshed = refresh_session(client);
    if (!refreshed) return base::unexpected(std::move(refreshed).error());
    return token_held(client);
}

HubResult<SessionView> refresh_session(HubClient& client) {
    const std::lock_guard<std::mutex> refreshing(Access::refresh_lock(client));
    std::optional<std::string> token;
    {
        const std::lock_guard<std::mutex> held(Access::session_lock(client));
        const auto& session = Access::session(client);
        token = session ? std::optional<std::string>(session->refresh_token)
                        : client.session_store().load(store_key(client));
    }
    if (!token) return base::unexpected(signed_out_error());
    auto answer = build_hub_request(client, "POST", "/auth/refresh", {}, std::nullopt,
                                    json::Value(json::Object{{"refreshToken", *token}}), std::nullopt);
    if (!answer) {
        const auto& status = answer.error().status;
        if (status == std::uint16_t{400} || status == std::uint16_t{401} || status == std::uint16_t{403}) {
            forget_session(client);
            return base::unexpected(signed_out_error());
        }
        return base::unexpected(std::move(answer).error());
    }
    return parse_session(client, *answer);
}

HubResult<json::Value> send_authorized(HubClient& client, std::string_view method, std::string_view path,
                                       const std::vector<QueryPair>& query,
                                       const std::optional<std::string>& idempotency_key,
                                       const std::optional<json::Value>& body, bool with_session) {
    if (!with_session) return build_hub_request(client, method, path, query, idempotency_key, body, std::nullopt);
    auto token = current_session(client);
    if (!token) return base::unexpected(std::move(token).error());
    auto result = build_hub_request(client, method, path, query, idempotency_key, body, *token);
    if (result || !is_session_expired(result.error())) return result;
    auto refreshed = refresh_session(client);
    if (!refreshed) return base::unexpected(std::move(refreshed).error());
    auto fresh = current_session(client);
    if (!fresh) return base::unexpected(std::move(fresh).error());
    return build_hub_request(client, method, path, query, idempotency_key, body, *fresh);
}

HubResult<json::Value> get_json(HubClient& client, std::string_view path, const std::vector<QueryPair>& query) {
    return send_authorized(client, "GET", path, query, std::nullopt, std::nullopt, is_signed_in(client));
}

HubResult<SessionView> login(HubClient& client, const std::string& email, const std::string& password) {
    if (auto offered = require_capability(client, "accounts"); !offered) {
        return base::unexpected(std::move(offered).error());
    }
    auto answer = build_hub_request(client, "POST", "/auth/login", {}, std::nullopt,
                                    json::Value(json::Object{{"email", email}, {"password", password}}),
                                    std::nullopt);
    if (!answer) return base::unexpected(std::move(answer).error());
    return parse_session(client, *answer);
}

void logout(HubClient& client) {
    if (is_signed_in(client)) {
        // The Hub's answer does not matter: the sign-out below happens in every case.
        (void)send_authorized(client, "POST", "/auth/logout", {}, std::nullopt, std::nullopt, true);
    }
    forget_session(client);
}

void forget_session(HubClient& client) {
    {
        const std::lock_guard<std::mutex> held(Access::session_lock(client));
        Access::session(client).reset();
    }
    client.session_store().clear(store_key(client));
}

bool is_signed_in(HubClient& client) {
    const std::lock_guard<std::mutex> held(Access::session_lock(client));
    return Access::session(client).has_value();
}

std::optional<SessionView> session_view(HubClient& client) {
    {
        const std::lock_guard<std::mutex> held(Access::session_lock(client));
        if (const auto& session = Access::session(client)) return view_of(*session);
    }
    if (!client.session_store().load(store_key(client))) return std::nullopt;
    auto refreshed = refresh_session(client);
    if (!refreshed) return std::nullopt;
    return std::move(*refreshed);
}

}  // namespace ortle::hub
