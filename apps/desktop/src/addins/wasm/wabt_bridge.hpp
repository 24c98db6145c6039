#pragma once
// The one file that sees wabt (its headers are C++17 only): compiling, capping and metering a
// module, and running an instance of it. Plain types only, so that the C++17 file and the rest of
// the program share this header; wasm_engine.hpp is the interface everything else uses.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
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

struct PreparedModule;  // the interpreter's description of the rewritten module

struct Compiled {
    std::string error;  // empty on success
    std::shared_ptr<const PreparedModule> module;
    std::vector<std::pair<std::string, std::string>> imports;  // module, name
    std::vector<std::pair<std::string, int>> exports;          // name, kind
    bool memory_over_cap = false;
};

Compiled compile(const std::uint8_t* data, std::size_t size, const Limits& limits);

class Running {
public:
    virtual ~Running() = default;
    virtual bool function_type(const std::string& name, std::vector<int>& params, std::vector<int>& results) const = 0;
    // False with `error` set when the call fails ("out of fuel" when the fuel ran out).
    virtual bool call(const std::string& name, const std::vector<TypedBits>& args, std::vector<TypedBits>& results,
                      std::string& error) = 0;
    // False when there is no exported memory of that name.
    virtual bool memory(const std::string& name, std::uint8_t*& data, std::size_t& size) = 0;
    virtual void set_fuel(std::uint64_t fuel) = 0;
    virtual std::uint64_t fuel_left() const = 0;
};

// Instantiates with no imports and runs the start function on `fuel`; null with `error` set when
// that fails.
std::unique_ptr<Running> instantiate(const PreparedModule& module, std::uint64_t fuel, std::string& error);

}  // namespace ortle::desktop::wasm::bridge
