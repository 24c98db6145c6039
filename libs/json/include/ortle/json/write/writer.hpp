#pragma once
// The three ways of writing: compact text (no whitespace at all), pretty text (two spaces per
// level, ": " after keys, empty containers as [] and {}, no final line break) and the value
// form (a Value tree, whose objects sort their keys). All three take the same calls, so one
// piece of writing code serves each; records use them through ortle/json/record/record.hpp.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ortle/json/write/format.hpp"
#include "ortle/json/write/pieces.hpp"
#include "ortle/json/value/value.hpp"

namespace ortle::json {

// Appends JSON text to a string. Calls must nest properly: a key before each object member,
// one value after each key.
template <bool Pretty>
class TextWriter {
public:
    static constexpr bool builds_value = false;

    // Writes into `out`; `level` is the nesting level the first value stands at (pretty only).
    explicit TextWriter(std::string& out, int level = 0) : out_(out), level_(level) {}
    // Writes compact text in pieces: what it writes goes into `out`, which becomes a piece of
    // `pieces` wherever a written value is shared (see written()); the caller adds what is left
    // in `out` at the end.
    TextWriter(std::string& out, PiecedText& pieces)
        requires(!Pretty)
        : out_(out), level_(0), pieces_(&pieces) {}

    void null() { before_value(); out_.append("null"); }
    void boolean(bool b) { before_value(); out_.append(b ? "true" : "false"); }
    void u64(std::uint64_t x) { before_value(); append_u64(out_, x); }
    void i64(std::int64_t x) { before_value(); append_i64(out_, x); }
    void f64(double x) { before_value(); append_f64(out_, x); }
    void f32(float x) { before_value(); append_f32(out_, x); }
    void string(std::string_view s) { before_value(); append_string(out_, s); }

    void begin_array() { open('['); }
    void end_array() { close(']'); }
    void begin_object() { open('{'); }
    void end_object() { close('}'); }
    void key(std::string_view k) {
        member_break();
        append_string(out_, k);
        if constexpr (Pretty) out_.append(": ");
        else out_.push_back(':');
        after_key_ = true;
    }

    // Puts a value whose compact text was written before where the next value goes: the text
    // is copied, or, when this writer writes in pieces, shared as a piece of its own. Compact
    // text only (a pretty text lays its values out by their depth).
    void written(const PiecedText::Piece& text)
        requires(!Pretty)
    {
        before_value();
        if (pieces_ == nullptr) {
            out_.append(*text);
            return;
        }
        pieces_->add(std::move(out_));
        out_.clear();
        pieces_->add(text);
    }

    std::string& out() { return out_; }

private:
    void newline_indent(std::size_t depth) {
        out_.push_back('\n');
        out_.append(2 * (static_cast<std::size_t>(level_) + depth), ' ');
    }
    void member_break() {
        if (!open_.empty()) {
            if (open_.back()) out_.push_back(',');
            open_.back() = 1;
            if constexpr (Pretty) newline_indent(open_.size());
        }
    }
    void before_value() {
        if (after_key_) {
            after_key_ = false;
            return;
        }
        member_break();
    }
    void open(char c) {
        before_value();
        out_.push_back(c);
        open_.push_back(0);
    }
    void close(char c) {
        const bool had = open_.back() != 0;
        open_.pop_back();
        if constexpr (Pretty) {
            if (had) newline_indent(open_.size());
        }
        (void)had;
        out_.push_back(c);
    }

    std::string& out_;
    int level_;
    PiecedText* pieces_ = nullptr;
    bool after_key_ = false;
    std::vector<char> open_;  // one per open container: has it a member yet
};

using CompactWriter = TextWriter<false>;
using PrettyWriter = TextWriter<true>;

// Builds a Value from the same calls. A float is widened exactly; a non-finite one is null.
class ValueBuilder {
public:
    static constexpr bool builds_value = true;

    void null() { put(Value()); }
    void boolean(bool b) { put(Value(b)); }
    void u64(std::uint64_t x) { put(Value(x)); }
    void i64(std::int64_t x) { put(Value(x)); }
    void f64(double x) { put(Value(x)); }
    void f32(float x) { put(Value(static_cast<double>(x))); }
    void string(std::string_view s) { put(Value(s)); }
    // Puts a whole value (copied) where the next value goes.
    void value(Value v) { put(std::move(v)); }

    void begin_array();
    void end_array();
    void begin_object();
    void end_object();
    void key(std::string_view k);

    // The finished value.
    Value take() { return std::move(root_); }

private:
    struct Frame {
        bool object = false;
        Array items;
        std::vector<Object::Entry> entries;
        std::string key;
    };
    void put(Value v);

    std::vector<Frame> stack_;
    Value root_;
};

// A value tree written as compact or pretty text (members in the tree's sorted order).
std::string write_compact(const Value& v);
std::string write_pretty(const Value& v);
// Appends a value tree to a writer of either kind.
template <class W>
void write_value(W& w, const Value& v);

}  // namespace ortle::json

#include "ortle/json/write/writer_impl.hpp"
