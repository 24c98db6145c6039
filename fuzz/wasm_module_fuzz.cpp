// Add-in modules are whatever bytes an add-in folder holds. The module check, instantiation and
// calls on small fuel never crash and never hang, and a trap ends only the call.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "addins/manifest.hpp"
#include "addins/wasm/wasm_engine.hpp"
#include "fuzz_check.hpp"

namespace {

// Zero arguments of the function's own types, or none when one of them is not a number.
bool zero_arguments(const ortle::desktop::wasm::FunctionType& type, std::vector<ortle::desktop::wasm::Value>& args) {
    args.clear();
    for (auto t : type.params) {
        if (t == ortle::desktop::wasm::ValueType::Other) return false;
        args.push_back({t, 0});
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ortle::desktop;
    const std::span<const std::uint8_t> bytes(data, size);
    (void)check_addin_module(bytes);
    // Small limits, so that one input runs in milliseconds.
    static const auto engine = wasm::make_engine({.fuel = 20'000, .memory_pages = 16, .table_elements = 1'000,
                                                  .locals_per_function = 1'000});
    auto module = engine->compile(bytes);
    if (!module) return 0;
    auto instance = engine->instantiate(**module);
    if (!instance) return 0;
    std::vector<wasm::Value> args;
    for (const char* name : {"ortle_alloc", "ortle_run", "main", "_start"}) {
        const auto type = (*instance)->function_type(name);
        if (!type || !zero_arguments(*type, args)) continue;
        auto results = (*instance)->call(name, args);
        if (results) ortle::fuzz::check(results->size() == type->results.size());
        (*instance)->set_fuel(20'000);
    }
    if (auto size = (*instance)->memory_size("memory")) {
        ortle::fuzz::check(*size <= 16u * 65536u);
        // Reads and writes inside the memory succeed, and ones past its end are refused.
        const std::uint8_t byte = 1;
        ortle::fuzz::check(!(*instance)->write_memory("memory", *size, {&byte, 1}));
        ortle::fuzz::check(!(*instance)->read_memory("memory", *size, 1));
        if (*size > 0) ortle::fuzz::check((*instance)->read_memory("memory", *size - 1, 1).has_value());
    }
    return 0;
}
