// The registration of the browsing commands and hub_call, apart from the others so that the
// handlers' instantiations compile side by side.

#include "commands/hub/hub_commands.hpp"

namespace ortle::desktop {

namespace {


// hub_call's `op`, read by the Hub library's own reader (compiled once there) before the body runs.
struct HubOpParam {
    // HubOpParam takes the place that arg<T>(key) has for other commands, so it states for itself
    // that it is an argument and a required one.
    static constexpr ParamKind kind = ParamKind::Argument;
    static constexpr bool required = true;
    using Value = hub::HubOp;
    // Described as the operation's own JSON form, which read_hubop reads.
    using Type = hub::HubOp;
    using TypeCodec = json::Codec<hub::HubOp>;
    // A view that does not own its text: the key must outlive the descriptor, as the literal "op"
    // does.
    std::string_view key;
    // Refuses in three steps: a raw body, a missing key, then a value the reader rejects. Each
    // refusal is worded by invalid_args_text with the key and the command.
    base::Result<Value> take(App&, const args::ArgItem& item) const {
        const args::Lookup found = args::look_up(item);
        if (found.raw_body)
            return base::fail(args::invalid_args_text(key, item.command, args::bytes_payload_text(item.command, key)));
        // Must come before the read below, which dereferences the pointer.
        if (found.value == nullptr)
            return base::fail(args::invalid_args_text(key, item.command, args::missing_key_text(item.command, key)));
        auto op = hub::read_hubop(*found.value);
        // The reader's own error text is kept as the reason inside the refusal.
        if (!op) return base::fail(args::invalid_args_text(key, item.command, op.error()));
        return std::move(*op);
    }
};

}  // namespace

// Lists go through hub_browse_get with a path and query pairs, single items through hub_item_get
// with a path prefix and an id. Descriptors match lambda parameters by position.
void register_hub_browse_commands(CommandSet& commands) {
    using OptText = std::optional<std::string>;
    using OptNumber = std::optional<std::uint32_t>;
    declare(commands, {"hub_artists", Async, Family::Hub, Plain},
            make_handler(
                [](App& a, Hub& hub, OptText q, OptNumber offset, OptNumber limit) {
                    // "offset" and "limit" share a type, so a swap between descriptors and
                    // parameters would compile and page wrongly.
                    return hub_browse_get(a, hub, "/artists",
                                          {{"q", query_text(q)},
                                           {"offset", query_number(offset)},
                                           {"limit", query_number(limit)}});
                },
                app_handle(), state<Hub>("hub"), opt<std::string>("q"), opt<std::uint32_t>("offset"),
                opt<std::uint32_t>("limit")));
    // The prefix ends in a slash because the id is passed separately, to follow it.
    declare(
        commands, {"hub_artist", Async, Family::Hub, Plain},
        make_handler([](App& a, Hub& hub, std::string id) { return hub_item_get(a, hub, "/artists/", id); },
                     app_handle(), state<Hub>("hub"), arg<std::string>("id")));
    declare(commands, {"hub_forums", Async, Family::Hub, Plain},
            make_handler(
                [](App& a, Hub& hub, OptNumber offset, OptNumber limit) {
                    return hub_browse_get(a, hub, "/forums",
                                          {{"offset", query_number(offset)}, {"limit", query_number(limit)}});
                },
                app_handle(), state<Hub>("hub"), opt<std::uint32_t>("offset"), opt<std::uint32_t>("limit")));
    // The argument is read under the key "forumId", while the lambda calls it forum_id; the key is
    // what callers must send.
    declare(commands, {"hub_threads", Async, Family::Hub, Plain},
            make_handler(
                [](App& a, Hub& hub, OptText forum_id, OptText q, OptNumber offset, OptNumber limit) {
                    // The forum and the search text are both optional, so threads can be requested
                    // without naming a forum.
                    return hub_browse_get(a, hub, "/threads",
                                          {{"forumId", query_text(forum_id)},
                                           {"q", query_text(q)},
                                           {"offset", query_number(offset)},
                                           {"limit", query_number(limit)}});
                },
                app_handle(), state<Hub>("hub"), opt<std::string>("forumId"), opt<std::string>("q"),
                opt<std::uint32_t>("offset"), opt<std::uint32_t>("limit")));
    declare(
        commands, {"hub_thread", Async, Family::Hub, Plain},
        make_handler([](App& a, Hub& hub, std::string id) { return hub_item_get(a, hub, "/threads/", id); },
                     app_handle(), state<Hub>("hub"), arg<std::string>("id")));
    // Unlike the other lists, songs take their filters as one optional object, "query", instead of
    // separate arguments.
    declare(commands, {"hub_songs", Async, Family::Hub, Plain},
            make_handler(
                [](App& a, Hub& hub, std::optional<SongQuery> query) {
                    // The optional is passed on as it is, so song_query_pairs also has to deal
                    // with a call that sent no query.
                    return hub_browse_get(a, hub, "/songs", song_query_pairs(query));
                },
                app_handle(), state<Hub>("hub"), opt<SongQuery>("query")));
    declare(commands, {"hub_song", Async, Family::Hub, Plain},
            make_handler([](App& a, Hub& hub, std::string id) { return hub_item_get(a, hub, "/songs/", id); },
                         app_handle(), state<Hub>("hub"), arg<std::string>("id")));
    // The operation is already parsed when the lambda runs, so a malformed "op" is refused without
    // hub_call_body being entered.
    declare(commands, {"hub_call", Async, Family::Hub, Plain},
            make_handler([](App& a, Hub& hub, hub::HubOp op) { return hub_call_body(a, hub, op); },
                         app_handle(), state<Hub>("hub"), HubOpParam{"op"}));
}

}  // namespace ortle::desktop
