#include "addins/wasm/wasm_engine.hpp"

#include <utility>

#include "addins/wasm/wabt_bridge.hpp"

namespace ortle::desktop::wasm {

namespace {

ValueType type_of(int t) {
    switch (t) {
        case 0: return ValueType::I32;
        case 1: return ValueType::I64;
        case 2: return ValueType::F32;
        case 3: return ValueType::F64;
        default: return ValueType::Other;
    }
}

int code_of(ValueType t) {
    switch (t) {
        case ValueType::I32: return 0;
        case ValueType::I64: return 1;
        case ValueType::F32: return 2;
        case ValueType::F64: return 3;
        case ValueType::Other: break;
    }
    return 4;
}

ExportKind kind_of(int k) {
    switch (k) {
        case 0: return ExportKind::Function;
        case 1: return ExportKind::Table;
        case 2: return ExportKind::Memory;
        case 3: return ExportKind::Global;
        default: return ExportKind::Other;
    }
}

class BridgedModule final : public Module {
public:
    explicit BridgedModule(bridge::Compiled compiled) : compiled_(std::move(compiled)) {}

    std::vector<Import> imports() const override {
        std::vector<Import> out;
        for (const auto& [module, name] : compiled_.imports) out.push_back({module, name});
        return out;
    }
    std::optional<ExportKind> export_kind(std::string_view name) const override {
        for (const auto& [n, kind] : compiled_.exports)
            if (n == name) return kind_of(kind);
        return std::nullopt;
    }

    const bridge::Compiled& compiled() const { return compiled_; }

private:
    bridge::Compiled compiled_;
};

class BridgedInstance final : public Instance {
public:
    explicit BridgedInstance(std::unique_ptr<bridge::Running> running) : running_(std::move(running)) {}

    std::optional<FunctionType> function_type(std::string_view name) const override {
        std::vector<int> params, results;
        if (!running_->function_type(std::string(name), params, results)) return std::nullopt;
        FunctionType out;
        for (int t : params) out.params.push_back(type_of(t));
        for (int t : results) out.results.push_back(type_of(t));
        return out;
    }

    base::Result<std::vector<Value>> call(std::string_view name, std::span<const Value> args) override {
        std::vector<bridge::TypedBits> in;
        for (const Value& v : args) in.push_back({code_of(v.type), v.bits});
        std::vector<bridge::TypedBits> results;
        std::string error;
        if (!running_->call(std::string(name), in, results, error)) return base::fail(std::move(error));
        std::vector<Value> out;
        for (const bridge::TypedBits& r : results) out.push_back({type_of(r.type), r.bits});
        return out;
    }

    std::optional<std::span<std::uint8_t>> memory(std::string_view name) override {
        std::size_t size = 0;
        std::uint8_t* data = nullptr;
        if (!running_->memory(std::string(name), data, size)) return std::nullopt;
        return std::span<std::uint8_t>(data, size);
    }

    void set_fuel(std::uint64_t fuel) override { running_->set_fuel(fuel); }
    std::uint64_t fuel_left() const override { return running_->fuel_left(); }

private:
    std::unique_ptr<bridge::Running> running_;
};

class BridgedEngine final : public Engine {
public:
    explicit BridgedEngine(const WasmLimits& limits) : limits_(limits) {}

    const WasmLimits& limits() const override { return limits_; }

    base::Result<std::shared_ptr<const Module>> compile(std::span<const std::uint8_t> bytes) override {
        bridge::Compiled compiled = bridge::compile(
            bytes.data(), bytes.size(),
            bridge::Limits{limits_.fuel, limits_.memory_pages, limits_.table_elements, limits_.locals_per_function});
        if (!compiled.error.empty()) return base::fail(std::move(compiled.error));
        return std::shared_ptr<const Module>(std::make_shared<BridgedModule>(std::move(compiled)));
    }

    base::Result<std::unique_ptr<Instance>> instantiate(const Module& module) override {
        const auto* m = dynamic_cast<const BridgedModule*>(&module);
        if (!m) return base::fail("the module was compiled by another engine");
        const bridge::Compiled& c = m->compiled();
        if (!c.imports.empty())
            return base::fail("the module imports " + c.imports.front().first + "::" + c.imports.front().second);
        if (c.memory_over_cap)
            return base::fail("the module asks for more memory than " + std::to_string(limits_.memory_pages / 16) +
                              " MiB");
        std::string error;
        auto running = bridge::instantiate(*c.module, limits_.fuel, error);
        if (!running) return base::fail(std::move(error));
        return std::unique_ptr<Instance>(std::make_unique<BridgedInstance>(std::move(running)));
    }

private:
    WasmLimits limits_;
};

}  // namespace

std::shared_ptr<Engine> make_engine(const WasmLimits& limits) { return std::make_shared<BridgedEngine>(limits); }

}  // namespace ortle::desktop::wasm
