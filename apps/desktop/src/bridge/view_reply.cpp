#include "bridge/view_reply.hpp"

#include <algorithm>
#include <string_view>

namespace ortle::desktop::bridge {

namespace {

constexpr std::string_view kSong = "{\"song\":";
constexpr std::string_view kList = ",\"tracks\":[";

// One text of the view in the value's bytes.
struct Span {
    std::size_t at = 0;
    std::size_t bytes = 0;
    std::string_view stand_in;
};

// The value's bytes read by place, across its pieces.
class Bytes {
public:
    explicit Bytes(const json::PiecedText& value) : pieces_(value.pieces()) {
        starts_.reserve(pieces_.size() + 1);
        std::size_t at = 0;
        for (const json::PiecedText::Piece& p : pieces_) {
            starts_.push_back(at);
            at += p->size();
        }
        starts_.push_back(at);
    }
    std::size_t size() const { return starts_.back(); }

    // Whether the bytes at `at` are `text`.
    bool holds(std::size_t at, std::string_view text) const {
        if (at > size() || text.size() > size() - at) return false;
        std::size_t i = piece_at(at);
        std::size_t done = 0;
        while (done < text.size()) {
            const std::string& p = *pieces_[i];
            const std::size_t from = at + done - starts_[i];
            const std::size_t n = std::min(p.size() - from, text.size() - done);
            if (std::string_view(p).substr(from, n) != text.substr(done, n)) return false;
            done += n;
            ++i;
        }
        return true;
    }

    // Appends the bytes [from, to).
    void append(std::string& out, std::size_t from, std::size_t to) const {
        if (from >= to) return;
        for (std::size_t i = piece_at(from); from < to; ++i) {
            const std::string& p = *pieces_[i];
            const std::size_t begin = from - starts_[i];
            const std::size_t n = std::min(p.size() - begin, to - from);
            out.append(p, begin, n);
            from += n;
        }
    }

private:
    // The piece that holds the byte at `at` (< size()).
    std::size_t piece_at(std::size_t at) const {
        const auto it = std::upper_bound(starts_.begin(), starts_.end(), at);
        return static_cast<std::size_t>(it - starts_.begin()) - 1;
    }

    const std::vector<json::PiecedText::Piece>& pieces_;
    std::vector<std::size_t> starts_;
};

void write_whole(std::string& out, const json::PiecedText& value, const document::ViewHints& hints) {
    const std::string text = hints.text();
    out.reserve(value.size() + text.size() + 17);
    out.append("{\"hints\":");
    out.append(text);
    out.append(",\"ok\":");
    value.append_to(out);
    out.push_back('}');
}

}  // namespace

std::vector<std::uint64_t> sorted_keys(std::vector<std::uint64_t> keys) {
    std::ranges::sort(keys);
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    return keys;
}

std::size_t write_view_reply(std::string& out, const json::PiecedText& value, const document::ViewHints& hints,
                             std::span<const std::uint64_t> held) {
    out.clear();
    const document::ViewKeys& keys = hints.keys;
    const auto is_held = [&](std::uint64_t serial) { return std::ranges::binary_search(held, serial); };
    bool any = is_held(keys.head.serial);
    for (const document::TextKey& key : keys.tracks) {
        any = any || is_held(key.serial);
        for (const document::PartKey& part : key.parts) any = any || is_held(part.serial);
    }
    if (!any) {
        write_whole(out, value, hints);
        return 0;
    }

    // Where each text lies by the keys' byte lengths, checked on the bytes: the song's brace and
    // the track list after the head, each track an object followed by a comma or the list's end.
    // A view whose texts are elsewhere is sent whole.
    const Bytes bytes(value);
    std::vector<Span> left_out;
    std::vector<std::uint64_t> serials;
    std::size_t at = hints.at;
    bool placed = bytes.holds(at, kSong);
    at += kSong.size();
    placed = placed && bytes.holds(at, "{") && bytes.holds(at + keys.head.bytes, kList);
    if (is_held(keys.head.serial)) {
        left_out.push_back({at, keys.head.bytes, document::ViewHints::kHeldHead});
        serials.push_back(keys.head.serial);
    }
    at += keys.head.bytes + kList.size();
    for (std::size_t i = 0; placed && i < keys.tracks.size(); ++i) {
        const document::TextKey& key = keys.tracks[i];
        const bool last = i + 1 == keys.tracks.size();
        placed = key.bytes >= 2 && bytes.holds(at, "{") && bytes.holds(at + key.bytes - 1, "}") &&
                 bytes.holds(at + key.bytes, last ? "]" : ",");
        if (is_held(key.serial)) {
            left_out.push_back({at, key.bytes, document::ViewHints::kHeldTrack});
            serials.push_back(key.serial);
        } else {
            // The parts of a track sent: the grid an array, each run notes from brace to brace.
            std::size_t past = 0;  // the end of the part before, in the track
            for (std::size_t p = 0; placed && p < key.parts.size(); ++p) {
                const document::PartKey& part = key.parts[p];
                const std::size_t from = at + part.at_bytes;
                placed = part.bytes >= 2 && part.at_bytes >= past && part.at_bytes + part.bytes <= key.bytes &&
                         bytes.holds(from, p == 0 ? "[" : "{") && bytes.holds(from + part.bytes - 1, p == 0 ? "]" : "}");
                past = part.at_bytes + part.bytes;
                if (placed && is_held(part.serial)) {
                    left_out.push_back({from, part.bytes, document::ViewHints::kHeldTrack});
                    serials.push_back(part.serial);
                }
            }
        }
        at += key.bytes + 1;
    }
    if (!placed) {
        write_whole(out, value, hints);
        return 0;
    }

    std::ranges::sort(serials);
    const std::string text = hints.text(serials);
    out.append("{\"hints\":");
    out.append(text);
    out.append(",\"ok\":");
    std::size_t from = 0;
    for (const Span& s : left_out) {
        bytes.append(out, from, s.at);
        out.append(s.stand_in);
        from = s.at + s.bytes;
    }
    bytes.append(out, from, bytes.size());
    out.push_back('}');
    return left_out.size();
}

}  // namespace ortle::desktop::bridge
