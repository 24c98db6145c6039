#pragma once
// The handler of one command, built by make_handler from the body and the values it takes in
// the order of its parameters: the application handle, then managed states (by type), then the
// arguments (by key and type: the command's argument record). A handler takes each value in
// turn; the first that fails answers the call with its text, and then nothing has been locked
// or changed and the body does not run. Otherwise the body runs (for a blocking-work command
// on a blocking-work thread) and its result becomes the call's one answer (dispatch/answer.hpp).
//
//     make_handler([](App& app, Docs& docs, std::string path, std::optional<bool> merge) { … },
//                  app_handle(), state<Docs>("docs"), arg<std::string>("path"), opt<bool>("merge"));
//
// arg<T, Codec>() and opt<T, Codec>() read with another codec than T's own. The handler also
// describes its arguments and its reply (the body's result) as JSON types (json::schema_of),
// for the command schema.

#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <span>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <typeindex>
#include <utility>
#include <vector>

#include "dispatch/answer.hpp"
#include "app/app.hpp"
#include "dispatch/take.hpp"
#include "dispatch/declaration.hpp"
#include "dispatch/invocation.hpp"
#include "dispatch/task.hpp"
#include "ortle/base/format.hpp"
#include "ortle/json/read/repeated_keys.hpp"
#include "ortle/json/record/schema.hpp"

namespace ortle::desktop {

// What a handler is given with its call.
struct CallContext {
    App& app;
    TaskRuntime& runtime;
    const Declaration& declaration;
};

// A managed state a handler takes: its type and the name of the body's parameter.
struct StateNeed {
    std::type_index type;
    std::string_view param;
};

// The text a call is refused with when a state its handler names is not managed.
std::string missing_state_text(std::string_view param, std::string_view command);

class Handler {
public:
    using Run = std::function<void(Invocation&&, CallContext&)>;
    // Takes every value as the handler would and gives the first failure's text, without
    // running the body (for checks and fuzzing).
    using Decode = std::function<std::optional<std::string>(std::string_view command, const Payload&, App&)>;
    // The JSON types of the arguments ([{"key", "type", "required"}, …]) or of the reply.
    using Describe = std::function<json::SchemaNode(json::SchemaWriter&)>;

    Handler(std::vector<std::string_view> keys, std::vector<StateNeed> states, Run run, Decode decode,
            Describe arguments, Describe reply)
        : keys_(std::move(keys)), states_(std::move(states)), run_(std::move(run)), decode_(std::move(decode)),
          arguments_(std::move(arguments)), reply_(std::move(reply)) {}

    const std::vector<std::string_view>& keys() const { return keys_; }
    const std::vector<StateNeed>& states() const { return states_; }
    void run(Invocation&& call, CallContext& ctx) const { run_(std::move(call), ctx); }
    // `repeats`: the keys that the call's text gives twice within its arguments
    // (json::repeated_keys_under(text, "args").within), which refuse the call first.
    std::optional<std::string> decode(std::string_view command, const Payload& payload, App& app,
                                      std::span<const json::RepeatedKey> repeats = {}) const {
        if (auto refused = repeated_key_text(command, repeats)) return refused;
        return decode_(command, payload, app);
    }
    // The refusal of a call whose text gives a key twice within its arguments: for the first of
    // the command's arguments that holds a repeat, else for the first repeat (a key the command
    // does not take, given twice). None without repeats.
    std::optional<std::string> repeated_key_text(std::string_view command, std::span<const json::RepeatedKey> repeats) const;

    json::SchemaNode arguments_schema(json::SchemaWriter& s) const { return arguments_(s); }
    json::SchemaNode reply_schema(json::SchemaWriter& s) const { return reply_(s); }

private:
    std::vector<std::string_view> keys_;
    std::vector<StateNeed> states_;
    Run run_;
    Decode decode_;
    Describe arguments_;
    Describe reply_;
};

// ---- the values a body takes

enum class ParamKind { AppHandle, State, Argument };

struct AppHandleParam {
    static constexpr ParamKind kind = ParamKind::AppHandle;
    using Value = App*;
    base::Result<Value> take(App& app, const args::ArgItem&) const { return &app; }
};

template <class T>
struct StateParam {
    static constexpr ParamKind kind = ParamKind::State;
    using Value = T*;
    std::string_view name;
    base::Result<Value> take(App& app, const args::ArgItem& item) const {
        if (T* s = app.states().find<T>()) return s;
        return base::fail(missing_state_text(name, item.command));
    }
};

template <class T, class C>
struct RequiredParam {
    static constexpr ParamKind kind = ParamKind::Argument;
    static constexpr bool required = true;
    using Value = T;
    using Type = T;
    using TypeCodec = C;
    std::string_view key;
    base::Result<Value> take(App&, const args::ArgItem& item) const { return args::take_required<T, C>(item); }
};

template <class T, class C>
struct OptionalParam {
    static constexpr ParamKind kind = ParamKind::Argument;
    static constexpr bool required = false;
    using Value = std::optional<T>;
    using Type = T;
    using TypeCodec = C;
    std::string_view key;
    base::Result<Value> take(App&, const args::ArgItem& item) const { return args::take_optional<T, C>(item); }
};

inline AppHandleParam app_handle() { return {}; }
template <class T>
StateParam<T> state(std::string_view param_name) {
    return {param_name};
}
template <class T, class C = json::Codec<T>>
RequiredParam<T, C> arg(std::string_view key) {
    return {key};
}
template <class T, class C = json::Codec<T>>
OptionalParam<T, C> opt(std::string_view key) {
    return {key};
}

namespace detail {

// Hands an exception that escaped a command's body to the process-wide failure handling.
void report_command_exception(std::string_view command, const std::exception& e);

template <class P>
std::string_view key_of(const P& p) {
    if constexpr (P::kind == ParamKind::Argument) return p.key;
    else return {};
}

template <class... P>
constexpr bool in_handler_order() {
    constexpr ParamKind kinds[] = {P::kind..., ParamKind::Argument};
    for (std::size_t i = 1; i < sizeof...(P); ++i)
        if (static_cast<int>(kinds[i]) < static_cast<int>(kinds[i - 1])) return false;
    return true;
}

// The value a body receives for a taken value.
template <class V>
decltype(auto) pass(V&& v) {
    if constexpr (std::is_pointer_v<std::remove_cvref_t<V>>) return *v;
    else return std::move(v);
}

// Takes every value in order into `slots`; the first failure's text, or none.
template <class Slots, class Params, std::size_t... I>
std::optional<std::string> take_all(Slots& slots, const Params& params, App& app, std::string_view command,
                                    const Payload& payload, std::index_sequence<I...>) {
    std::optional<std::string> failure;
    auto one = [&](auto& slot, const auto& param) {
        if (failure) return;
        auto taken = param.take(app, args::ArgItem{command, key_of(param), payload});
        if (!taken) failure = std::move(taken).error();
        else slot.emplace(std::move(*taken));
    };
    (one(std::get<I>(slots), std::get<I>(params)), ...);
    (void)one;
    return failure;
}

// The JSON type of an argument: an optional one may also be null.
template <class P>
json::SchemaNode argument_schema(const P& p, json::SchemaWriter& s) {
    json::SchemaNode type = json::schema_of<typename P::Type, typename P::TypeCodec>(s);
    if constexpr (!P::required) type = json::detail::nullable(std::move(type));
    return json::SchemaNode::object()
        .set("key", json::SchemaNode::text(p.key))
        .set("type", std::move(type))
        .set("required", json::SchemaNode::flag(P::required));
}

template <class T>
struct IsExpectedResult : std::false_type {};
template <class T, class E>
struct IsExpectedResult<base::Expected<T, E>> : std::true_type {};

// The JSON type of what a body's result answers on success: a failure's value is no reply.
template <class R>
json::SchemaNode reply_schema(json::SchemaWriter& s) {
    using V = std::remove_cvref_t<R>;
    if constexpr (std::is_void_v<V>) return json::SchemaNode::of_kind("null");
    else if constexpr (IsExpectedResult<V>::value) return reply_schema<typename V::value_type>(s);
    else if constexpr (IsOptional<V>::value) return json::detail::nullable(reply_schema<typename V::value_type>(s));
    else if constexpr (json::detail::SelfDescribing<V>) return V::schema(s);
    else return json::schema_of<V>(s);
}

}  // namespace detail

// The handler of a body taking the given values in order.
template <class Body, class... P>
Handler make_handler(Body body, P... params) {
    static_assert(detail::in_handler_order<P...>(),
                  "a body takes the application handle, then managed states, then its arguments");
    std::vector<std::string_view> keys;
    std::vector<StateNeed> states;
    auto note = [&](const auto& p) {
        using Param = std::remove_cvref_t<decltype(p)>;
        if constexpr (Param::kind == ParamKind::Argument) keys.push_back(p.key);
        if constexpr (Param::kind == ParamKind::State)
            states.push_back({std::type_index(typeid(std::remove_pointer_t<typename Param::Value>)), p.name});
    };
    (note(params), ...);
    (void)note;

    using Params = std::tuple<P...>;
    using Slots = std::tuple<std::optional<typename P::Value>...>;
    auto shared = std::make_shared<const std::pair<Body, Params>>(std::move(body), Params(std::move(params)...));

    Handler::Decode decode = [shared](std::string_view command, const Payload& payload, App& app) {
        Slots slots;
        return detail::take_all(slots, shared->second, app, command, payload, std::index_sequence_for<P...>{});
    };

    Handler::Run run = [shared](Invocation&& call, CallContext& ctx) {
        auto slots = std::make_unique<Slots>();
        if (auto failure = detail::take_all(*slots, shared->second, ctx.app, call.command, call.payload,
                                            std::index_sequence_for<P...>{})) {
            call.reply.fail_sentence(*failure);
            return;
        }
        auto finish = [shared, slots = std::move(slots), reply = std::move(call.reply),
                       command = std::move(call.command)]() mutable {
            try {
                using Result = decltype(std::apply(
                    [&](auto&... s) { return shared->first(detail::pass(std::move(*s))...); }, *slots));
                if constexpr (std::is_void_v<Result>) {
                    std::apply([&](auto&... s) { shared->first(detail::pass(std::move(*s))...); }, *slots);
                    reply.succeed("null");
                } else {
                    answer_result(reply, std::apply(
                                             [&](auto&... s) { return shared->first(detail::pass(std::move(*s))...); },
                                             *slots));
                }
            } catch (const std::exception& e) {
                // A body that throws ends only its own call: the failure is reported like an
                // exception escaping a thread (a crash report once those are set up), and the
                // front end gets its text.
                detail::report_command_exception(command, e);
                reply.fail_sentence(e.what());
            }
        };
        if (ctx.declaration.answer == AnswerKind::Blocking) ctx.runtime.spawn_blocking(Task(std::move(finish)));
        else finish();
    };
    Handler::Describe arguments = [shared](json::SchemaWriter& s) {
        json::SchemaNode list = json::SchemaNode::array();
        auto one = [&](const auto& p) {
            if constexpr (std::remove_cvref_t<decltype(p)>::kind == ParamKind::Argument)
                list.push(detail::argument_schema(p, s));
        };
        std::apply([&](const auto&... p) { (one(p), ...); }, shared->second);
        return list;
    };
    using Result = std::invoke_result_t<Body&, decltype(detail::pass(std::declval<typename P::Value>()))...>;
    Handler::Describe reply = [](json::SchemaWriter& s) { return detail::reply_schema<Result>(s); };
    return Handler(std::move(keys), std::move(states), std::move(run), std::move(decode), std::move(arguments),
                   std::move(reply));
}

}  // namespace ortle::desktop
