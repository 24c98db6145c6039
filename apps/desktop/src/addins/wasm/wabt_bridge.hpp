#pragma once
// The one file that sees wabt (its headers are C++17 only): validating, capping and metering a
// module, which comes out as the bytes the engine compiles. Plain types only, so that the C++17
// file and the rest of the program share this header; wasm_engine.hpp is the interface everything
// else uses.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ortle::desktop::wasm::bridge {

struct Limits {
    std::uint64_t fuel = 0;
    std::uint32_t memory_pages = 0;
    std::uint32_t table_elements = 0;
    std::uint32_t locals_per_function = 0;
    // Off only to measure what metering costs: such a module runs without a fuel limit.
    bool metering = true;
};

// Value types and export kinds as small numbers: 0 i32, 1 i64, 2 f32, 3 f64, 4 other;
// exports 0 function, 1 table, 2 memory, 3 global, 4 other.
struct TypedBits {
    int type = 0;
    std::uint64_t bits = 0;
};

// The name of the host's one function the metered module imports: when the module's fuel
// global went below zero it calls it with the global's value and carries on with what it returns
// (the next slice of the run's fuel), or the call throws and the module stops there.
inline constexpr const char* kRefuelModule = "tunvale";
inline constexpr const char* kRefuelName = "refuel";

struct ExportedFunction {
    std::string name;
    std::vector<int> params;
    std::vector<int> results;
};

struct Compiled {
    std::string error;                 // empty on success
    std::vector<std::uint8_t> bytes;   // the module as rewritten, ready for the engine
    std::vector<std::pair<std::string, std::string>> imports;  // module, name (as the module was written)
    std::vector<std::pair<std::string, int>> exports;          // name, kind
    std::vector<ExportedFunction> functions;                   // the exported functions' types
    bool memory_over_cap = false;
    bool metered = false;    // the fuel global is exported and `refuel` imported
    bool has_start = false;  // the start function is exported under the host's name
};

Compiled compile(const std::uint8_t* data, std::size_t size, const Limits& limits);

// The names the rewritten module exports its start function and fuel under. A NUL byte starts
// them, so no export a module could be written to look for by a printable name collides.
inline constexpr std::string_view kStartExport{"\0tunvale-start", 14};
inline constexpr std::string_view kFuelExport{"\0tunvale-fuel", 13};

}  // namespace ortle::desktop::wasm::bridge
