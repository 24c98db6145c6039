#pragma once
// The managed state through which a command asks for the program's normal exit (the exit
// clean-up runs as on any other exit). The shell hands it the way to end its event loop, which
// it does after the asking command has answered; where there is no loop (the tests, the command
// driver) the request is only remembered.

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>

namespace ortle::desktop {

class ExitRequest {
public:
    // How the event loop is ended with an exit code; set once by the shell.
    void set_exit(std::function<void(int)> exit) {
        std::lock_guard lock(mutex_);
        exit_ = std::move(exit);
    }
    // Asks for the exit with `code`.
    void request(int code) {
        code_.store(code, std::memory_order_release);
        std::function<void(int)> exit;
        {
            std::lock_guard lock(mutex_);
            exit = exit_;
        }
        if (exit) exit(code);
    }
    // The code asked for so far, or none.
    std::optional<int> requested() const {
        const int code = code_.load(std::memory_order_acquire);
        return code < 0 ? std::nullopt : std::optional<int>(code);
    }

private:
    std::mutex mutex_;
    std::function<void(int)> exit_;
    std::atomic<int> code_{-1};
};

}  // namespace ortle::desktop
