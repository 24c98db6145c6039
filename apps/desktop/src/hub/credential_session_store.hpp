#pragma once
// The Hub client's session store over the system's credential store: the refresh token of each
// Hub origin under the service "Tunvale Hub" and the origin as the account. Entries an earlier
// version kept under "Ortle Hub" are moved on first read. A token that cannot be kept leaves
// the sign-in in memory for this run, with one warning line (never the token) per store.

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/credentials.hpp"
#include "ortle/hub/client.hpp"

namespace ortle::desktop {

inline constexpr std::string_view hub_credential_service = "Tunvale Hub";
inline constexpr std::string_view legacy_hub_credential_service = "Ortle Hub";

class CredentialSessionStore final : public hub::SessionStore {
public:
    // Receives the warning line (without its line break); standard error when empty.
    using Warn = std::function<void(const std::string& line)>;
    explicit CredentialSessionStore(CredentialStore& store, Warn warn = {});

    std::optional<std::string> load(const std::string& key) override;
    void save(const std::string& key, const std::string& refresh_token) override;
    void clear(const std::string& key) override;

private:
    CredentialStore& store_;
    Warn warn_;
    std::atomic<bool> warned_{false};
};

// "tunvale: the Hub sign-in can't be kept for next time (no keyring: {})"
std::string keyring_warning(std::string_view error_text);

}  // namespace ortle::desktop
