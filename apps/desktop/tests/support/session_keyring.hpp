#pragma once
// A private session bus with an unlocked gnome-keyring (empty password) for tests of what the
// program keeps in the Secret Service; entries are looked up and planted with secret-tool.
// libsecret keeps its connection to the bus it reached first, so start() and the destructor
// drop it (disconnect_secret_service) and the next call reaches this bus.
//
//   Keyring& keyring = program_keyring();
//   if (!keyring.running) GTEST_SKIP() << "no gnome-keyring, secret-tool or dbus-run-session here";
//   EXPECT_EQ(keyring.lookup("Tunvale Hub", origin), "r-login");

#include <memory>
#include <optional>
#include <string>

#include "app/process.hpp"
#include "temp_folder.hpp"

namespace ortle::desktop::testing {

struct Keyring {
    base::testing::TempFolder temp{"keyring"};
    std::unique_ptr<ChildProcess> session;
    std::string address;

    // Starts the bus and the keyring and points DBUS_SESSION_BUS_ADDRESS at it; false when a
    // program it needs is missing or the bus does not come up.
    bool start();
    ~Keyring();  // drops libsecret's connection and kills the bus's process group

    // secret-tool's answer for the entry, none when it has none.
    std::optional<std::string> lookup(const std::string& service, const std::string& account) const;
    // Stores an entry with secret-tool, as another program would.
    void plant(const std::string& service, const std::string& account, const std::string& secret) const;

    bool running = false;  // start() succeeded
};

// The one keyring of the test program, started on its first use and kept until the program
// ends or stop_program_keyring(): the process keeps its connection to the first session bus it
// reached, so suites share one bus rather than each starting its own.
Keyring& program_keyring();
// Ends the program's keyring and its bus (a test of a missing keyring calls it first); a later
// program_keyring() does not start another.
void stop_program_keyring();

}  // namespace ortle::desktop::testing
