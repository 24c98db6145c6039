/*
 * Binds the Hub command names to bodies that talk to the Hub through a client and turn its results
 * into replies. A typical body calls ensure_local_hub, keeps the LocalHub it returns for the
 * length of the call, works through its client, and on failure joins the error with the local note
 * by add_local_hub_note. The handlers get the shared Hub as state<Hub>("hub"), so
 * register_hub_commands puts that state in place before it declares a row. The browse and transfer
 * registrations run last and rely on the same state.
 */
#include "commands/hub/hub_commands.hpp"

#include "hub/hub_settings.hpp"
#include "ortle/base/try.hpp"
#include "ortle/hub/address.hpp"
#include "ortle/hub/op/op_request.hpp"
#include "ortle/json/write/writer.hpp"

namespace ortle::desktop {

namespace {

// The page gets the account and the expiry; nothing else a SessionView may hold is passed on.
SessionAnswer session_answer(const hub::SessionView& view) { return SessionAnswer{view.account, view.access_expires_at}; }

}  // namespace

// A present zero gives "0", not the empty text, so an offset of 0 stays distinct from no offset.
std::string query_number(const std::optional<std::uint32_t>& n) { return n ? std::to_string(*n) : std::string(); }
std::string query_text(const std::optional<std::string>& t) { return t.value_or(std::string()); }

hub::HubResult<hub::SessionView> hub_login_body(const App& app, Hub& hub, const std::string& email,
                                                const std::string& password) {
    LocalHub local = ensure_local_hub(app, hub);
    auto view = hub::login(*local.client, email, password);
    if (!view) return base::unexpected(add_local_hub_note(std::move(view).error(), local.note));
    return std::move(*view);
}

std::optional<hub::SessionView> hub_session_body(const App& app, Hub& hub) {
    LocalHub local = ensure_local_hub(app, hub);
    // A missing session is an empty optional, not an error, so local.note has no failure to go on
    // and is dropped.
    return hub::session_view(*local.client);
}

// Takes the client from hub_client instead of ensure_local_hub, so signing out does not first
// bring up a local Hub.
void hub_logout_body(const App& app, Hub& hub) { hub::logout(*hub_client(app, hub)); }

std::string live_socket_base(const hub::HubClient& client) {
    std::string root = hub::strip_api_version(client);
    if (root.starts_with("https://")) return "wss://" + root.substr(8);
    if (root.starts_with("http://")) return "ws://" + root.substr(7);
    return root;
}

hub::HubResult<LiveTicket> live_ticket(const App& app, Hub& hub) {
    LocalHub local = ensure_local_hub(app, hub);
    auto view = hub::session_view(*local.client);
    // A missing session, an account that is no JSON object and an id that is missing or not a
    // string all end in the same signed-out error, so the caller has one case to handle.
    if (!view) return base::unexpected(hub::signed_out_error());
    const json::Object* account = view->account.as_object();
    const json::Value* id = account != nullptr ? account->find("id") : nullptr;
    if (id == nullptr || id->as_string() == nullptr) return base::unexpected(hub::signed_out_error());
    // The token is taken after the account id is known to be usable; a failure here returns that
    // call's own error, without the local note.
    ORTLE_TAKE(token, hub::current_session(*local.client));
    // id points into view, which lives until the return; the ticket gets its own copy of the text.
    return LiveTicket{live_socket_base(*local.client), std::move(token), *id->as_string()};
}

hub::HubResult<json::Value> hub_browse_get(const App& app, Hub& hub, std::string_view path,
                                           const std::vector<hub::QueryPair>& query) {
    LocalHub local = ensure_local_hub(app, hub);
    auto answer = hub::get_json(*local.client, path, query);
    if (!answer) return base::unexpected(add_local_hub_note(std::move(answer).error(), local.note));
    return std::move(*answer);
}

hub::HubResult<json::Value> hub_item_get(const App& app, Hub& hub, std::string_view prefix, std::string_view id) {
    ORTLE_TAKE(encoded, hub::check_item_id(id));
    // Nothing is put between prefix and id, so the prefix must end in its slash: "/songs/" and an
    // id encoded as abc give "/songs/abc". hub_browse_get then makes sure of the local Hub and
    // adds the note.
    return hub_browse_get(app, hub, std::string(prefix) + encoded, {});
}

std::vector<hub::QueryPair> song_query_pairs(const std::optional<SongQuery>& query) {
    // A missing query is read as a default SongQuery, so one list serves both cases. With q
    // "blues" and limit 20 set, those two pairs carry "blues" and "20" and the absent members
    // carry empty texts.
    const SongQuery q = query.value_or(SongQuery{});
    return {{"q", query_text(q.q)},
            {"instrument", query_text(q.instrument)},
            {"tuning", query_text(q.tuning)},
            {"difficulty", query_number(q.difficulty)},
            {"artistId", query_text(q.artist_id)},
            {"sort", query_text(q.sort)},
            {"offset", query_number(q.offset)},
            {"limit", query_number(q.limit)}};
}

hub::HubResult<json::Value> hub_call_body(const App& app, Hub& hub, const hub::HubOp& operation) {
    LocalHub local = ensure_local_hub(app, hub);
    auto answer = hub::call_op(*local.client, operation);
    if (!answer) return base::unexpected(add_local_hub_note(std::move(answer).error(), local.note));
    return std::move(*answer);
}

void register_hub_commands(App& app, CommandSet& commands, HubParts parts) {
    // Must stay ahead of the registrations below, which expect a managed Hub. parts is moved in
    // and is not to be used after this.
    app.states().manage<Hub>(std::move(parts));
    // The one Sync row declared in this function; the other five are Async.
    declare(commands, {"hub_set_url", Sync, Family::Hub, Plain},
            make_handler([](App& a, Hub& hub, std::string url) { return set_hub_address(a, hub, url); },
                         app_handle(), state<Hub>("hub"), arg<std::string>("url")));
    declare(commands, {"hub_status", Async, Family::Hub, Plain},
            make_handler([](App& a, Hub& hub) { return hub_status_report(a, hub); }, app_handle(),
                         state<Hub>("hub")));
    declare(commands, {"hub_login", Async, Family::Hub, Plain},
            make_handler(
                [](App& a, Hub& hub, std::string email, std::string password) -> HubResult<SessionAnswer> {
                    // ORTLE_TAKE leaves the lambda with an error while the last line returns a
                    // plain SessionAnswer; the written return type lets both become one HubResult.
                    ORTLE_TAKE(view, hub_login_body(a, hub, email, password));
                    return session_answer(view);
                },
                app_handle(), state<Hub>("hub"), arg<std::string>("email"), arg<std::string>("password")));
    declare(commands, {"hub_session", Async, Family::Hub, Plain},
            make_handler(
                [](App& a, Hub& hub) -> std::optional<SessionAnswer> {
                    auto view = hub_session_body(a, hub);
                    // The return type is spelled out here too, as nullopt and a SessionAnswer
                    // could not be deduced to one type.
                    if (!view)
                        return std::nullopt;
                    return session_answer(*view);
                },
                app_handle(), state<Hub>("hub")));
    declare(commands, {"hub_logout", Async, Family::Hub, Plain},
            make_handler([](App& a, Hub& hub) { hub_logout_body(a, hub); }, app_handle(), state<Hub>("hub")));
    declare(
        commands, {"hub_live_ticket", Async, Family::Hub, Plain},
        make_handler([](App& a, Hub& hub) { return live_ticket(a, hub); }, app_handle(), state<Hub>("hub")));

    // Six commands are declared above; the seven browsing commands with hub_call, and the three
    // transfers, bring the sum to seventeen.
    register_hub_browse_commands(commands);
    register_hub_transfer_commands(commands);
}

}  // namespace ortle::desktop
