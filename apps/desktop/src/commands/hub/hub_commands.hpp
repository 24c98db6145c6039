#pragma once
// The Hub commands: status and address, sign-in and the live ticket, browsing and the generic
// operation command hub_call. Every body but hub_set_url's and hub_logout's first makes sure of
// the local Hub; an offline failure then carries the local Hub's note. Answers are passed on as
// the Hub sent them; the front end shows Hub texts as text only.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/app.hpp"
#include "args/argument_records.hpp"
#include "dispatch/commands.hpp"
#include "hub/hub_state.hpp"
#include "hub/transfer_rules.hpp"
#include "ortle/hub/client.hpp"
#include "ortle/hub/op/hub_op.hpp"
#include "ortle/hub/session.hpp"
#include "ortle/json/record/record.hpp"

namespace ortle::desktop {

// The reply of hub_live_ticket.
struct LiveTicket {
    std::string ws_base;
    std::string token;
    std::string account_id;
};

inline auto describe_json(json::Tag<LiveTicket>) {
    return json::record<LiveTicket>("LiveTicket", json::field("wsBase", &LiveTicket::ws_base),
                                    json::field("token", &LiveTicket::token),
                                    json::field("accountId", &LiveTicket::account_id));
}

// The signed-in session as the page sees it: the Hub's account object, carried through as the
// Hub sends it (any JSON value: its members are the Hub's), and when the access runs out.
struct SessionAnswer {
    json::Value account;
    std::string access_expires_at;
};

inline auto describe_json(json::Tag<SessionAnswer>) {
    return json::record<SessionAnswer>("HubSessionView", json::field("account", &SessionAnswer::account),
                                       json::field("accessExpiresAt", &SessionAnswer::access_expires_at));
}


hub::HubResult<hub::SessionView> hub_login_body(const App& app, Hub& hub, const std::string& email,
                                                const std::string& password);
std::optional<hub::SessionView> hub_session_body(const App& app, Hub& hub);
void hub_logout_body(const App& app, Hub& hub);
hub::HubResult<LiveTicket> live_ticket(const App& app, Hub& hub);

// The live socket's base for an API base: its root with https:// made wss:// and http:// ws://.
std::string live_socket_base(const hub::HubClient& client);

// The common road of the browsing commands: a GET with the query pairs, the answer unchanged.
hub::HubResult<json::Value> hub_browse_get(const App& app, Hub& hub, std::string_view path,
                                           const std::vector<hub::QueryPair>& query);
// hub_artist, hub_thread, hub_song: "/artists/", "/threads/" or "/songs/" and the checked id;
// a refused id starts and sends nothing.
hub::HubResult<json::Value> hub_item_get(const App& app, Hub& hub, std::string_view prefix, std::string_view id);
// A query pair's value: a number in decimal, a text as it is; empty (the pair left out) when absent.
std::string query_number(const std::optional<std::uint32_t>& n);
std::string query_text(const std::optional<std::string>& t);
// The query pairs of hub_songs, in the member order.
std::vector<hub::QueryPair> song_query_pairs(const std::optional<SongQuery>& query);
hub::HubResult<json::Value> hub_call_body(const App& app, Hub& hub, const hub::HubOp& operation);

// Registers the seven browsing commands and hub_call (the Hub state is managed already).
void register_hub_browse_commands(CommandSet& commands);

// The folder "Hub downloads" in the program's cache folder (not made here).
hub::HubResult<std::filesystem::path> hub_paths(const App& app);
// hub_upload, hub_preview and hub_download: the local Hub made sure of, the transfer on the
// long-transfer agent, and the local Hub's note added to an offline failure.
hub::HubResult<json::Value> hub_upload_body(const App& app, Hub& hub, const std::string& path,
                                            const std::optional<std::string>& song_id,
                                            const std::string& idempotency_key);
hub::HubResult<std::string> hub_preview_body(const App& app, Hub& hub, const std::string& song_id);
hub::HubResult<DownloadResult> hub_download_body(const App& app, Hub& hub, const std::string& song_id,
                                                 const std::optional<std::string>& version_id,
                                                 const std::string& idempotency_key);
// Registers hub_upload, hub_preview and hub_download (the Hub state is managed already).
void register_hub_transfer_commands(CommandSet& commands);

// Adds the Hub state and registers the seventeen Hub commands.
void register_hub_commands(App& app, CommandSet& commands, HubParts parts = {});

}  // namespace ortle::desktop
