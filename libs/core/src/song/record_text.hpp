#pragma once
// Builds the text form of a record or variant with named fields: Name { a: 1, b: 2 }.

#include <string>
#include <string_view>

namespace ortle::core::detail {

class RecordText {
public:
    explicit RecordText(std::string_view name) : out_(name) { out_ += " {"; }

    RecordText& field(std::string_view name, const std::string& value) {
        out_ += first_ ? " " : ", ";
        first_ = false;
        out_ += name;
        out_ += ": ";
        out_ += value;
        return *this;
    }

    std::string done() {
        out_ += " }";
        return std::move(out_);
    }

private:
    std::string out_;
    bool first_ = true;
};

}  // namespace ortle::core::detail
