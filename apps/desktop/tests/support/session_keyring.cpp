/*
 * Runs a desktop keyring on its own message bus in a child process, with its folders inside a
 * scratch folder. start() launches the bus through a shell script, waits for a file that holds the
 * bus address, and puts that address in this process's environment. lookup() and plant() pass the
 * same address to separate secret-tool runs. One instance is shared through a function-local
 * static, which also remembers that the keyring was stopped.
 */
#include "session_keyring.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "app/credentials.hpp"

namespace ortle::desktop::testing {

namespace {

// Used both to find the programs and as the children's PATH, so the caller's own PATH doesn't
// matter.
const std::string path_variable = "/usr/bin:/bin";

}  // namespace

bool Keyring::start() {
    const auto shell = find_program("sh", path_variable);
    if (!shell || !find_program("gnome-keyring-daemon", path_variable) || !find_program("secret-tool", path_variable) ||
        !find_program("dbus-run-session", path_variable))
        return false;
    const auto run = temp.path / "run";
    std::filesystem::create_directories(run);
    // The XDG rules want the runtime folder open to its owner alone.
    std::filesystem::permissions(run, std::filesystem::perms::owner_all);
    const auto address_file = temp.path / "address";
    ChildSpec spec;
    spec.program = *shell;
    // The address is written to a .part file and then renamed, so once the final name exists its
    // content is complete. dbus-run-session ends the bus when its command exits; the sleep keeps
    // it up for at most 300 seconds.
    spec.arguments = {"-c", "exec dbus-run-session -- sh -c 'echo \"\" | gnome-keyring-daemon --unlock "
                            "--components=secrets >/dev/null 2>&1; echo \"$DBUS_SESSION_BUS_ADDRESS\" > " +
                                address_file.string() + ".part; mv " + address_file.string() + ".part " +
                                address_file.string() + "; exec sleep 300'"};
    spec.environment = {"PATH=" + path_variable, "HOME=" + (temp.path / "home").string(),
                        "XDG_DATA_HOME=" + (temp.path / "data").string(), "XDG_RUNTIME_DIR=" + run.string()};
    auto started = start_child(spec);
    if (!started) return false;
    session = std::move(*started);
    // Waits up to 200 × 50 ms, about 10 seconds; if the file still isn't there, the address stays
    // empty and start() fails.
    for (int i = 0; i < 200 && !std::filesystem::exists(address_file); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::ifstream in(address_file);
    std::getline(in, address);
    if (address.empty()) return false;
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    // Must follow the change of the environment variable, so that the next connection is made with
    // the new address.
    disconnect_secret_service();
    running = true;
    return true;
}

Keyring::~Keyring() {
    disconnect_secret_service();
    session.reset();  // kills the bus's process group
}

std::optional<std::string> Keyring::lookup(const std::string& service, const std::string& account) const {
    auto out = run_and_read("/usr/bin/secret-tool", {"lookup", "service", service, "account", account},
                            {"DBUS_SESSION_BUS_ADDRESS=" + address}, 4096, std::chrono::seconds(20));
    if (!out) return std::nullopt;
    return *out;
}

// The three values travel as positional parameters ("sh" fills $0), so quotes or spaces in them
// aren't parsed as shell code, and printf adds no newline to the secret.
void Keyring::plant(const std::string& service, const std::string& account, const std::string& secret) const {
    // secret-tool reads the secret from standard input; a small shell pipes it in.
    auto out = run_and_read("/bin/sh",
                            {"-c", "printf %s \"$3\" | secret-tool store --label=planted service \"$1\" account \"$2\"",
                             "sh", service, account, secret},
                            {"DBUS_SESSION_BUS_ADDRESS=" + address, "PATH=" + path_variable}, 4096,
                            std::chrono::seconds(20));
    ASSERT_TRUE(out) << out.error();
}

namespace {

struct ProgramKeyring {
    std::unique_ptr<Keyring> keyring;
    bool stopped = false;
};

ProgramKeyring& program_keyring_slot() {
    static ProgramKeyring slot;
    return slot;
}

}  // namespace

// A failed start isn't tried again: the object stays in the slot with running false, which callers
// check.
Keyring& program_keyring() {
    auto& slot = program_keyring_slot();
    if (!slot.keyring) {
        slot.keyring = std::make_unique<Keyring>();
        if (!slot.stopped) slot.keyring->start();
    }
    return *slot.keyring;
}

// Replacing the object destroys the old one and with it the bus, so references from earlier
// program_keyring() calls no longer hold; fetch it again. If no keyring was made yet, the flag
// alone makes the first use return an unstarted one.
void stop_program_keyring() {
    auto& slot = program_keyring_slot();
    slot.stopped = true;
    if (slot.keyring && slot.keyring->running) slot.keyring = std::make_unique<Keyring>();
}

}  // namespace ortle::desktop::testing
