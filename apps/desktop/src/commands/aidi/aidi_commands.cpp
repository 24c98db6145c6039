/*
 * Answers questions about the configured AI DI server and registers the commands for it.
 * Registration first puts the AidiServer state under the app's management, and the handlers then
 * receive it by reference. Both bodies ask the store for the settings on each call and keep no
 * copy between calls.
 */
#include "commands/aidi/aidi_commands.hpp"

#include <optional>
#include <string>
#include <utility>

#include "ortle/aidi/health.hpp"

namespace ortle::desktop {

// Without stored settings the reply is a default one. The token itself is left out; the reply
// tells just whether it is non-empty.
AidiServerInfo aidi_get_server_body(const Environment& environment, const AidiServer& server) {
    const auto settings = load_aidi_server(environment, server.store());
    if (!settings) return {};
    return AidiServerInfo{settings->url, !settings->token.empty()};
}

AidiCheckReply aidi_check_server_body(const Environment& environment, const AidiServer& server) {
    auto client = aidi_client_from_settings(environment, server.store(), server.parts().tls);
    if (!client) return AidiCheckReply{false, kNoAidiServerText, std::nullopt, {}, {}};
    // Set before the health request, so that its pauses go through the sleep function given at
    // registration.
    client->sleep = server.parts().sleep;
    auto health = aidi::aidi_health(*client);
    if (!health) return AidiCheckReply{false, aidi::aidi_error_sentence(health.error()), {}, {}, {}};
    AidiCheckReply reply{true, "Connected.", std::nullopt, {}, std::move(health->profiles)};
    // A GPU entry that is missing or not a JSON string leaves the reply's field empty; the check
    // still counts as connected.
    if (health->gpu && health->gpu->is_string()) reply.gpu = *health->gpu->as_string();
    // Bundles of other kinds are left out. Names and versions are moved, as the health record is
    // not used again.
    for (auto& bundle : health->bundles)
        if (bundle.kind == "render") reply.bundles.emplace_back(std::move(bundle.name), std::move(bundle.version));
    return reply;
}

void register_aidi_commands(App& app, CommandSet& commands, AidiParts parts) {
    app.states().manage<AidiServer>(std::move(parts));
    declare(commands, {"aidi_set_server", Sync, Family::Export, Plain},
            make_handler(
                [](App& a, AidiServer& server, std::string url, std::optional<std::string> token) {
                    return save_aidi_server(a.environment(), server.store(), url, token);
                },
                app_handle(), state<AidiServer>("server"), arg<std::string>("url"),
                opt<std::string>("token")));
    declare(
        commands, {"aidi_get_server", Sync, Family::Export, Plain},
        make_handler([](App& a, AidiServer& server) { return aidi_get_server_body(a.environment(), server); },
                     app_handle(), state<AidiServer>("server")));
    declare(commands, {"aidi_check_server", Async, Family::Export, Blocking},
            make_handler(
                [](App& a, AidiServer& server) { return aidi_check_server_body(a.environment(), server); },
                app_handle(), state<AidiServer>("server")));
}

}  // namespace ortle::desktop
