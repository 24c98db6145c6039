/*
 * Keeps secrets in a map keyed by service and account. Each operation first looks at its failure
 * switch, so a call told to fail leaves the entries untouched.
 */
#include "memory_credentials.hpp"

namespace ortle::desktop::testing {

base::Result<std::optional<std::string>> MemoryCredentials::read(const std::string& service,
                                                                 const std::string& account) {
    if (fail_reads) return base::fail(*fail_reads);
    // A missing entry is a successful read holding nullopt, which callers can tell from a failed
    // one.
    return entry(service, account);
}

base::Result<void> MemoryCredentials::write(const std::string& service, const std::string& account,
                                            const std::string& secret) {
    if (fail_writes) return base::fail(*fail_writes);
    // Replaces an earlier secret under the same key.
    entries_[{service, account}] = secret;
    return {};
}

base::Result<void> MemoryCredentials::remove(const std::string& service, const std::string& account) {
    if (fail_writes) return base::fail(*fail_writes);
    // Removing an entry that does not exist also succeeds.
    entries_.erase({service, account});
    return {};
}

std::optional<std::string> MemoryCredentials::entry(const std::string& service, const std::string& account) const {
    const auto found = entries_.find({service, account});
    if (found == entries_.end()) return std::nullopt;
    return found->second;
}

}  // namespace ortle::desktop::testing
