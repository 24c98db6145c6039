#pragma once
// The assistant's local model server: started on demand on a free loopback port, kept while it
// is asked, ended by its idle watchdog, by an installation or removal of the model, and at exit.
// The `Ask` state is four shared parts; copies share them, so a task or thread that holds a copy
// sees the same server and flags.
//
//   Ask ask;                                     // or the managed one
//   auto answer = ask_chat_body(ask, env, model_folder, messages);

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "answers/support_payloads.hpp"
#include "app/environment.hpp"
#include "app/process.hpp"
#include "ortle/base/clock.hpp"
#include "ortle/base/result.hpp"

namespace ortle::desktop {

inline constexpr std::string_view kAskServerProgram = "llama-server";
inline constexpr std::string_view kAskModelFile = "model.gguf";
inline constexpr std::string_view kAskDirVariable = "TUNVALE_ASK_DIR";

inline constexpr std::string_view kAskBusyText = "Ask's model is being installed or removed: ask again when that's done.";
inline constexpr std::string_view kAskNotInstalledText = "Ask's model isn't installed.";
inline constexpr std::string_view kAskStartTimeText = "Ask's model didn't start in time.";
inline constexpr std::string_view kAskClosedText = "Ask was closed.";
inline constexpr std::string_view kAskAlreadyInstallingText = "Ask's model is already being installed.";
inline constexpr std::string_view kAskNoFolderText = "No folder for Ask's model.";

// Time rules of the server, in seconds and milliseconds.
inline constexpr std::int64_t kAskStartLimitSeconds = 90;
inline constexpr std::int64_t kAskPollMs = 150;
inline constexpr std::int64_t kAskWatchdogPeriodSeconds = 60;
inline constexpr std::int64_t kAskIdleSeconds = 600;

// A running server: the child, when it was last used (on the server slot's clock), its port.
struct AskServer {
    std::unique_ptr<ChildProcess> child;
    std::int64_t last_used_ns = 0;
    std::uint16_t port = 0;
};

// The lock and the slot of the running server, with the clock its times are read on.
struct AskServerSlot {
    explicit AskServerSlot(base::Clock& c) : clock(&c) {}
    std::mutex lock;
    std::optional<AskServer> server;
    base::Clock* clock;
};

struct Ask {
    explicit Ask(base::Clock& clock = base::real_clock())
        : server(std::make_shared<AskServerSlot>(clock)),
          busy(std::make_shared<std::atomic<bool>>(false)),
          cancel(std::make_shared<std::atomic<bool>>(false)),
          stopping(std::make_shared<std::atomic<bool>>(false)) {}
    std::shared_ptr<AskServerSlot> server;
    std::shared_ptr<std::atomic<bool>> busy;      // an installation or a removal runs
    std::shared_ptr<std::atomic<bool>> cancel;    // raised by ask_cancel; stops a download
    std::shared_ptr<std::atomic<bool>> stopping;  // stop_ask_server runs: a start gives up
};

struct AskPaths {
    std::filesystem::path program;
    std::filesystem::path model;
};

// "Ask" in the application data folder; none when that folder is not known.
std::optional<std::filesystem::path> ask_model_dir(const Environment& env);

// The server program and model: in TUNVALE_ASK_DIR when the variable is present (an empty value
// is the current folder), else in the model folder; both must be regular files, not links.
std::optional<AskPaths> ask_paths(const Environment& env, const std::optional<std::filesystem::path>& model_folder);

// A port the system chose for 127.0.0.1:0, its listener closed again; the system's error text.
base::Result<std::uint16_t> free_local_port();

// The server's thread count for `processors` logical processors (none: not known).
unsigned ask_thread_count(std::optional<unsigned> processors);

// The argument vector after the program's path.
std::vector<std::string> ask_server_arguments(const std::filesystem::path& model, std::uint16_t port, unsigned threads);

// How a child's waitpid status reads in a sentence: "exit status: N" or "signal: 11 (SIGSEGV)".
std::string child_status_text(int status);

// Makes sure a server runs and gives its port (the `server` lock held for the whole wait).
base::Result<std::uint16_t> start_ask_server(const Ask& ask, const Environment& env,
                                             const std::optional<std::filesystem::path>& model_folder);

// The JSON body of a chat request, in the value form.
std::string ask_chat_request_body(const std::vector<AskMessage>& messages);

// The answer in a chat reply's body: "Failed to read JSON: …" when it isn't JSON; the text at
// choices[0].message.content, else the empty text.
base::Result<std::string> read_ask_reply(std::string_view body);

// The whole of ask_chat: the server started or reused, the request sent, the answer read.
base::Result<std::string> ask_chat_body(const Ask& ask, const Environment& env,
                                        const std::optional<std::filesystem::path>& model_folder,
                                        const std::vector<AskMessage>& messages);

// One look of the watchdog: false when its thread should end (no server, or it was ended idle).
bool ask_watchdog_tick(AskServerSlot& slot);
// The watchdog thread's body: a sleep of 60 s before each look.
void ask_idle_watchdog(std::shared_ptr<AskServerSlot> slot);

// Ends the running server, if any, and waits for it; a start in progress gives up.
void stop_ask_server(const Ask& ask);

// ask_remove's body: the server stopped and the model folder deleted (never TUNVALE_ASK_DIR).
base::Result<void> remove_ask_model(const Ask& ask, const std::optional<std::filesystem::path>& model_folder);

// Raises `busy`; false (and nothing changed) when it was raised already. The guard lowers it.
class AskBusyGuard {
public:
    explicit AskBusyGuard(const Ask& ask) : ask_(ask), taken_(!ask.busy->exchange(true)) {}
    ~AskBusyGuard() {
        if (taken_) ask_.busy->store(false);
    }
    AskBusyGuard(const AskBusyGuard&) = delete;
    AskBusyGuard& operator=(const AskBusyGuard&) = delete;
    bool taken() const { return taken_; }

private:
    const Ask& ask_;
    bool taken_;
};

}  // namespace ortle::desktop
