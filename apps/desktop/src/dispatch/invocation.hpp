#pragma once
// One call of the front end as the shell hands it to the dispatcher: the command's name, its
// arguments, the calling window and the channel through which the call is answered once.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "ortle/json/value/value.hpp"
#include "ortle/json/write/pieces.hpp"

namespace ortle::document {
struct ViewHints;
}

namespace ortle::desktop {

// Where an answer's document view lies and what the hints beside it tell (the document's
// ViewHints), shared as the answer is handed on.
using HintsOf = std::shared_ptr<const document::ViewHints>;

// A call that came as raw bytes instead of JSON arguments: no argument can be taken from it.
struct RawBody {
    std::vector<std::uint8_t> bytes;
};

// The arguments of a call: normally a JSON object whose keys are the argument keys.
using Payload = std::variant<json::Value, RawBody>;

// Where the answer of one call goes. The shell implements it (the page's pending promise);
// the command driver and the tests have their own. Each call settles it exactly once.
class AnswerSink {
public:
    virtual ~AnswerSink() = default;
    // Success: the answer's JSON text.
    virtual void succeed(std::string json_text) = 0;
    // Success with the answer's JSON text in pieces (shared texts of a long answer, written once
    // and kept): a sink that hands the bytes on joins them where it must, once; by default here.
    virtual void succeed_pieces(json::PiecedText json_text) { succeed(json_text.join()); }
    // Success with an answer that carries the document view, and where the view lies in it (the
    // hints beside it, PROTOCOL.md): a sink that hands the answer to a page sends the hints with
    // it; by default they are dropped.
    virtual void succeed_hinted(json::PiecedText json_text, HintsOf /*hints*/) {
        succeed_pieces(std::move(json_text));
    }
    // Failure: a JSON value's text (a JSON string holding one sentence, or the Hub error object).
    virtual void fail(std::string json_text) = 0;
};

// The answer channel of one call. The first answer settles it and lets go of the sink; a
// call can therefore not be answered twice.
class Reply {
public:
    Reply() = default;
    explicit Reply(std::unique_ptr<AnswerSink> sink) : sink_(std::move(sink)) {}

    void succeed(std::string json_text) {
        if (auto sink = std::move(sink_)) sink->succeed(std::move(json_text));
    }
    void succeed(json::PiecedText json_text) {
        if (auto sink = std::move(sink_)) sink->succeed_pieces(std::move(json_text));
    }
    // Success with hints beside the answer (none when `hints` is null).
    void succeed(json::PiecedText json_text, HintsOf hints) {
        if (auto sink = std::move(sink_)) {
            if (!hints) sink->succeed_pieces(std::move(json_text));
            else sink->succeed_hinted(std::move(json_text), std::move(hints));
        }
    }
    void fail(std::string json_text) {
        if (auto sink = std::move(sink_)) sink->fail(std::move(json_text));
    }
    // Failure with one sentence, written as a JSON string.
    void fail_sentence(std::string_view sentence);

    bool settled() const { return sink_ == nullptr; }

private:
    std::unique_ptr<AnswerSink> sink_;
};

struct Invocation {
    std::string command;  // the name exactly as the front end wrote it
    Payload payload;
    std::string window;   // the calling window's label
    Reply reply;
};

// The JSON string of a text: quoted, with the writers' escapes.
std::string json_string(std::string_view text);

}  // namespace ortle::desktop
