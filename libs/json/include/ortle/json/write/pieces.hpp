#pragma once
// A compact JSON text held as a list of pieces instead of one string: the texts of values
// written once and shared by many larger texts (json::Written), and the short texts the writer
// wrote around them, each piece unchangeable and shared by reference. A larger text costs what
// was written for it, not its length; it becomes one string only where bytes must follow one
// another (join, append_to).
//
//   json::PiecedText reply = json::write_compact_pieces(view);  // tracks shared, the rest written
//   std::string bytes = reply.join();                          // once, where they are handed on

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ortle::json {

class PiecedText {
public:
    using Piece = std::shared_ptr<const std::string>;

    PiecedText() = default;
    // One piece holding the text.
    explicit PiecedText(std::string text) { add(std::move(text)); }

    // Appends a shared piece (nothing for a null or empty one).
    void add(Piece piece) {
        if (!piece || piece->empty()) return;
        size_ += piece->size();
        pieces_.push_back(std::move(piece));
    }
    // Appends the text as a piece of its own (nothing for an empty text).
    void add(std::string text) {
        if (!text.empty()) add(std::make_shared<const std::string>(std::move(text)));
    }
    // Appends every piece of another text.
    void add(const PiecedText& other) {
        for (const Piece& p : other.pieces_) add(p);
    }

    // The length of the whole text in bytes.
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const std::vector<Piece>& pieces() const { return pieces_; }

    // Appends the whole text to `out`.
    void append_to(std::string& out) const {
        out.reserve(out.size() + size_);
        for (const Piece& p : pieces_) out.append(*p);
    }
    // The whole text as one string.
    std::string join() const {
        std::string out;
        append_to(out);
        return out;
    }

    // Equal texts, byte for byte, however they are cut.
    friend bool operator==(const PiecedText& a, const PiecedText& b) {
        if (a.size_ != b.size_) return false;
        return a.join() == b.join();
    }

private:
    std::vector<Piece> pieces_;
    std::size_t size_ = 0;
};

}  // namespace ortle::json
