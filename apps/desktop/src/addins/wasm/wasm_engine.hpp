#pragma once
// The WebAssembly sandbox add-ins run in. A module is compiled once (checked, capped and
// metered) and instantiated with no host functions at all: whatever it does, it can only reach
// its own memory, and it stops when its fuel runs out, when it asks for more memory than the cap,
// when its call stack is exhausted or when the run is cancelled. Nothing outside this folder
// knows which engine runs underneath (JavaScriptCore's WebAssembly, compiled to machine code).

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <stop_token>
#include <string_view>
#include <vector>

#include "ortle/base/result.hpp"

namespace ortle::desktop::wasm {

// What one engine grants every module it compiles.
struct WasmLimits {
    // The fuel an instance starts with (its start function runs on it) and that each call is
    // given unless the caller sets another amount. One unit per instruction executed, the
    // metering's own included (a path is charged in full on entering it).
    std::uint64_t fuel = 500'000'000;
    std::uint32_t memory_pages = 1024;     // 64 KiB pages: 64 MiB
    std::uint32_t table_elements = 10'000;  // the most elements a table may hold, ever
    std::uint32_t locals_per_function = 50'000;
    // Off only to measure what metering costs: such a module runs without a fuel limit.
    bool metering = true;
};

enum class ValueType : std::uint8_t { I32, I64, F32, F64, Other };

// One argument or result: the bits of a number of the given type.
struct Value {
    ValueType type = ValueType::I32;
    std::uint64_t bits = 0;

    static Value i32(std::uint32_t v) { return {ValueType::I32, v}; }
    static Value i64(std::uint64_t v) { return {ValueType::I64, v}; }
    friend bool operator==(const Value&, const Value&) = default;
};

struct FunctionType {
    std::vector<ValueType> params;
    std::vector<ValueType> results;
    friend bool operator==(const FunctionType&, const FunctionType&) = default;
};

enum class ExportKind : std::uint8_t { Function, Table, Memory, Global, Other };

struct Import {
    std::string module;
    std::string name;
};

// A compiled module: read, validated, capped and metered. Immutable; one may be instantiated
// any number of times by the engine that compiled it.
class Module {
public:
    virtual ~Module() = default;
    // The module's imports in the module's own order.
    virtual std::vector<Import> imports() const = 0;
    // The kind of the export of that name, or none.
    virtual std::optional<ExportKind> export_kind(std::string_view name) const = 0;
};

// A running instance. Not thread-safe: one thread at a time.
class Instance {
public:
    virtual ~Instance() = default;
    // The type of the exported function of that name, or none (no such export, or not a function).
    virtual std::optional<FunctionType> function_type(std::string_view name) const = 0;
    // Calls the exported function with these arguments (their types must match its parameters);
    // its results, or why it failed: a trap (kOutOfFuel when the fuel ran out, kCancelled once
    // the instance's stop was requested), a missing export or mismatched arguments.
    virtual base::Result<std::vector<Value>> call(std::string_view name, std::span<const Value> args) = 0;
    // The size in bytes of the exported memory of that name as it stands now, or none.
    virtual std::optional<std::uint64_t> memory_size(std::string_view name) = 0;
    // Copies the bytes into the exported memory at `at`; false when there is no such memory or
    // they do not all fit inside it (then nothing is written).
    virtual bool write_memory(std::string_view name, std::uint64_t at, std::span<const std::uint8_t> bytes) = 0;
    // A copy of `length` bytes of the exported memory from `at`, or none when there is no such
    // memory or they are not all inside it.
    virtual std::optional<std::string> read_memory(std::string_view name, std::uint64_t at, std::uint64_t length) = 0;
    virtual void set_fuel(std::uint64_t fuel) = 0;
    // What is left of the fuel; 0 once it has run out.
    virtual std::uint64_t fuel_left() const = 0;
};

// The engine, with fuel metering on (off only where WasmLimits says so, to measure it).
class Engine {
public:
    virtual ~Engine() = default;
    virtual const WasmLimits& limits() const = 0;
    // Reads and validates the bytes; the refusal describes what is wrong with them (or which cap
    // the module passes: more than one memory or table, a table or function over its limit).
    virtual base::Result<std::shared_ptr<const Module>> compile(std::span<const std::uint8_t> bytes) = 0;
    // A new instance with no imports, its start function run on the engine's fuel; refused when
    // the module imports anything, asks for more memory than the cap from the start, or traps.
    // Once `stop` is requested, the instance's calls (the start function's too) end within a
    // slice of fuel with kCancelled. Each instance has an engine context of its own, created on
    // the thread that calls this and dropped with the instance; it is used from one thread.
    virtual base::Result<std::unique_ptr<Instance>> instantiate(const Module& module, std::stop_token stop) = 0;
    base::Result<std::unique_ptr<Instance>> instantiate(const Module& module) { return instantiate(module, {}); }
};

// The engine: modules checked and rewritten with wabt, run by JavaScriptCore.
std::shared_ptr<Engine> make_engine(const WasmLimits& limits = {});

// The text of a trap when the fuel ran out.
inline constexpr std::string_view kOutOfFuel = "out of fuel";
// The text of a call ended because the run was cancelled.
inline constexpr std::string_view kCancelled = "cancelled";

// How much fuel the module is handed at a time: a cancellation is seen within one slice.
inline constexpr std::uint64_t kFuelSlice = 4'000'000;

}  // namespace ortle::desktop::wasm
