#pragma once
// The AI DI server commands: aidi_set_server and aidi_get_server (the settings, inside the
// dispatcher's call) and aidi_check_server (the health check, on the blocking lane: with its
// re-sends it can hold a thread for minutes). The check never fails: every failure is a reply
// with "ok" false and the failure's sentence.

#include <memory>

#include "aidi/aidi_server.hpp"
#include "aidi/aidi_settings.hpp"
#include "answers/support_payloads.hpp"
#include "app/app.hpp"
#include "app/credentials.hpp"
#include "dispatch/commands.hpp"
#include "ortle/aidi/client.hpp"

namespace ortle::desktop {

// "No AI DI server is set up."
inline constexpr const char* kNoAidiServerText = "No AI DI server is set up.";

AidiServerInfo aidi_get_server_body(const Environment& environment, const AidiServer& server);
AidiCheckReply aidi_check_server_body(const Environment& environment, const AidiServer& server);

void register_aidi_commands(App& app, CommandSet& commands, AidiParts parts = {});

}  // namespace ortle::desktop
