#pragma once
// The crash line: when a host thread faults (SIGSEGV, SIGBUS, SIGILL), one line on standard
// error names the module and the offset of the faulting instruction,
//   ortle-plughost: crash SIGSEGV in libplugin.so+0x1A2F0
// ("unknown module" and the absolute address when no module holds it), and the signal is then
// raised again with its default action, so the parent sees the process die of it. The handler
// runs on an alternate stack (each host thread gets one), allocates nothing, takes no lock and
// writes the line with one write(2) of at most 512 bytes. The modules come from a snapshot of
// /proc/self/maps that the main thread renews after each load, kept in fixed storage.
// Other signals (SIGFPE, SIGABRT …) get no line.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace ortle::plughost {

// Gives the calling thread an alternate signal stack for the rest of its life.
void install_crash_stack();

// Installs the handler for SIGSEGV, SIGBUS and SIGILL (SA_SIGINFO|SA_ONSTACK|SA_RESETHAND) and
// takes the first module snapshot.
void install_crash_handler();

// Reads /proc/self/maps again into the snapshot the handler looks in (main thread).
void renew_module_snapshot();

// One executable mapping of the snapshot: its addresses, the load base of its file and the
// file's name (the part after the last "/", each non-ASCII character as "?").
struct ModuleSpan {
    std::uintptr_t start = 0;
    std::uintptr_t end = 0;
    std::uintptr_t base = 0;
    std::string_view name;
};

// The executable mappings of a /proc/<pid>/maps text, at most `out.size()`; each mapping's base
// is the lowest address at which the same file is mapped. Names point into `names`, which must
// outlive the spans; a name that does not fit is cut.
std::size_t read_module_spans(std::string_view maps, std::span<ModuleSpan> out, std::span<char> names);

// The span holding `address`, or nullptr.
const ModuleSpan* find_module(std::span<const ModuleSpan> spans, std::uintptr_t address);

// Writes the crash line into `out` (each piece only as far as it fits) and returns its length:
// "ortle-plughost: crash " signal " in " (module name, or "unknown module") "+0x" offset in
// upper-case hexadecimal (the absolute address without a module) and a line break.
std::size_t format_crash_line(std::span<char> out, std::string_view signal_name, const ModuleSpan* module,
                              std::uintptr_t address);

}  // namespace ortle::plughost
