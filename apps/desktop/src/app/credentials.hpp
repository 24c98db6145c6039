#pragma once
// The system's credential store: the Secret Service (GNOME Keyring, KWallet …) on the session
// bus, through libsecret. An entry is named by a service and an account ("service" and
// "account" attributes, as `secret-tool lookup service S account A` finds it) and holds one text
// secret. Secrets are never logged; the sentences are the store's own error texts.

#include <optional>
#include <string>

#include "ortle/base/result.hpp"

namespace ortle::desktop {

class CredentialStore {
public:
    virtual ~CredentialStore() = default;
    // The secret, none when there is no such entry; the sentence when the store cannot be asked.
    virtual base::Result<std::optional<std::string>> read(const std::string& service, const std::string& account) = 0;
    virtual base::Result<void> write(const std::string& service, const std::string& account,
                                     const std::string& secret) = 0;
    // Deleting an entry that does not exist succeeds.
    virtual base::Result<void> remove(const std::string& service, const std::string& account) = 0;
};

// The Secret Service of the session bus (blocking calls; any thread).
CredentialStore& secret_service_store();

// Drops the connection libsecret keeps, so that the next call connects again (to the bus that
// DBUS_SESSION_BUS_ADDRESS names then).
void disconnect_secret_service();

}  // namespace ortle::desktop
