// The sandbox on JavaScriptCore. wabt checks, caps and meters the module (wabt_bridge.cpp); the
// rewritten bytes are compiled and run by JavaScriptCore's WebAssembly, which compiles them to
// machine code. Each instance has a context group of its own, that is a virtual machine of its
// own with its own heap, created for the instance and released with it, so nothing of one run is
// reachable from the next. The module is instantiated with one import only, the host's `refuel`,
// which hands out the instance's fuel a slice at a time and throws when the fuel is spent or the
// run was cancelled; the add-in's own imports were refused before.
//
// Only the C API of libjavascriptcoregtk is used (the same library WebKitGTK links): it takes the
// engine's lock on every call and may be used from any thread. It lends no pointer into a
// WebAssembly memory, so bytes go in and out as one typed-array copy each way, from and to host
// bytes lent to an ArrayBuffer: the request and the answer never become script strings.

#include "addins/wasm/wasm_engine.hpp"

#include <JavaScriptCore/JavaScript.h>
#include <jsc/jsc.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <utility>

#include "addins/wasm/engine_options.hpp"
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

ExportKind kind_of(int k) {
    switch (k) {
        case 0: return ExportKind::Function;
        case 1: return ExportKind::Table;
        case 2: return ExportKind::Memory;
        case 3: return ExportKind::Global;
        default: return ExportKind::Other;
    }
}

bool hidden(std::string_view name) { return name == bridge::kStartExport || name == bridge::kFuelExport; }

class CheckedModule final : public Module {
public:
    explicit CheckedModule(bridge::Compiled compiled) : compiled_(std::move(compiled)) {}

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

// A JSStringRef owned for a scope.
class ScriptString {
public:
    explicit ScriptString(const char* text) : s_(JSStringCreateWithUTF8CString(text)) {}
    // A name of the module's (valid UTF-8, which may hold U+0000, as the host's own names do).
    explicit ScriptString(std::string_view text) {
        std::vector<JSChar> units;
        units.reserve(text.size());
        for (std::size_t i = 0; i < text.size();) {
            const auto b = static_cast<unsigned char>(text[i]);
            const int length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
            std::uint32_t c = length == 1 ? b : length == 2 ? b & 0x1F : length == 3 ? b & 0x0F : b & 0x07;
            for (int k = 1; k < length && i + k < text.size(); ++k)
                c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
            i += static_cast<std::size_t>(length);
            if (c >= 0x10000) {
                c -= 0x10000;
                units.push_back(static_cast<JSChar>(0xD800 + (c >> 10)));
                units.push_back(static_cast<JSChar>(0xDC00 + (c & 0x3FF)));
            } else {
                units.push_back(static_cast<JSChar>(c));
            }
        }
        s_ = JSStringCreateWithCharacters(units.data(), units.size());
    }
    ~ScriptString() { JSStringRelease(s_); }
    ScriptString(const ScriptString&) = delete;
    ScriptString& operator=(const ScriptString&) = delete;
    JSStringRef get() const { return s_; }

private:
    JSStringRef s_;
};

std::string text_of(JSContextRef ctx, JSValueRef value) {
    JSStringRef s = JSValueToStringCopy(ctx, value, nullptr);
    if (!s) return {};
    std::string out(JSStringGetMaximumUTF8CStringSize(s), '\0');
    const std::size_t written = JSStringGetUTF8CString(s, out.data(), out.size());
    JSStringRelease(s);
    out.resize(written > 0 ? written - 1 : 0);
    return out;
}

// The engine's words for a trap, put as the sandbox has always put them.
std::string trap_text(std::string message) {
    static constexpr std::pair<std::string_view, std::string_view> kWords[] = {
        {"Unreachable code should not be executed", "unreachable executed"},
        {"Maximum call stack size exceeded", "call stack exhausted"},
        {"Out of bounds memory access", "out of bounds memory access"},
        {"Division by zero", "integer divide by zero"},
        {"Integer overflow", "integer overflow"},
        {"Out of bounds Trunc operation", "invalid conversion to integer"},
        {"call_indirect to a signature that does not match", "indirect call signature mismatch"},
        {"call_indirect to a null table entry", "uninitialized table element"},
        {"Out of bounds call_indirect", "undefined table index"},
        {"Out of bounds table access", "out of bounds table access"},
        {"Out of memory", "out of memory"},
    };
    for (const auto& [engine, ours] : kWords)
        if (message.find(engine) != std::string::npos) return std::string(ours);
    return message;
}

// The message of a thrown value: an Error's "message", else the value as text.
std::string thrown_text(JSContextRef ctx, JSValueRef thrown) {
    if (JSValueIsObject(ctx, thrown)) {
        ScriptString key("message");
        JSValueRef message = JSObjectGetProperty(ctx, JSValueToObject(ctx, thrown, nullptr), key.get(), nullptr);
        if (message && JSValueIsString(ctx, message)) return text_of(ctx, message);
    }
    return text_of(ctx, thrown);
}

// Compiles and instantiates the bytes with the given imports object (or none), and answers the
// instance's exports.
constexpr const char* kInstantiate =
    "(function (bytes, refuel) {"
    "  const module = new WebAssembly.Module(bytes);"
    "  const imports = refuel ? { 'tunvale': { 'refuel': refuel } } : {};"
    "  return new WebAssembly.Instance(module, imports).exports;"
    "})";

// Copies host bytes into a memory, and a memory's bytes out to the host's.
constexpr const char* kCopyIn =
    "(function (memory, at, host) {"
    "  new Uint8Array(memory.buffer, at, host.byteLength).set(new Uint8Array(host));"
    "})";
constexpr const char* kCopyOut =
    "(function (memory, at, host) {"
    "  new Uint8Array(host).set(new Uint8Array(memory.buffer, at, host.byteLength));"
    "})";

class JscInstance final : public Instance {
public:
    // Keeps what the calls need of the module: its exports and their types.
    JscInstance(const bridge::Compiled& module, std::stop_token stop)
        : exports_of_(module.exports), functions_(module.functions), stop_(std::move(stop)) {
        group_ = JSContextGroupCreate();
        ctx_ = JSGlobalContextCreateInGroup(group_, nullptr);
    }

    ~JscInstance() override {
        for (JSValueRef v : kept_) JSValueUnprotect(ctx_, v);
        JSGlobalContextRelease(ctx_);
        JSContextGroupRelease(group_);
    }

    JscInstance(const JscInstance&) = delete;
    JscInstance& operator=(const JscInstance&) = delete;

    // Compiles and instantiates, then runs the start function on `fuel`.
    std::optional<std::string> start(const bridge::Compiled& c, std::uint64_t fuel) {
        JSValueRef exception = nullptr;
        ScriptString source(kInstantiate);
        JSValueRef maker = JSEvaluateScript(ctx_, source.get(), nullptr, nullptr, 1, &exception);
        if (!maker || exception) return "the engine could not be started";
        // The bytes are copied by the engine's compiler; the array only lends them for the call.
        JSObjectRef bytes = JSObjectMakeArrayBufferWithBytesNoCopy(
            ctx_, const_cast<std::uint8_t*>(c.bytes.data()), c.bytes.size(), nullptr, nullptr, &exception);
        if (!bytes || exception) return "the module could not be handed to the engine";
        JSValueRef args[2] = {bytes, JSValueMakeUndefined(ctx_)};
        if (c.metered) args[1] = make_refuel();
        JSValueRef exports =
            JSObjectCallAsFunction(ctx_, JSValueToObject(ctx_, maker, nullptr), nullptr, 2, args, &exception);
        if (exception || !exports || !JSValueIsObject(ctx_, exports)) return failure(exception);
        exports_ = keep(JSValueToObject(ctx_, exports, nullptr));
        copy_in_ = glue(kCopyIn);
        copy_out_ = glue(kCopyOut);
        if (!copy_in_ || !copy_out_) return "the engine could not be started";
        if (c.metered) {
            JSValueRef global = property(exports_, bridge::kFuelExport);
            if (!global || !JSValueIsObject(ctx_, global)) return "the module lost its fuel";
            fuel_global_ = keep(JSValueToObject(ctx_, global, nullptr));
        }
        set_fuel(fuel);
        if (c.has_start) {
            if (auto failed = invoke(bridge::kStartExport, {}, nullptr)) return failed;
        }
        return std::nullopt;
    }

    std::optional<FunctionType> function_type(std::string_view name) const override {
        const bridge::ExportedFunction* f = exported(name);
        if (!f) return std::nullopt;
        FunctionType out;
        for (int t : f->params) out.params.push_back(type_of(t));
        for (int t : f->results) out.results.push_back(type_of(t));
        return out;
    }

    base::Result<std::vector<Value>> call(std::string_view name, std::span<const Value> args) override {
        const bridge::ExportedFunction* f = exported(name);
        if (!f) return base::fail("no exported function " + std::string(name));
        if (f->params.size() != args.size())
            return base::fail(std::string(name) + " takes " + std::to_string(f->params.size()) + " arguments, not " +
                              std::to_string(args.size()));
        for (std::size_t i = 0; i < args.size(); ++i)
            if (type_of(f->params[i]) != args[i].type || args[i].type == ValueType::Other)
                return base::fail("argument " + std::to_string(i + 1) + " of " + std::string(name) +
                                  " has the wrong type");
        std::vector<Value> results;
        if (auto failed = invoke(name, args, &results)) return base::fail(std::move(*failed));
        return results;
    }

    std::optional<std::uint64_t> memory_size(std::string_view name) override {
        JSObjectRef memory = exported_memory(name);
        if (!memory) return std::nullopt;
        JSValueRef buffer = property(memory, "buffer");
        if (!buffer || !JSValueIsObject(ctx_, buffer)) return std::nullopt;
        JSValueRef exception = nullptr;
        const std::size_t size = JSObjectGetArrayBufferByteLength(ctx_, JSValueToObject(ctx_, buffer, nullptr), &exception);
        if (exception) return std::nullopt;
        return size;
    }

    bool write_memory(std::string_view name, std::uint64_t at, std::span<const std::uint8_t> bytes) override {
        return copy(name, at, const_cast<std::uint8_t*>(bytes.data()), bytes.size(), copy_in_);
    }

    std::optional<std::string> read_memory(std::string_view name, std::uint64_t at, std::uint64_t length) override {
        std::string out(length, '\0');
        if (!copy(name, at, reinterpret_cast<std::uint8_t*>(out.data()), out.size(), copy_out_)) return std::nullopt;
        return out;
    }

    void set_fuel(std::uint64_t fuel) override {
        if (!fuel_global_) return;
        remaining_ = fuel;
        out_of_fuel_ = false;
        set_global(0);
    }

    std::uint64_t fuel_left() const override {
        if (!fuel_global_) return std::numeric_limits<std::uint64_t>::max();
        const std::int64_t in_module = global();
        const std::uint64_t held = in_module > 0 ? static_cast<std::uint64_t>(in_module) : 0;
        return remaining_ > std::numeric_limits<std::uint64_t>::max() - held ? std::numeric_limits<std::uint64_t>::max()
                                                                               : remaining_ + held;
    }

private:
    JSObjectRef exported_memory(std::string_view name) const {
        const auto kind = std::find_if(exports_of_.begin(), exports_of_.end(),
                                       [&](const auto& e) { return e.first == name; });
        if (kind == exports_of_.end() || kind_of(kind->second) != ExportKind::Memory) return nullptr;
        JSValueRef memory = property(exports_, name);
        if (!memory || !JSValueIsObject(ctx_, memory)) return nullptr;
        return JSValueToObject(ctx_, memory, nullptr);
    }

    // Copies between the memory at `at` and the host's bytes, by one of the two copying functions
    // (the engine lends no pointer into a WebAssembly memory). The host's bytes are lent to an
    // ArrayBuffer for the one call; the copying function keeps nothing of it.
    bool copy(std::string_view name, std::uint64_t at, std::uint8_t* bytes, std::size_t length, JSObjectRef how) {
        JSObjectRef memory = exported_memory(name);
        const auto size = memory_size(name);
        if (!memory || !size || at > *size || length > *size - at || !how) return false;
        if (length == 0) return true;
        JSValueRef exception = nullptr;
        JSObjectRef host = JSObjectMakeArrayBufferWithBytesNoCopy(ctx_, bytes, length, nullptr, nullptr, &exception);
        if (!host || exception) return false;
        JSValueRef args[3] = {memory, JSValueMakeNumber(ctx_, static_cast<double>(at)), host};
        JSObjectCallAsFunction(ctx_, how, nullptr, 3, args, &exception);
        return exception == nullptr;
    }

    JSObjectRef glue(const char* source) {
        ScriptString text(source);
        JSValueRef exception = nullptr;
        JSValueRef fn = JSEvaluateScript(ctx_, text.get(), nullptr, nullptr, 1, &exception);
        if (!fn || exception || !JSValueIsObject(ctx_, fn)) return nullptr;
        return keep(JSValueToObject(ctx_, fn, nullptr));
    }

    JSObjectRef keep(JSObjectRef object) {
        JSValueProtect(ctx_, object);
        kept_.push_back(object);
        return object;
    }

    JSValueRef property(JSObjectRef object, std::string_view name) const {
        ScriptString key(name);
        return JSObjectGetProperty(ctx_, object, key.get(), nullptr);
    }

    std::int64_t global() const {
        JSValueRef v = property(fuel_global_, "value");
        JSValueRef exception = nullptr;
        const std::int64_t out = v ? JSValueToInt64(ctx_, v, &exception) : 0;
        return exception ? 0 : out;
    }

    void set_global(std::int64_t value) {
        ScriptString key("value");
        JSObjectSetProperty(ctx_, fuel_global_, key.get(), JSBigIntCreateWithInt64(ctx_, value, nullptr),
                            kJSPropertyAttributeNone, nullptr);
    }

    const bridge::ExportedFunction* exported(std::string_view name) const {
        if (hidden(name)) return nullptr;
        for (const bridge::ExportedFunction& f : functions_)
            if (f.name == name) return &f;
        return nullptr;
    }

    // The host function the module calls when its fuel global went below zero: the next slice,
    // added to what the module overspent, or a throw when the run's fuel cannot cover it or the
    // run was cancelled.
    static JSValueRef refuel(JSContextRef ctx, JSObjectRef function, JSObjectRef, std::size_t argc,
                             const JSValueRef argv[], JSValueRef* exception) {
        auto* self = static_cast<JscInstance*>(JSObjectGetPrivate(function));
        const std::int64_t now = argc > 0 ? JSValueToInt64(ctx, argv[0], nullptr) : -1;
        if (self->stop_.stop_requested()) {
            self->cancelled_ = true;
            *exception = JSValueMakeString(ctx, ScriptString(kCancelled).get());
            return JSValueMakeUndefined(ctx);
        }
        // `now` is below zero: the module ran that much past the fuel it was handed.
        const std::uint64_t owed = now < 0 ? static_cast<std::uint64_t>(-(now + 1)) + 1 : 0;
        if (owed > self->remaining_) {
            self->remaining_ = 0;
            self->out_of_fuel_ = true;
            *exception = JSValueMakeString(ctx, ScriptString(kOutOfFuel).get());
            return JSValueMakeUndefined(ctx);
        }
        const std::uint64_t given = std::min(self->remaining_, owed + kFuelSlice);
        self->remaining_ -= given;
        return JSBigIntCreateWithInt64(ctx, static_cast<std::int64_t>(given - owed), nullptr);
    }

    JSValueRef make_refuel() {
        JSClassDefinition definition = kJSClassDefinitionEmpty;
        definition.className = "Refuel";
        definition.callAsFunction = &JscInstance::refuel;
        JSClassRef cls = JSClassCreate(&definition);
        JSObjectRef fn = JSObjectMake(ctx_, cls, this);
        JSClassRelease(cls);
        return keep(fn);
    }

    // Why a call failed: the fuel, a cancellation, or the engine's trap.
    std::string failure(JSValueRef exception) {
        if (out_of_fuel_) return std::string(kOutOfFuel);
        if (cancelled_) return std::string(kCancelled);
        if (!exception) return "the call failed";
        return trap_text(thrown_text(ctx_, exception));
    }

    std::optional<std::string> invoke(std::string_view name, std::span<const Value> args, std::vector<Value>* out) {
        JSValueRef fn = property(exports_, name);
        if (!fn || !JSValueIsObject(ctx_, fn)) return "no exported function " + std::string(name);
        std::vector<JSValueRef> in;
        in.reserve(args.size());
        for (const Value& v : args) {
            switch (v.type) {
                case ValueType::I32:
                    in.push_back(JSValueMakeNumber(ctx_, static_cast<double>(static_cast<std::int32_t>(v.bits))));
                    break;
                case ValueType::I64:
                    in.push_back(JSBigIntCreateWithInt64(ctx_, static_cast<std::int64_t>(v.bits), nullptr));
                    break;
                case ValueType::F32: {
                    const auto bits = static_cast<std::uint32_t>(v.bits);
                    float f;
                    std::memcpy(&f, &bits, sizeof f);
                    in.push_back(JSValueMakeNumber(ctx_, f));
                    break;
                }
                case ValueType::F64: {
                    double d;
                    std::memcpy(&d, &v.bits, sizeof d);
                    in.push_back(JSValueMakeNumber(ctx_, d));
                    break;
                }
                case ValueType::Other: return "an argument of " + std::string(name) + " has the wrong type";
            }
        }
        JSValueRef exception = nullptr;
        JSValueRef result = JSObjectCallAsFunction(ctx_, JSValueToObject(ctx_, fn, nullptr), nullptr, in.size(),
                                                   in.data(), &exception);
        if (exception || !result) return failure(exception);
        if (!out) return std::nullopt;
        const bridge::ExportedFunction* f = exported(name);
        out->clear();
        if (!f || f->results.empty()) return std::nullopt;
        std::vector<JSValueRef> values;
        if (f->results.size() == 1) {
            values.push_back(result);
        } else {
            // Several results come back as an array.
            JSObjectRef array = JSValueToObject(ctx_, result, nullptr);
            for (unsigned i = 0; i < f->results.size(); ++i)
                values.push_back(array ? JSObjectGetPropertyAtIndex(ctx_, array, i, nullptr) : JSValueMakeUndefined(ctx_));
        }
        for (std::size_t i = 0; i < f->results.size(); ++i) {
            const ValueType t = type_of(f->results[i]);
            Value v{t, 0};
            if (t == ValueType::I32) {
                v.bits = static_cast<std::uint32_t>(static_cast<std::int32_t>(JSValueToNumber(ctx_, values[i], nullptr)));
            } else if (t == ValueType::I64) {
                v.bits = JSValueToUInt64(ctx_, values[i], nullptr);
            } else if (t == ValueType::F32) {
                const auto x = static_cast<float>(JSValueToNumber(ctx_, values[i], nullptr));
                std::uint32_t bits;
                std::memcpy(&bits, &x, sizeof bits);
                v.bits = bits;
            } else if (t == ValueType::F64) {
                const double x = JSValueToNumber(ctx_, values[i], nullptr);
                std::memcpy(&v.bits, &x, sizeof x);
            }
            out->push_back(v);
        }
        return std::nullopt;
    }

    std::vector<std::pair<std::string, int>> exports_of_;
    std::vector<bridge::ExportedFunction> functions_;
    std::stop_token stop_;
    JSContextGroupRef group_ = nullptr;
    JSGlobalContextRef ctx_ = nullptr;
    std::vector<JSValueRef> kept_;
    JSObjectRef exports_ = nullptr;
    JSObjectRef fuel_global_ = nullptr;
    JSObjectRef copy_in_ = nullptr;
    JSObjectRef copy_out_ = nullptr;
    std::uint64_t remaining_ = 0;  // the fuel not yet handed to the module
    bool out_of_fuel_ = false;
    bool cancelled_ = false;
};

class JscEngine final : public Engine {
public:
    explicit JscEngine(const WasmLimits& limits) : limits_(limits) {}

    using Engine::instantiate;

    const WasmLimits& limits() const override { return limits_; }

    base::Result<std::shared_ptr<const Module>> compile(std::span<const std::uint8_t> bytes) override {
        bridge::Compiled compiled = bridge::compile(
            bytes.data(), bytes.size(),
            bridge::Limits{limits_.fuel, limits_.memory_pages, limits_.table_elements, limits_.locals_per_function,
                           limits_.metering});
        if (!compiled.error.empty()) return base::fail(std::move(compiled.error));
        return std::shared_ptr<const Module>(std::make_shared<CheckedModule>(std::move(compiled)));
    }

    base::Result<std::unique_ptr<Instance>> instantiate(const Module& module, std::stop_token stop) override {
        const auto* m = dynamic_cast<const CheckedModule*>(&module);
        if (!m) return base::fail("the module was compiled by another engine");
        const bridge::Compiled& c = m->compiled();
        if (!c.imports.empty())
            return base::fail("the module imports " + c.imports.front().first + "::" + c.imports.front().second);
        if (c.memory_over_cap)
            return base::fail("the module asks for more memory than " + std::to_string(limits_.memory_pages / 16) +
                              " MiB");
        auto instance = std::make_unique<JscInstance>(c, std::move(stop));
        if (auto failed = instance->start(c, limits_.fuel)) return base::fail(std::move(*failed));
        return std::unique_ptr<Instance>(std::move(instance));
    }

private:
    WasmLimits limits_;
};

}  // namespace

void prepare_engine() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Modules compiled by the baseline compiler only. An add-in runs once per module: the
        // optimizing tier's compilations in the background cost a run more than they save it,
        // and an instance's end waits for those still going (about half the module's time on
        // the sample's run over a long song).
        jsc_options_set_boolean("useOMGJIT", FALSE);
    });
}

std::shared_ptr<Engine> make_engine(const WasmLimits& limits) {
    prepare_engine();
    return std::make_shared<JscEngine>(limits);
}

}  // namespace ortle::desktop::wasm
