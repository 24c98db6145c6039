// The sandbox on wabt's interpreter. A module is read into wabt's IR, validated and capped, then
// rewritten before the interpreter ever sees it:
//   - one i64 fuel global is added; every function entry and every loop header subtracts the
//     number of instructions that the code up to the next loop header may run, and hits
//     `unreachable` once the fuel is below zero (so a path is charged in full, even a branch it
//     skips; nothing runs uncharged);
//   - the bulk operations (memory and table fill, copy and init) are charged their length too;
//   - the memory may grow to the cap and no further (memory.grow answers -1), a table to its cap;
//   - the start function is taken out and run by us after instantiation, so that its trap can be
//     told apart as running out of fuel like any other call's.
// The interpreter keeps its value and call stacks on the heap with fixed sizes, so deep recursion
// traps ("call stack exhausted") instead of reaching the native stack.

#include <wabt/binary-reader-ir.h>
#include <wabt/binary-reader.h>
#include <wabt/binary-writer.h>
#include <wabt/interp/binary-reader-interp.h>
#include <wabt/interp/interp.h>
#include <wabt/ir.h>
#include <wabt/stream.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>
#include <limits>
#include <utility>

#include "addins/wasm/wabt_bridge.hpp"

namespace ortle::desktop::wasm::bridge {

namespace {

namespace wi = wabt::interp;

// The names the rewritten module exports its start function and fuel under. A NUL byte starts
// them, so no export a module could be written to look for by a printable name collides; they
// are hidden from everything outside.
constexpr std::string_view kStartExport{"\0tunvale-start", 14};
constexpr std::string_view kFuelExport{"\0tunvale-fuel", 13};

bool hidden(std::string_view name) { return name == kStartExport || name == kFuelExport; }

wabt::Features features() {
    wabt::Features f;  // wabt's defaults: the core with bulk memory, reference types, SIMD …
    f.disable_threads();
    f.disable_memory64();
    f.disable_multi_memory();
    f.disable_exceptions();
    f.disable_tail_call();
    return f;
}

std::string describe(const wabt::Errors& errors, std::string_view fallback) {
    if (errors.empty()) return std::string(fallback);
    const wabt::Error& e = errors.front();
    if (e.loc.offset != wabt::kInvalidOffset) return e.message + " (at byte " + std::to_string(e.loc.offset) + ")";
    return e.message;
}

constexpr int kI32 = 0, kI64 = 1, kF32 = 2, kF64 = 3, kOther = 4;

int value_type(wabt::Type t) {
    switch (t) {
        case wabt::Type::I32: return kI32;
        case wabt::Type::I64: return kI64;
        case wabt::Type::F32: return kF32;
        case wabt::Type::F64: return kF64;
        default: return kOther;
    }
}

int export_kind_of(wabt::ExternalKind k) {
    switch (k) {
        case wabt::ExternalKind::Func: return 0;
        case wabt::ExternalKind::Table: return 1;
        case wabt::ExternalKind::Memory: return 2;
        case wabt::ExternalKind::Global: return 3;
        default: return 4;
    }
}

// ---- metering

template <class E, class... Args>
std::unique_ptr<wabt::Expr> make(Args&&... args) {
    return std::make_unique<E>(std::forward<Args>(args)...);
}

wabt::Var var(wabt::Index index) { return wabt::Var(index, wabt::Location()); }

// The check after the fuel global was lowered: `unreachable` when it went below zero.
void append_fuel_check(wabt::ExprList& out, wabt::Index fuel) {
    out.push_back(make<wabt::GlobalGetExpr>(var(fuel)));
    out.push_back(make<wabt::ConstExpr>(wabt::Const::I64(0)));
    out.push_back(make<wabt::CompareExpr>(wabt::Opcode::I64LtS));
    auto trap = std::make_unique<wabt::IfExpr>();
    trap->true_.exprs.push_back(make<wabt::UnreachableExpr>());
    out.push_back(std::move(trap));
}

// What a charge itself runs (the check's `if` taken as one), counted into the charge, so that
// fuel follows what is executed and a tight loop pays for its metering too.
constexpr std::uint64_t kChargeInstructions = 8;
constexpr std::uint64_t kLengthChargeInstructions = 10;

// fuel -= n (and the charge's own instructions), then the check.
wabt::ExprList charge(wabt::Index fuel, std::uint64_t n) {
    wabt::ExprList out;
    out.push_back(make<wabt::GlobalGetExpr>(var(fuel)));
    out.push_back(make<wabt::ConstExpr>(wabt::Const::I64(n + kChargeInstructions)));
    out.push_back(make<wabt::BinaryExpr>(wabt::Opcode::I64Sub));
    out.push_back(make<wabt::GlobalSetExpr>(var(fuel)));
    append_fuel_check(out, fuel);
    return out;
}

// Before a bulk operation, whose length is the i32 on top of the stack: fuel -= length (and the
// charge's own instructions), the stack left as it was.
wabt::ExprList charge_length(wabt::Index fuel, wabt::Index scratch) {
    wabt::ExprList out;
    out.push_back(make<wabt::LocalTeeExpr>(var(scratch)));
    out.push_back(make<wabt::GlobalGetExpr>(var(fuel)));
    out.push_back(make<wabt::LocalGetExpr>(var(scratch)));
    out.push_back(make<wabt::ConvertExpr>(wabt::Opcode::I64ExtendI32U));
    out.push_back(make<wabt::ConstExpr>(wabt::Const::I64(kLengthChargeInstructions)));
    out.push_back(make<wabt::BinaryExpr>(wabt::Opcode::I64Add));
    out.push_back(make<wabt::BinaryExpr>(wabt::Opcode::I64Sub));
    out.push_back(make<wabt::GlobalSetExpr>(var(fuel)));
    append_fuel_check(out, fuel);
    return out;
}

void prepend(wabt::ExprList& list, wabt::ExprList code) { list.splice(list.begin(), code); }

bool is_bulk(wabt::ExprType t) {
    switch (t) {
        case wabt::ExprType::MemoryFill:
        case wabt::ExprType::MemoryCopy:
        case wabt::ExprType::MemoryInit:
        case wabt::ExprType::TableFill:
        case wabt::ExprType::TableCopy:
        case wabt::ExprType::TableInit: return true;
        default: return false;
    }
}

class FunctionMeter {
public:
    FunctionMeter(wabt::Func& func, wabt::Index fuel) : func_(func), fuel_(fuel) {}

    void run() { prepend(func_.exprs, charge(fuel_, std::max<std::uint64_t>(1, meter(func_.exprs)))); }

private:
    // The instructions of the list that run at most once per pass (nested blocks and ifs
    // included, loop bodies charged at their own header); charges are put into the loops and
    // before the bulk operations on the way.
    std::uint64_t meter(wabt::ExprList& list) {
        std::uint64_t n = 0;
        for (auto it = list.begin(); it != list.end(); ++it) {
            ++n;
            wabt::Expr& e = *it;
            switch (e.type()) {
                case wabt::ExprType::Block: n += meter(wabt::cast<wabt::BlockExpr>(&e)->block.exprs); break;
                case wabt::ExprType::If: {
                    auto* x = wabt::cast<wabt::IfExpr>(&e);
                    n += meter(x->true_.exprs) + meter(x->false_);
                    break;
                }
                case wabt::ExprType::Loop: {
                    wabt::ExprList& body = wabt::cast<wabt::LoopExpr>(&e)->block.exprs;
                    const std::uint64_t inside = meter(body);
                    prepend(body, charge(fuel_, std::max<std::uint64_t>(1, inside)));
                    break;
                }
                default:
                    if (is_bulk(e.type())) {
                        wabt::ExprList code = charge_length(fuel_, scratch());
                        list.splice(it, code);
                    }
                    break;
            }
        }
        return n;
    }

    wabt::Index scratch() {
        if (!scratch_) {
            scratch_ = func_.GetNumParamsAndLocals();
            func_.local_types.AppendDecl(wabt::Type::I32, 1);
        }
        return *scratch_;
    }

    wabt::Func& func_;
    wabt::Index fuel_;
    std::optional<wabt::Index> scratch_;
};

void add_export(wabt::Module& m, std::string_view name, wabt::ExternalKind kind, wabt::Index index) {
    auto field = std::make_unique<wabt::ExportModuleField>();
    field->export_.name = std::string(name);
    field->export_.kind = kind;
    field->export_.var = var(index);
    m.AppendField(std::move(field));
}

}  // namespace

// ---- the module

struct PreparedModule {
    wi::ModuleDesc desc;
};

namespace {

// ---- the instance

class WabtRunning final : public Running {
public:
    WabtRunning() : store_(features()) {}

    bool start(const PreparedModule& module, std::uint64_t fuel, std::string& error) {
        module_ = wi::Module::New(store_, module.desc);
        wi::RefVec imports;
        wi::Trap::Ptr trap;
        instance_ = wi::Instance::Instantiate(store_, module_.ref(), imports, &trap);
        if (!instance_) {
            error = trap ? trap->message() : std::string("the module could not be instantiated");
            return false;
        }
        if (const auto fuel_ref = export_ref(kFuelExport)) {
            fuel_ = store_.UnsafeGet<wi::Global>(*fuel_ref);
            set_fuel(fuel);
        }
        if (export_ref(kStartExport)) {
            std::vector<TypedBits> none;
            if (!call_any(std::string(kStartExport), {}, none, error)) return false;
        }
        return true;
    }

    bool function_type(const std::string& name, std::vector<int>& params, std::vector<int>& results) const override {
        if (hidden(name)) return false;
        const auto ref = export_ref(name);
        if (!ref || !store_.Is<wi::Func>(*ref)) return false;
        const wi::FuncType& type = const_cast<wi::Store&>(store_).UnsafeGet<wi::Func>(*ref)->type();
        params.clear();
        results.clear();
        for (wabt::Type t : type.params) params.push_back(value_type(t));
        for (wabt::Type t : type.results) results.push_back(value_type(t));
        return true;
    }

    bool call(const std::string& name, const std::vector<TypedBits>& args, std::vector<TypedBits>& results,
              std::string& error) override {
        if (hidden(name)) {
            error = "no exported function " + name;
            return false;
        }
        return call_any(name, args, results, error);
    }

    bool memory(const std::string& name, std::uint8_t*& data, std::size_t& size) override {
        const auto ref = export_ref(name);
        if (!ref || !store_.Is<wi::Memory>(*ref)) return false;
        wi::Memory::Ptr mem = store_.UnsafeGet<wi::Memory>(*ref);
        size = static_cast<std::size_t>(mem->ByteSize());
        data = mem->UnsafeData();
        return true;
    }

    void set_fuel(std::uint64_t fuel) override {
        if (!fuel_) return;
        const auto capped =
            static_cast<wi::s64>(std::min<std::uint64_t>(fuel, static_cast<std::uint64_t>(std::numeric_limits<wi::s64>::max())));
        fuel_->UnsafeSet(wi::Value::Make(capped));
    }

    std::uint64_t fuel_left() const override {
        if (!fuel_) return std::numeric_limits<std::uint64_t>::max();
        const wi::s64 left = fuel_->Get().Get<wi::s64>();
        return left > 0 ? static_cast<std::uint64_t>(left) : 0;
    }

private:
    std::optional<wi::Ref> export_ref(std::string_view name) const {
        const auto& types = module_->export_types();
        const wi::RefVec& refs = instance_->exports();
        for (std::size_t i = 0; i < types.size() && i < refs.size(); ++i)
            if (types[i].name == name) return refs[i];
        return std::nullopt;
    }

    bool call_any(const std::string& name, const std::vector<TypedBits>& args, std::vector<TypedBits>& out,
                  std::string& error) {
        const auto ref = export_ref(name);
        if (!ref || !store_.Is<wi::Func>(*ref)) {
            error = "no exported function " + name;
            return false;
        }
        wi::Func::Ptr func = store_.UnsafeGet<wi::Func>(*ref);
        const wi::FuncType& type = func->type();
        if (type.params.size() != args.size()) {
            error = name + " takes " + std::to_string(type.params.size()) + " arguments, not " + std::to_string(args.size());
            return false;
        }
        wi::Values params;
        for (std::size_t i = 0; i < args.size(); ++i) {
            const int t = value_type(type.params[i]);
            if (t != args[i].type || t == kOther) {
                error = "argument " + std::to_string(i + 1) + " of " + name + " has the wrong type";
                return false;
            }
            if (t == kI32) params.push_back(wi::Value::Make(static_cast<wi::u32>(args[i].bits)));
            else if (t == kI64) params.push_back(wi::Value::Make(static_cast<wi::u64>(args[i].bits)));
            else if (t == kF32) {
                const auto bits = static_cast<std::uint32_t>(args[i].bits);
                float f;
                std::memcpy(&f, &bits, sizeof f);
                params.push_back(wi::Value::Make(f));
            } else {
                double d;
                std::memcpy(&d, &args[i].bits, sizeof d);
                params.push_back(wi::Value::Make(d));
            }
        }
        wi::Values results;
        wi::Trap::Ptr trap;
        if (wabt::Failed(func->Call(store_, params, results, &trap))) {
            if (fuel_ && fuel_->Get().Get<wi::s64>() < 0) error = "out of fuel";
            else error = trap ? trap->message() : std::string("the call failed");
            return false;
        }
        out.clear();
        for (std::size_t i = 0; i < results.size() && i < type.results.size(); ++i) {
            const int t = value_type(type.results[i]);
            TypedBits v{t, 0};
            if (t == kI32) v.bits = results[i].Get<wi::u32>();
            else if (t == kI64) v.bits = results[i].Get<wi::u64>();
            else if (t == kF32) {
                const float f = results[i].Get<float>();
                std::uint32_t bits;
                std::memcpy(&bits, &f, sizeof bits);
                v.bits = bits;
            } else if (t == kF64) {
                const double d = results[i].Get<double>();
                std::memcpy(&v.bits, &d, sizeof d);
            }
            out.push_back(v);
        }
        return true;
    }

    wi::Store store_;
    wi::Module::Ptr module_;
    wi::Instance::Ptr instance_;
    wi::Global::Ptr fuel_;
};

// wabt reserves room for as many data segments as the data count section declares, before the
// data section that must match it is read: a few bytes can ask for gigabytes. Every segment takes
// at least two bytes of the data section (a mode and a length), so a count beyond half its size can
// never match and is refused here; the reader reserves at the first data count section, so that is
// the one that counts. Anything else malformed in the section headers is left for the reader.
std::optional<std::string> data_count_too_large(const std::uint8_t* data, std::size_t size) {
    std::size_t at = 8;  // after the magic and the version
    const auto leb = [&](std::uint64_t& v) {
        v = 0;
        for (int shift = 0; shift < 35; shift += 7) {
            if (at >= size) return false;
            const std::uint8_t b = data[at++];
            v |= static_cast<std::uint64_t>(b & 0x7f) << shift;
            if ((b & 0x80) == 0) return true;
        }
        return false;
    };
    std::optional<std::uint64_t> declared;
    std::uint64_t data_bytes = 0;
    while (at < size) {
        const std::uint8_t id = data[at++];
        std::uint64_t length = 0;
        if (!leb(length) || length > size - at) break;
        const std::size_t end = at + static_cast<std::size_t>(length);
        if (id == 12) {
            std::uint64_t count = 0;
            if (!declared && leb(count)) declared = count;
        } else if (id == 11) {
            data_bytes = std::max(data_bytes, length);
        }
        at = end;
    }
    if (declared && *declared > data_bytes / 2)
        return "the data count section declares " + std::to_string(*declared) + " segments, more than the data section holds";
    return std::nullopt;
}

Compiled refused(std::string why) {
    Compiled c;
    c.error = std::move(why);
    return c;
}

}  // namespace

Compiled compile(const std::uint8_t* data, std::size_t size, const Limits& limits) {
    const wabt::Features f = features();
    wabt::Errors errors;
    const wabt::ReadBinaryOptions read(f, nullptr, false, true, false);
    if (auto why = data_count_too_large(data, size)) return refused(std::move(*why));
    // The interpreter's reader validates every instruction as it reads; wabt's IR reader trusts
    // what it reads (malformed code can trip its assertions), so it only sees a module that passed.
    {
        wi::ModuleDesc checked;
        if (wabt::Failed(wi::ReadBinaryInterp("addin.wasm", data, size, read, &errors, &checked)))
            return refused(describe(errors, "the module is not valid"));
    }
    wabt::Module ir;
    if (wabt::Failed(wabt::ReadBinaryIr("addin.wasm", data, size, read, &errors, &ir)))
        return refused(describe(errors, "the module could not be read"));

    // The caps, checked on the module as written.
    if (ir.memories.size() + ir.num_memory_imports > 1) return refused("the module has more than one memory");
    if (ir.tables.size() + ir.num_table_imports > 1) return refused("the module has more than one table");
    for (wabt::Table* table : ir.tables) {
        wabt::Limits& l = table->elem_limits;
        if (l.initial > limits.table_elements)
            return refused("its table holds " + std::to_string(l.initial) + " elements; add-ins may have " +
                           std::to_string(limits.table_elements));
        if (!l.has_max || l.max > limits.table_elements) {
            l.has_max = true;
            l.max = limits.table_elements;
        }
    }
    Compiled out;
    for (wabt::Memory* memory : ir.memories) {
        wabt::Limits& l = memory->page_limits;
        if (l.initial > limits.memory_pages) {
            out.memory_over_cap = true;  // refused when instantiated, as memory that cannot be given
        } else if (!l.has_max || l.max > limits.memory_pages) {
            l.has_max = true;
            l.max = limits.memory_pages;
        }
    }
    for (std::size_t i = 0; i < ir.funcs.size(); ++i)
        if (ir.funcs[i]->GetNumLocals() > limits.locals_per_function)
            return refused("function " + std::to_string(i) + " has " + std::to_string(ir.funcs[i]->GetNumLocals()) +
                           " locals; add-ins may have " + std::to_string(limits.locals_per_function));

    for (const wabt::Import* import : ir.imports) out.imports.emplace_back(import->module_name, import->field_name);
    for (const wabt::Export* e : ir.exports) {
        if (hidden(e->name)) return refused("the module exports a name kept for the host");
        out.exports.emplace_back(e->name, export_kind_of(e->kind));
    }

    if (!limits.metering) {
        wabt::MemoryStream plain;
        wabt::WriteBinaryOptions options;
        options.features = f;
        auto prepared = std::make_shared<PreparedModule>();
        if (wabt::Failed(wabt::WriteBinaryModule(&plain, &ir, options)) ||
            wabt::Failed(wi::ReadBinaryInterp("addin.wasm", plain.output_buffer().data.data(),
                                              plain.output_buffer().data.size(), read, &errors, &prepared->desc)))
            return refused(describe(errors, "the module could not be prepared for running"));
        out.module = std::move(prepared);
        return out;
    }

    // The rewrite.
    auto fuel_field = std::make_unique<wabt::GlobalModuleField>(wabt::Location(), "");
    fuel_field->global.type = wabt::Type::I64;
    fuel_field->global.mutable_ = true;
    fuel_field->global.init_expr.push_back(make<wabt::ConstExpr>(wabt::Const::I64(0)));
    ir.AppendField(std::move(fuel_field));
    const auto fuel = static_cast<wabt::Index>(ir.num_global_imports + ir.globals.size() - 1);
    for (wabt::Func* func : ir.funcs) FunctionMeter(*func, fuel).run();
    add_export(ir, kFuelExport, wabt::ExternalKind::Global, fuel);
    if (!ir.starts.empty()) {
        add_export(ir, kStartExport, wabt::ExternalKind::Func, ir.starts.front()->index());
        for (auto it = ir.fields.begin(); it != ir.fields.end();) {
            if (it->type() == wabt::ModuleFieldType::Start) it = ir.fields.erase(it);
            else ++it;
        }
        ir.starts.clear();
    }

    wabt::MemoryStream stream;
    wabt::WriteBinaryOptions write;
    write.features = f;
    if (wabt::Failed(wabt::WriteBinaryModule(&stream, &ir, write))) return refused("the module could not be prepared for running");
    const std::vector<std::uint8_t>& rewritten = stream.output_buffer().data;

    auto prepared = std::make_shared<PreparedModule>();
    if (wabt::Failed(wi::ReadBinaryInterp("addin.wasm", rewritten.data(), rewritten.size(), read, &errors, &prepared->desc)))
        return refused(describe(errors, "the module could not be prepared for running"));
    out.module = std::move(prepared);
    return out;
}

std::unique_ptr<Running> instantiate(const PreparedModule& module, std::uint64_t fuel, std::string& error) {
    auto running = std::make_unique<WabtRunning>();
    if (!running->start(module, fuel, error)) return nullptr;
    return running;
}

}  // namespace ortle::desktop::wasm::bridge
