// The fatal signals' crash report. Everything the handler needs is made at install (the report
// buffer, the alternate stack, the pipe the backtrace is formatted through, the loaded
// backtrace code); the handler itself only uses atomics, fixed buffers and async-signal-safe
// calls (clock_gettime, mkdir, open, read, write, close), then lets the default action end
// the process.

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "ortle/base/fatal.hpp"
#include "app/crash.hpp"

namespace ortle::desktop {

namespace {

constexpr std::size_t kReportBytes = 64 * 1024;
constexpr std::size_t kFolderBytes = 4096;
constexpr int kFrames = 64;

char report[kReportBytes];
char folder[kFolderBytes];
char file_name[kFolderBytes + 64];
std::atomic_flag in_report = ATOMIC_FLAG_INIT;  // one report at a time; a second failing thread skips
std::atomic<bool> folder_set{false};
int pipe_read = -1;
int pipe_write = -1;

struct Out {
    char* data;
    std::size_t length;
    std::size_t capacity;
    void put(std::string_view text) {
        const std::size_t n = std::min(text.size(), capacity - length);
        std::memcpy(data + length, text.data(), n);
        length += n;
    }
    void number(std::uint64_t value, int width = 0, unsigned base = 10) {
        char digits[24];
        int n = 0;
        do {
            const unsigned d = static_cast<unsigned>(value % base);
            digits[n++] = static_cast<char>(d < 10 ? '0' + d : 'a' + d - 10);
            value /= base;
        } while (value != 0 && n < 24);
        while (n < width && n < 24) digits[n++] = '0';
        while (n > 0) put(std::string_view(&digits[--n], 1));
    }
};

// The civil date of a day count since 1970 (Howard Hinnant's days_from_civil, inverted).
void put_utc(Out& out, std::int64_t seconds) {
    if (seconds < 0) seconds = 0;
    const std::int64_t days = seconds / 86400;
    const std::int64_t rest = seconds % 86400;
    const std::int64_t z = days + 719468;
    const std::int64_t era = z / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
    const std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t y = yoe + era * 400 + (m <= 2 ? 1 : 0);
    out.number(static_cast<std::uint64_t>(y), 4);
    out.put("-");
    out.number(static_cast<std::uint64_t>(m), 2);
    out.put("-");
    out.number(static_cast<std::uint64_t>(d), 2);
    out.put("T");
    out.number(static_cast<std::uint64_t>(rest / 3600), 2);
    out.put(":");
    out.number(static_cast<std::uint64_t>(rest / 60 % 60), 2);
    out.put(":");
    out.number(static_cast<std::uint64_t>(rest % 60), 2);
    out.put("Z");
}

std::string_view signal_text(int sig) {
    switch (sig) {
        case SIGSEGV: return "SIGSEGV (invalid memory access)";
        case SIGBUS: return "SIGBUS (bus error)";
        case SIGILL: return "SIGILL (illegal instruction)";
        case SIGFPE: return "SIGFPE (arithmetic error)";
        case SIGABRT: return "SIGABRT (the program aborted)";
        default: return "fatal signal";
    }
}

void write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

// Opens a new report file: "crash-{ms}.txt", or with "-1", "-2" … when the name is taken.
int open_report(std::uint64_t ms) {
    if (::mkdir(folder, 0755) != 0 && errno != EEXIST) return -1;
    for (std::uint64_t n = 0; n < 1000; ++n) {
        Out name{file_name, 0, sizeof file_name - 1};
        name.put(std::string_view(folder, std::strlen(folder)));
        name.put("/crash-");
        name.number(ms);
        if (n > 0) {
            name.put("-");
            name.number(n);
        }
        name.put(".txt");
        file_name[name.length] = '\0';
        const int fd = ::open(file_name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

void build_and_write(int sig, const siginfo_t* info) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    Out out{report, 0, kReportBytes};
    out.put("Tunvale crash report\r\nTime: ");
    put_utc(out, now.tv_sec);
    out.put("\r\nVersion: 0.1.0\r\nSystem: linux x86_64\r\nThread: ");
    const char* name = base::this_thread_name();
    out.put(name != nullptr ? std::string_view(name, std::strlen(name)) : std::string_view("unnamed"));
    out.put("\r\nWhat happened: ");
    out.put(signal_text(sig));
    out.put("\r\nWhere: address 0x");
    out.number(reinterpret_cast<std::uintptr_t>(info != nullptr ? info->si_addr : nullptr), 0, 16);
    out.put("\r\n");
    detail::append_context_lines(out.data, out.length, out.capacity);
    out.put("\r\nBacktrace:\r\n");
    if (pipe_read >= 0) {
        void* frames[kFrames];
        const int count = ::backtrace(frames, kFrames);
        ::backtrace_symbols_fd(frames, count, pipe_write);
        char chunk[512];
        for (;;) {
            const ssize_t n = ::read(pipe_read, chunk, sizeof chunk);
            if (n <= 0) break;
            for (ssize_t i = 0; i < n; ++i) out.put(chunk[i] == '\n' ? std::string_view("\r\n") : std::string_view(&chunk[i], 1));
        }
    }
    if (!folder_set.load(std::memory_order_acquire)) return;
    const std::uint64_t ms = static_cast<std::uint64_t>(now.tv_sec) * 1000 + static_cast<std::uint64_t>(now.tv_nsec) / 1000000;
    const int fd = open_report(now.tv_sec < 0 ? 0 : ms);
    if (fd < 0) return;
    write_all(fd, report, out.length);
    ::close(fd);
}

extern "C" void on_fatal_signal(int sig, siginfo_t* info, void*) {
    const int saved = errno;
    if (!in_report.test_and_set(std::memory_order_acquire)) build_and_write(sig, info);
    errno = saved;
    // The handler was installed to run once (SA_RESETHAND): the default action ends the process
    // as soon as the handler returns, with the signal that brought it here.
    ::raise(sig);
}

}  // namespace

void set_signal_report_folder(const std::filesystem::path& reports) {
    const std::string& text = reports.native();
    if (text.size() >= kFolderBytes) return;
    folder_set.store(false, std::memory_order_release);
    std::memcpy(folder, text.c_str(), text.size() + 1);
    folder_set.store(true, std::memory_order_release);
}

void clear_signal_report_folder() { folder_set.store(false, std::memory_order_release); }

void install_crash_signal_handlers() {
    // Once per process. The add-ins' script engine puts its own SIGSEGV and SIGBUS handlers in
    // front of these when it starts (the WebAssembly memory accesses it bounds-checks by fault)
    // and passes on every fault that is not its own; installing these again would take the
    // engine's faults for crashes.
    static std::atomic<bool> installed{false};
    if (installed.exchange(true)) return;
    // backtrace loads its unwinder on first use, which allocates: done here, not in the handler.
    void* frames[2];
    (void)::backtrace(frames, 2);
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) == 0) {
        pipe_read = ends[0];
        pipe_write = ends[1];
    }
    static char alternate[64 * 1024];
    stack_t stack{};
    stack.ss_sp = alternate;
    stack.ss_size = sizeof alternate;
    (void)::sigaltstack(&stack, nullptr);
    struct sigaction action {};
    action.sa_sigaction = on_fatal_signal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (int sig : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT}) (void)::sigaction(sig, &action, nullptr);
}

}  // namespace ortle::desktop
