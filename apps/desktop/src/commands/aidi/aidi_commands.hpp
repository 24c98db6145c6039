#pragma once
// The AI DI server commands: aidi_set_server and aidi_get_server (the settings, inside the
// dispatcher's call) and aidi_check_server (the health check, on the blocking lane: with its
// re-sends it can hold a thread for minutes). The check never fails: every failure is a reply
// with "ok" false and the failure's sentence.

#include <memory>

#include "aidi/aidi_settings.hpp"
#include "answers/support_payloads.hpp"
#include "app/app.hpp"
#include "app/credentials.hpp"
#include "dispatch/commands.hpp"
#include "ortle/aidi/client.hpp"

namespace ortle::desktop {

// What the AI DI commands are built with; tests give their own.
struct AidiParts {
    CredentialStore* store = nullptr;  // none: the system's credential store
    aidi::Sleeper sleep;               // the busy pauses; empty: the worker sleeps
    net::TlsSetup tls;                 // whom TLS trusts (tests only)
};

// The managed state of the AI DI commands: only what they were built with, nothing of the settings.
class AidiServer {
public:
    explicit AidiServer(AidiParts parts) : parts_(std::move(parts)) {}
    CredentialStore& store() const { return parts_.store != nullptr ? *parts_.store : secret_service_store(); }
    const AidiParts& parts() const { return parts_; }

private:
    AidiParts parts_;
};

// "No AI DI server is set up."
inline constexpr const char* kNoAidiServerText = "No AI DI server is set up.";

AidiServerInfo aidi_get_server_body(const Environment& environment, const AidiServer& server);
AidiCheckReply aidi_check_server_body(const Environment& environment, const AidiServer& server);

void register_aidi_commands(App& app, CommandSet& commands, AidiParts parts = {});

}  // namespace ortle::desktop
