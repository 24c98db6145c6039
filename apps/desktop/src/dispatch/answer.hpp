#pragma once
// Turning what a command's body gave into the call's one answer. A value is written as compact
// JSON; no value (success without one, or an optional answer with nothing in it) is `null`; a
// refusal is its sentence as a JSON string; a Hub error is its object. Should writing a
// success value fail, the answer is a failure holding the writer's message.

#include <concepts>
#include <cstddef>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "dispatch/invocation.hpp"
#include "ortle/base/result.hpp"
#include "ortle/document/status.hpp"
#include "ortle/hub/error.hpp"
#include "ortle/json/record/record.hpp"
#include "ortle/json/record/schema.hpp"

namespace ortle::desktop {

// A success answer written already in the form of the described type T, which the command
// schema names as its reply: for a reply written as it is made, so that it is never held whole
// (the session grid), or kept written from before (an opened song's value form).
template <class T>
struct WrittenAs {
    std::string json;
    static json::SchemaNode schema(json::SchemaWriter& s) { return json::schema_of<T>(s); }
};

// A success answer whose JSON text is written already, in pieces: a long answer made of texts
// kept from earlier answers (the document view) goes to the sink as they are, and is joined
// once where its bytes are handed on.
struct AnswerPieces {
    json::PiecedText json;
    // Where the view lies in it, for the hints beside it (DocumentView::hints); null: none.
    HintsOf hints;
    // Its type in the command schema: the document view, which is what answers in pieces
    // (dispatch/view_answer.cpp).
    static json::SchemaNode schema(json::SchemaWriter& s);
};

// A body that failed with the Hub's structured error.
template <class T>
using HubResult = base::Expected<T, hub::HubError>;

template <class T>
struct IsWrittenAs : std::false_type {};
template <class T>
struct IsWrittenAs<WrittenAs<T>> : std::true_type {};

// The compact JSON text of a value, or the writer's message when writing fails.
template <class T>
base::Result<std::string> write_answer(const T& value) {
    try {
        if constexpr (IsWrittenAs<T>::value) return value.json;
        else return json::write_compact(value);
    } catch (const std::exception& e) {
        return base::fail(e.what());
    }
}

// Answers success with the value written by `writer` (value → Result<std::string>), or failure
// with the writer's message.
template <class T, class Writer>
void answer_written(Reply& reply, const T& value, Writer&& writer) {
    base::Result<std::string> text = writer(value);
    if (text) reply.succeed(std::move(*text));
    else reply.fail_sentence(text.error());
}

// What a record's text starts with when it carries the document view first, as `update`.
inline constexpr std::string_view kUpdatePrefix = "{\"update\":";

// Answers success with the value written, and the hints of `view` beside it when the view's text
// starts `at` characters into it (checked on the text: otherwise there are none).
template <class T, class View>
void answer_hinted(Reply& reply, const T& value, const View& view, std::size_t at) {
    base::Result<std::string> text = write_answer(value);
    if (!text) {
        reply.fail_sentence(text.error());
        return;
    }
    const bool placed = at == 0 || (text->starts_with(kUpdatePrefix) && text->compare(at, 8, "{\"song\":") == 0);
    HintsOf hints = placed ? std::make_shared<const document::ViewHints>(view.hints(at)) : nullptr;
    reply.succeed(json::PiecedText(std::move(*text)), std::move(hints));
}

namespace detail {
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct IsExpected : std::false_type {};
template <class T, class E>
struct IsExpected<base::Expected<T, E>> : std::true_type {};
}  // namespace detail

// The shared result step: a body's result (a value, an optional, a Result or a HubResult) into
// the one answer of its call.
template <class R>
void answer_result(Reply& reply, R&& result) {
    using V = std::remove_cvref_t<R>;
    if constexpr (detail::IsExpected<V>::value) {
        using T = typename V::value_type;
        using E = typename V::error_type;
        if (!result.has_value()) {
            if constexpr (std::is_same_v<E, hub::HubError>) {
                std::string text;
                try {
                    text = hub::hub_error_json(result.error());
                } catch (const std::exception&) {
                    reply.fail_sentence(result.error().message);
                    return;
                }
                reply.fail(std::move(text));
            } else {
                static_assert(std::is_same_v<E, std::string>, "a body fails with a sentence or a Hub error");
                reply.fail_sentence(result.error());
            }
            return;
        }
        if constexpr (std::is_void_v<T>) reply.succeed("null");
        else answer_result(reply, std::move(result).value());
    } else if constexpr (detail::IsOptional<V>::value) {
        if (!result) reply.succeed("null");
        else answer_result(reply, std::move(*result));
    } else if constexpr (std::is_same_v<V, AnswerPieces>) {
        reply.succeed(std::move(result.json), std::move(result.hints));
    } else if constexpr (requires(const V& v) { { v.hints(std::size_t{}) } -> std::same_as<document::ViewHints>; }) {
        // The document view itself: its hints go beside it.
        answer_hinted(reply, result, result, 0);
    } else if constexpr (requires(const V& v) {
                             { v.update.hints(std::size_t{}) } -> std::same_as<document::ViewHints>;
                         }) {
        // A record that carries the view as its member `update`: hinted when that is its first
        // member, whose text starts after {"update":.
        answer_hinted(reply, result, result.update, kUpdatePrefix.size());
    } else {
        answer_written(reply, result, [](const V& v) { return write_answer(v); });
    }
}

}  // namespace ortle::desktop
