#pragma once
// Turtle files read into a flat list of triples with plain-text terms, and the binaries an LV2
// bundle's manifest names. One graph may take several files (a bundle's manifest and the files it
// points to, or preset files); it remembers the files it was given and keeps their blank nodes
// apart.
//
// Terms: an IRI is its full text, resolved against the file's own "file:///" IRI; a blank node is
// "_:" + n + ":" + its label as written, n being the file's place in `files` (from 1), and an
// anonymous one ("[ … ]", a list's node) "_:" + n + ":[" + the parser's own label + "]"; a literal keeps
// its lexical text, with xsd:string as datatype for a plain literal and rdf:langString for one with
// a language tag (the tag is not kept).
//
// Bounds for outside bytes: a file above 16 MiB is not read, and a graph holds at most 1,000,000
// triples, and blank nodes and lists nest at most 128 levels deep.
//
// The readers index the triples they append by subject (positions in reading order), so that a
// query about one node costs what that node's statements cost, not the whole graph. Triples
// pushed onto `triples` by hand are not indexed; `statements_of` still finds them, after the
// indexed ones, so every query sees the triples in reading order either way.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <memory>
#include <ostream>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "ortle/base/result.hpp"

namespace ortle::plughost {

inline constexpr std::size_t turtle_file_max_bytes = 16u * 1024u * 1024u;
inline constexpr std::size_t turtle_graph_max_triples = 1'000'000;
inline constexpr std::size_t turtle_max_nesting = 128;

inline constexpr std::string_view xsd_string_iri = "http://www.w3.org/2001/XMLSchema#string";
inline constexpr std::string_view rdf_lang_string_iri = "http://www.w3.org/1999/02/22-rdf-syntax-ns#langString";
inline constexpr std::string_view lv2_binary_iri = "http://lv2plug.in/ns/lv2core#binary";

// One term's text. A reader hands equal texts of one graph out as one shared copy: a bundle's
// half a million statements repeat a few ten thousand texts, which are then kept once each.
// Compares, converts and prints as the text it holds; a default one is empty.
class TurtleText {
public:
    TurtleText() = default;
    TurtleText(std::string text) : text_(std::make_shared<const std::string>(std::move(text))) {}
    TurtleText(std::string_view text) : TurtleText(std::string(text)) {}
    TurtleText(const char* text) : TurtleText(std::string(text)) {}
    explicit TurtleText(std::shared_ptr<const std::string> shared) : text_(std::move(shared)) {}

    const std::string& str() const { return text_ ? *text_ : empty_text(); }
    operator const std::string&() const { return str(); }
    operator std::string_view() const { return str(); }
    bool empty() const { return str().empty(); }
    std::size_t size() const { return str().size(); }
    bool starts_with(std::string_view prefix) const { return str().starts_with(prefix); }
    const std::shared_ptr<const std::string>& shared() const { return text_; }

    friend bool operator==(const TurtleText& a, const TurtleText& b) { return a.text_ == b.text_ || a.str() == b.str(); }
    friend bool operator==(const TurtleText& a, std::string_view b) { return a.str() == b; }
    friend bool operator==(const TurtleText& a, const std::string& b) { return a.str() == b; }
    friend bool operator==(const TurtleText& a, const char* b) { return a.str() == b; }
    friend std::ostream& operator<<(std::ostream& out, const TurtleText& text) { return out << text.str(); }

private:
    static const std::string& empty_text() {
        static const std::string empty;
        return empty;
    }
    std::shared_ptr<const std::string> text_;
};

// Hashes texts, views and terms alike, so that the index and the pool are asked with a view and
// no copy.
struct TurtleTextHash {
    using is_transparent = void;
    static std::size_t of(std::string_view text) { return std::hash<std::string_view>{}(text); }
    std::size_t operator()(std::string_view text) const { return of(text); }
    std::size_t operator()(const TurtleText& text) const { return of(text.str()); }
    std::size_t operator()(const std::shared_ptr<const std::string>& text) const { return of(*text); }
};
struct TurtleTextEqual {
    using is_transparent = void;
    static std::string_view view(std::string_view text) { return text; }
    static std::string_view view(const std::string& text) { return text; }
    static std::string_view view(const TurtleText& text) { return text.str(); }
    static std::string_view view(const std::shared_ptr<const std::string>& text) { return *text; }
    template <typename A, typename B>
    bool operator()(const A& a, const B& b) const {
        return view(a) == view(b);
    }
};

// A node (IRI or blank-node label) or a literal (value and datatype IRI).
struct TurtleObject {
    bool literal = false;
    TurtleText text;      // the node's text, or the literal's lexical value
    TurtleText datatype;  // literals only
    friend bool operator==(const TurtleObject&, const TurtleObject&) = default;
};

struct TurtleTriple {
    TurtleText subject;
    TurtleText predicate;
    TurtleObject object;
    friend bool operator==(const TurtleTriple&, const TurtleTriple&) = default;
};

struct TurtleGraph {
    // In reading order. A deque grows without copying what it holds, so a large bundle never
    // needs room for its statements twice over.
    std::deque<TurtleTriple> triples;
    std::vector<std::filesystem::path> files;  // every path given to read_turtle_file, in order
    // Subject -> positions in `triples`, ascending; covers the first `indexed` triples.
    std::unordered_map<TurtleText, std::vector<std::uint32_t>, TurtleTextHash, TurtleTextEqual> by_subject;
    std::size_t indexed = 0;
    // Every text the readers handed out, once each.
    std::unordered_set<std::shared_ptr<const std::string>, TurtleTextHash, TurtleTextEqual> pool;
};

// The graph's shared copy of `text`, made when it has none yet.
TurtleText intern_turtle_text(TurtleGraph& graph, std::string_view text);

// Appends one triple, its texts taken into the graph's pool, and indexes it (the index is brought
// up to date first).
void add_triple(TurtleGraph& graph, TurtleTriple triple);

// Indexes the triples appended by hand since the last indexing.
void index_turtle_graph(TurtleGraph& graph);

// Calls `visit` with every triple whose subject is `subject`, in reading order; stops early when
// `visit` returns false.
template <typename Visit>
void for_each_statement(const TurtleGraph& graph, std::string_view subject, Visit&& visit) {
    if (const auto it = graph.by_subject.find(subject); it != graph.by_subject.end())
        for (const std::uint32_t at : it->second)
            if (!visit(graph.triples[at])) return;
    for (std::size_t at = graph.indexed; at < graph.triples.size(); ++at)
        if (graph.triples[at].subject == subject && !visit(graph.triples[at])) return;
}

// Appends the triples of one Turtle file. A path already in `files` (equal component by
// component) is skipped at once; otherwise it joins `files` before it is read, so a file that
// fails is not tried again. Fails with "Could not read {path}: {reason}" when the file cannot be
// read or is larger than 16 MiB, "{path}: {parser's message}" at the first syntax error, and
// "{path}: it holds more than 1,000,000 statements." when the graph would outgrow its bound,
// "{path}: it nests blank nodes or lists deeper than 128 levels." before parsing such a file; the
// triples read before a failure stay.
base::Result<void> read_turtle_file(TurtleGraph& graph, const std::filesystem::path& path);

// The same for bytes already in memory, read as the file `path` (its base IRI and its place in
// `files`); `path` is not read and is added to `files` whether or not it is there.
base::Result<void> read_turtle_bytes(TurtleGraph& graph, const std::filesystem::path& path, std::string_view bytes);

// "file:///" + the path without its leading "/" characters, every byte but ASCII letters, digits
// and !$&'()*+,-./:;=@_~ written as "%XX" (invalid UTF-8 first replaced by U+FFFD).
std::string turtle_base_iri(const std::filesystem::path& path);

// The path of a "file:///" or "file://localhost/" IRI, percent-decoded, keeping its leading "/";
// none for other IRIs or when the decoded bytes are not UTF-8.
std::optional<std::filesystem::path> file_iri_to_path(std::string_view iri);

// The files named by lv2:binary node objects in the bundle's manifest.ttl (no other file is read),
// sorted component by component and without repeats; empty when the manifest fails to read.
std::vector<std::filesystem::path> lv2_bundle_binaries(const std::filesystem::path& bundle);

}  // namespace ortle::plughost
