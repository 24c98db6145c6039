/*
 * Keeps refresh tokens in the system's credential store under the current service name and carries
 * over entries found under the former one. Loading can therefore write as well as read, while a
 * failed save is reported once and not passed to the caller.
 */
#include "hub/credential_session_store.hpp"

#include <cstdio>

namespace ortle::desktop {

CredentialSessionStore::CredentialSessionStore(CredentialStore& store, Warn warn)
    : store_(store), warn_(std::move(warn)) {}

std::optional<std::string> CredentialSessionStore::load(const std::string& key) {
    const std::string service(hub_credential_service);
    const std::string legacy(legacy_hub_credential_service);
    auto kept = store_.read(service, key);
    // A failed read and a missing entry are treated alike: both go on to the former name.
    if (kept && *kept) return **kept;
    auto old = store_.read(legacy, key);
    if (!old || !*old) return std::nullopt;
    // Moved under the current name; the old entry goes only once the copy is kept.
    if (store_.write(service, key, **old)) (void)store_.remove(legacy, key);
    return **old;
}

void CredentialSessionStore::save(const std::string& key, const std::string& refresh_token) {
    auto kept = store_.write(std::string(hub_credential_service), key, refresh_token);
    if (kept) return;
    // exchange gives the previous value, so when several threads fail at once only the first goes
    // on to warn.
    if (warned_.exchange(true)) return;
    const std::string line = keyring_warning(kept.error());
    if (warn_) warn_(line);
    else std::fprintf(stderr, "%s\n", line.c_str());
}

// Both names are cleared, since an entry left under the former one would be picked up again by the
// next load.
void CredentialSessionStore::clear(const std::string& key) {
    (void)store_.remove(std::string(hub_credential_service), key);
    (void)store_.remove(std::string(legacy_hub_credential_service), key);
}

std::string keyring_warning(std::string_view error_text) {
    return "tunvale: the Hub sign-in can't be kept for next time (no keyring: " + std::string(error_text) + ")";
}

}  // namespace ortle::desktop
