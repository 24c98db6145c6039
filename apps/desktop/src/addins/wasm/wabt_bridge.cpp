// Validating, capping and metering a module with wabt, before the engine ever sees it. The
// module is read into wabt's IR, checked against the caps, then rewritten:
//   - one i64 fuel global is added; every function entry and every loop header subtracts the
//     number of instructions that the code up to the next loop header may run, and calls the
//     host's `refuel` once the fuel is below zero (so a path is charged in full, even a branch it
//     skips; nothing runs uncharged). The host hands the run's fuel out in slices that way, and
//     `refuel` throws when the run's fuel is spent or the run was cancelled;
//   - the bulk operations (memory and table fill, copy and init) are charged their length too;
//   - the memory may grow to the cap and no further (memory.grow answers -1), a table to its cap;
//   - the start function is taken out and run by the host after instantiation, so that its trap
//     can be told apart as running out of fuel like any other call's.
// The result is written back to bytes, which the engine compiles.

#include <wabt/binary-reader-ir.h>
#include <wabt/binary-reader.h>
#include <wabt/binary-writer.h>
#include <wabt/interp/binary-reader-interp.h>
#include <wabt/interp/interp.h>
#include <wabt/ir.h>
#include <wabt/cast.h>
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

// The function index of the host's `refuel`: the one import of the rewritten module.
constexpr wabt::Index kRefuel = 0;

// The check after the fuel global was lowered: when it went below zero, the global is set to
// what `refuel` answers for it (or `refuel` throws, which ends the call).
void append_fuel_check(wabt::ExprList& out, wabt::Index fuel) {
    out.push_back(make<wabt::GlobalGetExpr>(var(fuel)));
    out.push_back(make<wabt::ConstExpr>(wabt::Const::I64(0)));
    out.push_back(make<wabt::CompareExpr>(wabt::Opcode::I64LtS));
    auto low = std::make_unique<wabt::IfExpr>();
    low->true_.exprs.push_back(make<wabt::GlobalGetExpr>(var(fuel)));
    low->true_.exprs.push_back(make<wabt::CallExpr>(var(kRefuel)));
    low->true_.exprs.push_back(make<wabt::GlobalSetExpr>(var(fuel)));
    out.push_back(std::move(low));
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

// ---- the refuel import

// Every function index the module's code and sections name, one up: the import goes first in the
// index space of functions.
void shift_function_indices(wabt::ExprList& list) {
    for (wabt::Expr& e : list) {
        switch (e.type()) {
            case wabt::ExprType::Call: {
                auto* x = wabt::cast<wabt::CallExpr>(&e);
                x->var.set_index(x->var.index() + 1);
                break;
            }
            case wabt::ExprType::ReturnCall: {
                auto* x = wabt::cast<wabt::ReturnCallExpr>(&e);
                x->var.set_index(x->var.index() + 1);
                break;
            }
            case wabt::ExprType::RefFunc: {
                auto* x = wabt::cast<wabt::RefFuncExpr>(&e);
                x->var.set_index(x->var.index() + 1);
                break;
            }
            case wabt::ExprType::Block: shift_function_indices(wabt::cast<wabt::BlockExpr>(&e)->block.exprs); break;
            case wabt::ExprType::Loop: shift_function_indices(wabt::cast<wabt::LoopExpr>(&e)->block.exprs); break;
            case wabt::ExprType::If: {
                auto* x = wabt::cast<wabt::IfExpr>(&e);
                shift_function_indices(x->true_.exprs);
                shift_function_indices(x->false_);
                break;
            }
            default: break;
        }
    }
}

// Adds the import of `refuel` (i64) -> i64 as function 0.
void import_refuel(wabt::Module& m) {
    for (wabt::Func* func : m.funcs) shift_function_indices(func->exprs);
    for (wabt::Global* global : m.globals) shift_function_indices(global->init_expr);
    for (wabt::ElemSegment* segment : m.elem_segments)
        for (wabt::ExprList& entry : segment->elem_exprs) shift_function_indices(entry);
    for (wabt::Export* e : m.exports)
        if (e->kind == wabt::ExternalKind::Func) e->var.set_index(e->var.index() + 1);
    for (wabt::Var* start : m.starts) start->set_index(start->index() + 1);

    auto type = std::make_unique<wabt::TypeModuleField>();
    auto signature = std::make_unique<wabt::FuncType>();
    signature->sig.param_types = {wabt::Type::I64};
    signature->sig.result_types = {wabt::Type::I64};
    type->type = std::move(signature);
    m.AppendField(std::move(type));
    const auto type_index = static_cast<wabt::Index>(m.types.size() - 1);

    auto import = std::make_unique<wabt::FuncImport>();
    import->module_name = kRefuelModule;
    import->field_name = kRefuelName;
    import->func.decl.has_func_type = true;
    import->func.decl.type_var = var(type_index);
    import->func.decl.sig.param_types = {wabt::Type::I64};
    import->func.decl.sig.result_types = {wabt::Type::I64};
    m.AppendField(std::make_unique<wabt::ImportModuleField>(std::move(import)));
    // The imported function was appended to the functions; it is the first of them.
    std::rotate(m.funcs.begin(), m.funcs.end() - 1, m.funcs.end());
}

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
        if (e->kind != wabt::ExternalKind::Func) continue;
        const wabt::Func* func = ir.GetFunc(e->var);
        if (!func) return refused("the module exports a function it does not have");
        ExportedFunction& type = out.functions.emplace_back();
        type.name = e->name;
        for (wabt::Type t : func->decl.sig.param_types) type.params.push_back(value_type(t));
        for (wabt::Type t : func->decl.sig.result_types) type.results.push_back(value_type(t));
    }

    if (limits.metering) {
        import_refuel(ir);
        auto fuel_field = std::make_unique<wabt::GlobalModuleField>(wabt::Location(), "");
        fuel_field->global.type = wabt::Type::I64;
        fuel_field->global.mutable_ = true;
        fuel_field->global.init_expr.push_back(make<wabt::ConstExpr>(wabt::Const::I64(0)));
        ir.AppendField(std::move(fuel_field));
        const auto fuel = static_cast<wabt::Index>(ir.num_global_imports + ir.globals.size() - 1);
        for (std::size_t i = ir.num_func_imports; i < ir.funcs.size(); ++i) FunctionMeter(*ir.funcs[i], fuel).run();
        add_export(ir, kFuelExport, wabt::ExternalKind::Global, fuel);
        if (!ir.starts.empty()) {
            add_export(ir, kStartExport, wabt::ExternalKind::Func, ir.starts.front()->index());
            for (auto it = ir.fields.begin(); it != ir.fields.end();) {
                if (it->type() == wabt::ModuleFieldType::Start) it = ir.fields.erase(it);
                else ++it;
            }
            ir.starts.clear();
            out.has_start = true;
        }
        out.metered = true;
    }

    wabt::MemoryStream stream;
    wabt::WriteBinaryOptions write;
    write.features = f;
    if (wabt::Failed(wabt::WriteBinaryModule(&stream, &ir, write))) return refused("the module could not be prepared for running");
    out.bytes = std::move(stream.output_buffer().data);
    return out;
}

}  // namespace ortle::desktop::wasm::bridge
