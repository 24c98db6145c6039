#pragma once
// Turtle files read into a flat list of triples with plain-text terms, and the binaries an LV2
// bundle's manifest names. One graph may take several files (a bundle's manifest and the files it
// points to, or preset files); it remembers the files it was given and keeps their blank nodes
// apart.
//
// Terms: an IRI is its full text, resolved against the file's own "file:///" IRI; a blank node is
// "_:" + n + ":" + the parser's label, n being the file's place in `files` (from 1); a literal keeps
// its lexical text, with xsd:string as datatype for a plain literal and rdf:langString for one with
// a language tag (the tag is not kept).
//
// Bounds for outside bytes: a file above 16 MiB is not read, and a graph holds at most 1,000,000
// triples, and blank nodes and lists nest at most 128 levels deep. The graph has no index: a query scans the triples from the start.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ortle/base/result.hpp"

namespace ortle::plughost {

inline constexpr std::size_t turtle_file_max_bytes = 16u * 1024u * 1024u;
inline constexpr std::size_t turtle_graph_max_triples = 1'000'000;
inline constexpr std::size_t turtle_max_nesting = 128;

inline constexpr std::string_view xsd_string_iri = "http://www.w3.org/2001/XMLSchema#string";
inline constexpr std::string_view rdf_lang_string_iri = "http://www.w3.org/1999/02/22-rdf-syntax-ns#langString";
inline constexpr std::string_view lv2_binary_iri = "http://lv2plug.in/ns/lv2core#binary";

// A node (IRI or blank-node label) or a literal (value and datatype IRI).
struct TurtleObject {
    bool literal = false;
    std::string text;      // the node's text, or the literal's lexical value
    std::string datatype;  // literals only
    friend bool operator==(const TurtleObject&, const TurtleObject&) = default;
};

struct TurtleTriple {
    std::string subject;
    std::string predicate;
    TurtleObject object;
    friend bool operator==(const TurtleTriple&, const TurtleTriple&) = default;
};

struct TurtleGraph {
    std::vector<TurtleTriple> triples;        // in reading order
    std::vector<std::filesystem::path> files;  // every path given to read_turtle_file, in order
};

// Appends the triples of one Turtle file. A path already in `files` (equal component by
// component) is skipped at once; otherwise it joins `files` before it is read, so a file that
// fails is not tried again. Fails with "Could not read {path}: {reason}." when the file cannot be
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
