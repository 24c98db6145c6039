// Any bytes read as a Turtle file: success or a sentence naming the file, never more triples than
// the bound, every literal with a datatype, every blank node of this file labelled "_:1:"; and a
// path made into a base IRI decodes back to itself.
#include <cstdint>
#include <string_view>

#include "fuzz_check.hpp"
#include "ortle/base/utf8.hpp"
#include "ortle/plughost/bundle/turtle_graph.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ortle::plughost;
    using ortle::fuzz::check;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    TurtleGraph graph;
    const auto read = read_turtle_bytes(graph, "/fuzz/x y.lv2/manifest.ttl", bytes);
    if (!read) check(read.error().starts_with("/fuzz/x y.lv2/manifest.ttl: "));
    check(graph.triples.size() <= turtle_graph_max_triples && graph.files.size() == 1);
    for (const TurtleTriple& t : graph.triples) {
        check(!t.subject.empty() && !t.predicate.empty());
        check(!t.predicate.starts_with("_:"));
        if (t.subject.starts_with("_:")) check(t.subject.starts_with("_:1:"));
        if (t.object.literal) check(!t.object.datatype.empty());
        if (!t.object.literal) (void)file_iri_to_path(t.object.text);
    }
    if (ortle::base::is_valid_utf8(bytes) && bytes.starts_with('/') && !bytes.starts_with("//") &&
        bytes.find('\\') == std::string_view::npos) {
        const auto back = file_iri_to_path(turtle_base_iri(std::string(bytes)));
        check(back && back->native() == bytes);
    }
    return 0;
}
