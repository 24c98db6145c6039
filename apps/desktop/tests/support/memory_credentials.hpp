#pragma once
// A credential store in memory for tests, which can be told to fail its reads or writes with a
// sentence of its own.
//
//   MemoryCredentials store;
//   store.fail_writes = "Cannot autolaunch D-Bus without X11 $DISPLAY";
//   EXPECT_EQ(store.entry("Tunvale AI DI", "server"), std::nullopt);

#include <map>
#include <optional>
#include <string>
#include <utility>

#include "app/credentials.hpp"

namespace ortle::desktop::testing {

class MemoryCredentials final : public CredentialStore {
public:
    base::Result<std::optional<std::string>> read(const std::string& service, const std::string& account) override;
    base::Result<void> write(const std::string& service, const std::string& account, const std::string& secret) override;
    base::Result<void> remove(const std::string& service, const std::string& account) override;

    // The entry as stored, none when there is none.
    std::optional<std::string> entry(const std::string& service, const std::string& account) const;

    std::optional<std::string> fail_reads;   // set: every read fails with this sentence
    std::optional<std::string> fail_writes;  // set: every write and removal fails with it

private:
    std::map<std::pair<std::string, std::string>, std::string> entries_;
};

}  // namespace ortle::desktop::testing
