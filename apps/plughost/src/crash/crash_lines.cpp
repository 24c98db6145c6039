/*
 * Turns the address of a faulting instruction into a module name and offset, with the costly part
 * done ahead of time. Outside the handler, read_module_spans parses the maps text, where it may
 * allocate. In the handler, find_module and format_crash_line work only on fixed storage and a
 * local array. The two sides share a pair of snapshots and the atomic index of the current one: a
 * renewal fills the other snapshot and then publishes its index. An alternate stack belongs to one
 * thread, so each thread has to call install_crash_stack for itself.
 */
#include "crash/crash_lines.hpp"

#include <signal.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <charconv>
#include <fstream>
#include <iterator>
#include <string>
#include <unordered_map>

namespace ortle::plughost {

namespace {

constexpr std::size_t crash_stack_bytes = 64 * 1024;
// Executable mappings past this number are left out, and an address in one of them is reported as
// an unknown module.
constexpr std::size_t most_spans = 4096;
constexpr std::size_t name_bytes = 128 * 1024;
constexpr std::size_t most_name = 255;

// Two snapshots, so that the main thread fills one while the handler may read the other.
struct Snapshot {
    std::array<ModuleSpan, most_spans> spans;
    std::size_t count = 0;
    // The name views in spans point into this array, so the two are always refilled together.
    std::array<char, name_bytes> names;
};
Snapshot snapshots[2];
// -1 until the first snapshot is published. The handler then names no module.
std::atomic<int> current_snapshot{-1};

// The alternate stack of one thread, given back when the thread ends (unless a sanitizer's own
// clean-up took it first).
struct CrashStack {
    void* memory = nullptr;
    ~CrashStack() {
        if (memory == nullptr) return;
        stack_t now{};
        // Goes on only if the thread's current alternate stack is still this one.
        if (::sigaltstack(nullptr, &now) != 0 || now.ss_sp != memory) return;
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        // The stack is switched off before it is unmapped, otherwise a signal in between would run
        // on memory that is gone.
        if (::sigaltstack(&off, nullptr) == 0) ::munmap(memory, crash_stack_bytes);
    }
};
thread_local CrashStack crash_stack;

std::string_view signal_name(int signal) {
    switch (signal) {
        case SIGSEGV: return "SIGSEGV";
        case SIGBUS: return "SIGBUS";
        case SIGILL: return "SIGILL";
        default: return "signal";
    }
}

std::uintptr_t instruction_address(const siginfo_t* info, const void* context) {
    // The saved program counter is preferred, because for a bad memory access si_addr holds the
    // address accessed and not that of the instruction.
    const auto* uc = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
    if (uc != nullptr) return static_cast<std::uintptr_t>(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
    if (uc != nullptr) return static_cast<std::uintptr_t>(uc->uc_mcontext.pc);
#endif
    (void)uc;
    return reinterpret_cast<std::uintptr_t>(info != nullptr ? info->si_addr : nullptr);
}

void crash_handler(int signal, siginfo_t* info, void* context) {
    const std::uintptr_t address = instruction_address(info, context);
    // Pairs with the release store in renew_module_snapshot: whoever sees the index also sees the
    // finished snapshot.
    const int index = current_snapshot.load(std::memory_order_acquire);
    const ModuleSpan* module = nullptr;
    if (index >= 0) {
        const Snapshot& snapshot = snapshots[index];
        module = find_module(std::span<const ModuleSpan>(snapshot.spans.data(), snapshot.count), address);
    }
    char line[512];
    const std::size_t length = format_crash_line(line, signal_name(signal), module, address);
    [[maybe_unused]] const auto written = ::write(2, line, length);
    // The handler was reset on entry: the signal now takes its default course.
    ::raise(signal);
}

// A piece of a maps line up to the next space, skipping the spaces before it.
std::string_view field(std::string_view& line) {
    const auto start = line.find_first_not_of(' ');
    if (start == std::string_view::npos) {
        line = {};
        return {};
    }
    // From "7f00-7f10 r-xp" this returns "7f00-7f10" and leaves " r-xp" for the next call.
    line.remove_prefix(start);
    const auto end = line.find(' ');
    const std::string_view piece = line.substr(0, end);
    line.remove_prefix(end == std::string_view::npos ? line.size() : end);
    return piece;
}

bool parse_hex(std::string_view text, std::uintptr_t& out) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out, 16);
    // The whole text must be digits: "7f00z" is refused, and so is an empty text.
    return error == std::errc() && end == text.data() + text.size();
}

// Appends to a fixed buffer and silently drops what does not fit, so the handler can build its
// line without allocating.
class LineWriter {
public:
    explicit LineWriter(std::span<char> out) : out_(out) {}
    void text(std::string_view piece) {
        for (const char c : piece) {
            if (length_ == out_.size()) return;
            out_[length_++] = c;
        }
    }
    void hex(std::uintptr_t value) {
        char digits[2 * sizeof value];
        std::size_t n = 0;
        // Digits come out lowest first and are then written backwards: 0x1A2 is gathered as 2, A,
        // 1. The do loop makes 0 print as one "0".
        do {
            digits[n++] = "0123456789ABCDEF"[value & 15];
            value >>= 4;
        } while (value != 0);
        while (n > 0) text(std::string_view(&digits[--n], 1));
    }
    std::size_t length() const { return length_; }

private:
    std::span<char> out_;
    std::size_t length_ = 0;
};

}  // namespace

void install_crash_stack() {
    // A second call on the same thread changes nothing.
    if (crash_stack.memory != nullptr) return;
    void* memory = ::mmap(nullptr, crash_stack_bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) return;
    stack_t stack{};
    stack.ss_sp = memory;
    stack.ss_size = crash_stack_bytes;
    if (::sigaltstack(&stack, nullptr) != 0) {
        ::munmap(memory, crash_stack_bytes);
        return;
    }
    crash_stack.memory = memory;
}

void install_crash_handler() {
    install_crash_stack();
    // Taken before the handler is registered, so that the first crash already finds a module list.
    renew_module_snapshot();
    struct sigaction action {};
    action.sa_sigaction = crash_handler;
    // The alternate stack lets even a stack overflow be reported. The reset on entry makes the
    // signal raised at the end of the handler fatal instead of calling it again.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGSEGV, SIGBUS, SIGILL}) ::sigaction(signal, &action, nullptr);
}

void renew_module_snapshot() {
    std::ifstream file("/proc/self/maps");
    const std::string maps((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // Picks the snapshot not in use: -1 gives 0, 0 gives 1, and 1 gives 0. Two renewals must not
    // run at once, as both would pick the same one.
    const int next = current_snapshot.load(std::memory_order_relaxed) == 0 ? 1 : 0;
    Snapshot& snapshot = snapshots[next];
    snapshot.count = read_module_spans(maps, snapshot.spans, snapshot.names);
    current_snapshot.store(next, std::memory_order_release);
}

std::size_t read_module_spans(std::string_view maps, std::span<ModuleSpan> out, std::span<char> names) {
    // The keys are views into the maps text, which outlives this map.
    std::unordered_map<std::string_view, std::uintptr_t> lowest;  // each file's first (lowest) mapping
    std::size_t count = 0;
    std::size_t used = 0;
    while (!maps.empty()) {
        const auto end = maps.find('\n');
        std::string_view line = maps.substr(0, end);
        maps.remove_prefix(end == std::string_view::npos ? maps.size() : end + 1);

        const std::string_view range = field(line);
        const std::string_view perms = field(line);
        field(line);  // offset
        field(line);  // device
        field(line);  // inode
        const auto path_at = line.find_first_not_of(' ');
        // Drops anonymous memory and entries such as [heap] or [stack], which have no file path.
        if (path_at == std::string_view::npos || line[path_at] != '/') continue;
        // Takes the rest of the line, so a path containing spaces stays whole.
        const std::string_view path = line.substr(path_at);
        const auto dash = range.find('-');
        std::uintptr_t start = 0;
        std::uintptr_t stop = 0;
        if (dash == std::string_view::npos || !parse_hex(range.substr(0, dash), start) ||
            !parse_hex(range.substr(dash + 1), stop)) {
            continue;
        }
        // Recorded before the executable test, because a file's lowest mapping is often read-only.
        // If a file is mapped at 7f00000 for reading and at 7f01000 for execution, the base is
        // 7f00000, and a fault at 7f012F0 is reported as +0x12F0. This relies on the lines being
        // in ascending address order.
        const std::uintptr_t base = lowest.try_emplace(path, start).first->second;
        if (perms.size() < 3 || perms[2] != 'x' || count == out.size()) continue;

        const std::string_view file_name = path.substr(path.rfind('/') + 1);
        const std::size_t name_at = used;
        for (const char c : file_name) {
            const auto byte = static_cast<unsigned char>(c);
            // In UTF-8 only the lead byte of a character gets past this test, so the bytes C3 A9
            // of one accented letter give a single "?".
            if (byte >= 0x80 && (byte & 0xC0) == 0x80) continue;  // the rest of a character already written
            if (used == names.size() || used - name_at == most_name) break;
            names[used++] = byte >= 0x80 ? '?' : c;
        }
        out[count++] = ModuleSpan{start, stop, base, std::string_view(names.data() + name_at, used - name_at)};
    }
    return count;
}

const ModuleSpan* find_module(std::span<const ModuleSpan> spans, std::uintptr_t address) {
    for (const ModuleSpan& span : spans) {
        // The end is exclusive, as in the maps text, so an address on the border belongs to the
        // mapping that starts there.
        if (address >= span.start && address < span.end) return &span;
    }
    return nullptr;
}

std::size_t format_crash_line(std::span<char> out, std::string_view signal_name, const ModuleSpan* module,
                              std::uintptr_t address) {
    LineWriter line(out);
    line.text("ortle-plughost: crash ");
    line.text(signal_name);
    line.text(" in ");
    line.text(module != nullptr ? module->name : "unknown module");
    line.text("+0x");
    line.hex(module != nullptr ? address - module->base : address);
    line.text("\n");
    return line.length();
}

}  // namespace ortle::plughost
