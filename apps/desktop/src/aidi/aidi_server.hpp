#pragma once
// The managed state the AI DI commands and the track render share: what they were built with
// (the credential store, the busy pauses, TLS trust), nothing of the settings.

#include <utility>

#include "app/credentials.hpp"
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

}  // namespace ortle::desktop
