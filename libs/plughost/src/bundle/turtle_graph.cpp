#include "ortle/plughost/bundle/turtle_graph.hpp"

#include <serd/serd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "ortle/base/plain_file.hpp"
#include "ortle/base/utf8.hpp"
#include "ortle/plughost/scan/scan_folders.hpp"

namespace ortle::plughost {

namespace {

bool same_path(const std::filesystem::path& a, const std::filesystem::path& b) {
    const std::string a_text = a.string();
    const std::string b_text = b.string();
    return path_components(a_text) == path_components(b_text);
}

std::string_view node_text(const SerdNode* node) {
    return {reinterpret_cast<const char*>(node->buf), node->n_bytes};
}

// serd renames a written blank label "b" + digit to "B" + digit, so that it cannot meet the
// labels it makes up for anonymous nodes ("b1", "b2" …), and then merges a written "B1" with a
// written "b1" or refuses the file. So before parsing, every written label gets this mark in
// front of it: serd keeps such a label as it is, and the mark tells it from a made-up one.
constexpr char written_label_mark = 'x';

struct EnvDeleter {
    void operator()(SerdEnv* env) const { serd_env_free(env); }
};
struct ReaderDeleter {
    void operator()(SerdReader* reader) const { serd_reader_free(reader); }
};

// One parse: the graph being filled, the file's environment (base and prefixes as the file sets
// them) and the first failure.
struct Parse {
    TurtleGraph* graph = nullptr;
    std::string blank_prefix;  // "_:n:"
    std::string path_text;
    SerdEnv* env = nullptr;
    std::optional<std::string> failure;

    // An IRI or prefixed name made absolute, from the graph's pool; none when it cannot be
    // expanded.
    std::optional<TurtleText> expand(const SerdNode* node) const {
        if (node->type == SERD_URI && serd_uri_string_has_scheme(node->buf)) return intern_turtle_text(*graph, node_text(node));
        SerdNode full = serd_env_expand_node(env, node);
        if (!full.buf) return std::nullopt;
        TurtleText out = intern_turtle_text(*graph, node_text(&full));
        serd_node_free(&full);
        return out;
    }

    std::optional<TurtleText> term(const SerdNode* node) const {
        switch (node->type) {
            case SERD_URI:
            case SERD_CURIE: return expand(node);
            case SERD_BLANK: {
                // A written label as it was written; a label serd made up for an anonymous node
                // in brackets, which no written label can hold.
                const std::string_view label = node_text(node);
                blank.assign(blank_prefix);
                if (label.starts_with(written_label_mark)) {
                    blank.append(label.substr(1));
                } else {
                    blank.append("[").append(label).append("]");
                }
                return intern_turtle_text(*graph, blank);
            }
            default: return std::nullopt;
        }
    }
    mutable std::string blank;  // the last blank label, made in one buffer
};

SerdStatus on_base(void* handle, const SerdNode* uri) {
    auto* parse = static_cast<Parse*>(handle);
    return serd_env_set_base_uri(parse->env, uri);
}

SerdStatus on_prefix(void* handle, const SerdNode* name, const SerdNode* uri) {
    auto* parse = static_cast<Parse*>(handle);
    return serd_env_set_prefix(parse->env, name, uri);
}

SerdStatus on_statement(void* handle, SerdStatementFlags, const SerdNode*, const SerdNode* subject,
                        const SerdNode* predicate, const SerdNode* object, const SerdNode* datatype,
                        const SerdNode* lang) {
    auto* parse = static_cast<Parse*>(handle);
    if (parse->failure) return SERD_ERR_BAD_SYNTAX;
    if (parse->graph->triples.size() >= turtle_graph_max_triples) {
        parse->failure = parse->path_text + ": it holds more than 1,000,000 statements.";
        return SERD_ERR_BAD_SYNTAX;
    }
    TurtleTriple triple;
    auto s = parse->term(subject);
    auto p = parse->term(predicate);
    if (!s || !p) {
        parse->failure = parse->path_text + ": a prefix or relative IRI could not be expanded.";
        return SERD_ERR_BAD_CURIE;
    }
    triple.subject = std::move(*s);
    triple.predicate = std::move(*p);
    if (object->type == SERD_LITERAL) {
        triple.object.literal = true;
        triple.object.text = intern_turtle_text(*parse->graph, node_text(object));
        if (lang && lang->n_bytes > 0) {
            triple.object.datatype = intern_turtle_text(*parse->graph, rdf_lang_string_iri);
        } else if (datatype && datatype->n_bytes > 0) {
            auto d = parse->expand(datatype);
            if (!d) {
                parse->failure = parse->path_text + ": a prefix or relative IRI could not be expanded.";
                return SERD_ERR_BAD_CURIE;
            }
            triple.object.datatype = std::move(*d);
        } else {
            triple.object.datatype = intern_turtle_text(*parse->graph, xsd_string_iri);
        }
    } else {
        auto o = parse->term(object);
        if (!o) {
            parse->failure = parse->path_text + ": a prefix or relative IRI could not be expanded.";
            return SERD_ERR_BAD_CURIE;
        }
        triple.object.text = std::move(*o);
    }
    // The texts are the graph's own already.
    index_turtle_graph(*parse->graph);
    parse->graph->triples.push_back(std::move(triple));
    index_turtle_graph(*parse->graph);
    return SERD_SUCCESS;
}

SerdStatus on_error(void* handle, const SerdError* error) {
    auto* parse = static_cast<Parse*>(handle);
    if (parse->failure) return SERD_SUCCESS;
    char buffer[512];
    va_list args;
    va_copy(args, *error->args);
    const int written = std::vsnprintf(buffer, sizeof buffer, error->fmt, args);
    va_end(args);
    std::string message = written > 0 ? std::string(buffer, std::min<std::size_t>(static_cast<std::size_t>(written), sizeof buffer - 1)) : "";
    while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
    if (message.empty()) message = "bad syntax";
    parse->failure = parse->path_text + ": " + base::decode_utf8_lossy(message);
    return SERD_SUCCESS;
}

struct ByteSource {
    std::string_view bytes;
    std::size_t at = 0;
};

std::size_t source_read(void* buffer, std::size_t size, std::size_t count, void* stream) {
    auto* source = static_cast<ByteSource*>(stream);
    const std::size_t want = size * count;
    const std::size_t n = std::min(want, source->bytes.size() - source->at);
    std::memcpy(buffer, source->bytes.data() + source->at, n);
    source->at += n;
    return size == 0 ? 0 : n / size;
}

int source_error(void*) { return 0; }

bool unreserved(unsigned char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return std::strchr("!$&'()*+,-./:;=@_~", c) != nullptr && c != '\0';
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Two characters read as a hexadecimal byte: one or two hex digits, a leading "+" allowed.
std::optional<unsigned char> hex_pair(std::string_view two) {
    if (two.front() == '+') two.remove_prefix(1);
    int value = 0;
    for (char c : two) {
        const int digit = hex_value(c);
        if (digit < 0) return std::nullopt;
        value = value * 16 + digit;
    }
    return static_cast<unsigned char>(value);
}

// Calls `plain(i, before)` for every byte of the text outside comments, IRIs, strings and
// escapes, with the byte that the reader saw before it: the previous such byte, or ' ' after a
// comment or at the start, '>' after an IRI, '"' after a string and 'a' after an escape.
template <class Plain>
void walk_plain_bytes(std::string_view t, Plain&& plain) {
    char before = ' ';
    for (std::size_t i = 0; i < t.size(); ++i) {
        const char c = t[i];
        if (c == '#') {
            while (i < t.size() && t[i] != '\n' && t[i] != '\r') ++i;
            before = ' ';
        } else if (c == '<') {
            while (i + 1 < t.size() && t[i + 1] != '>') ++i;
            ++i;
            before = '>';
        } else if (c == '"' || c == '\'') {
            const bool long_string = t.substr(i, 3) == std::string(3, c);
            i += long_string ? 3 : 1;
            for (; i < t.size(); ++i) {
                if (t[i] == '\\') {
                    ++i;
                } else if (t[i] == c && (!long_string || t.substr(i, 3) == std::string(3, c))) {
                    if (long_string) i += 2;
                    break;
                }
            }
            before = '"';
        } else if (c == '\\') {
            ++i;
            before = 'a';
        } else {
            plain(i, before);
            before = c;
        }
    }
}

// The deepest nesting of "[" and "(" outside IRIs, strings and comments. serd reads nested
// blank nodes and collections by recursion, so a file that nests without bound would exhaust the
// stack; such a file is refused before it is parsed.
std::size_t nesting_depth(std::string_view t) {
    std::size_t depth = 0;
    std::size_t deepest = 0;
    walk_plain_bytes(t, [&](std::size_t i, char) {
        const char c = t[i];
        if (c == '[' || c == '(') {
            deepest = std::max(deepest, ++depth);
        } else if ((c == ']' || c == ')') && depth > 0) {
            --depth;
        }
    });
    return deepest;
}

bool name_byte(char ch) {
    const auto c = static_cast<unsigned char>(ch);
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == ':' || c == '%' || c == '.' || c >= 0x80;
}

// The text with the mark after the "_:" of every written blank label: a "_:" outside comments,
// IRIs and strings that starts a term (after a space, punctuation, an IRI or a string, or after a
// full stop that ends a statement rather than a prefixed name) and is followed by a label.
std::string mark_written_labels(std::string_view t) {
    std::vector<std::size_t> marks;
    walk_plain_bytes(t, [&](std::size_t i, char before) {
        if (t[i] != '_' || i + 2 >= t.size() || t[i + 1] != ':') return;
        const auto next = static_cast<unsigned char>(t[i + 2]);
        const bool label = (next >= 'a' && next <= 'z') || (next >= 'A' && next <= 'Z') || (next >= '0' && next <= '9') ||
                           next == '_' || next >= 0x80;
        if (!label) return;
        if (before == '.') {
            // "ex:a._:b" is one prefixed name; "1._:b" and "ex:a ._:b" end a statement first.
            std::size_t k = i - 1;
            while (k > 0 && name_byte(t[k - 1])) --k;
            if (t.substr(k, i - 1 - k).find(':') != std::string_view::npos) return;
        } else if (name_byte(before)) {
            return;  // inside a prefixed name such as "ex:a_:b"
        }
        marks.push_back(i + 2);
    });
    std::string out;
    out.reserve(t.size() + marks.size());
    std::size_t from = 0;
    for (const std::size_t at : marks) {
        out.append(t.substr(from, at - from)).push_back(written_label_mark);
        from = at;
    }
    out.append(t.substr(from));
    return out;
}

}  // namespace

void index_turtle_graph(TurtleGraph& graph) {
    for (; graph.indexed < graph.triples.size(); ++graph.indexed) {
        const TurtleTriple& t = graph.triples[graph.indexed];
        graph.by_subject[t.subject].push_back(static_cast<std::uint32_t>(graph.indexed));
    }
}

TurtleText intern_turtle_text(TurtleGraph& graph, std::string_view text) {
    if (const auto found = graph.pool.find(text); found != graph.pool.end()) return TurtleText(*found);
    return TurtleText(*graph.pool.insert(std::make_shared<const std::string>(text)).first);
}

void add_triple(TurtleGraph& graph, TurtleTriple triple) {
    index_turtle_graph(graph);
    const auto pooled = [&](TurtleText& text) { text = intern_turtle_text(graph, text.str()); };
    pooled(triple.subject);
    pooled(triple.predicate);
    pooled(triple.object.text);
    if (triple.object.literal) pooled(triple.object.datatype);
    graph.triples.push_back(std::move(triple));
    index_turtle_graph(graph);
}

std::string turtle_base_iri(const std::filesystem::path& path) {
    std::string text = base::decode_utf8_lossy(path.native());
    std::replace(text.begin(), text.end(), '\\', '/');
    const std::size_t first = text.find_first_not_of('/');
    std::string_view rest = first == std::string::npos ? std::string_view{} : std::string_view(text).substr(first);
    std::string out = "file:///";
    for (char ch : rest) {
        const auto c = static_cast<unsigned char>(ch);
        if (unreserved(c)) {
            out += ch;
        } else {
            out += fmt::format("%{:02X}", static_cast<unsigned>(c));
        }
    }
    return out;
}

std::optional<std::filesystem::path> file_iri_to_path(std::string_view iri) {
    std::string_view rest;
    if (iri.starts_with("file:///")) {
        rest = iri.substr(7);  // the third "/" stays: the path is absolute
    } else if (iri.starts_with("file://localhost/")) {
        rest = iri.substr(16);
    } else {
        return std::nullopt;
    }
    std::string bytes;
    bytes.reserve(rest.size());
    for (std::size_t i = 0; i < rest.size();) {
        if (rest[i] == '%' && rest.size() - i > 2) {
            const std::string_view two = rest.substr(i + 1, 2);
            if (!base::is_valid_utf8(two)) return std::nullopt;
            if (const auto byte = hex_pair(two)) {
                bytes += static_cast<char>(*byte);
                i += 3;
                continue;
            }
        }
        bytes += rest[i];
        ++i;
    }
    if (!base::is_valid_utf8(bytes)) return std::nullopt;
    return std::filesystem::path(bytes);
}

base::Result<void> read_turtle_bytes(TurtleGraph& graph, const std::filesystem::path& path, std::string_view bytes) {
    graph.files.push_back(path);
    if (nesting_depth(bytes) > turtle_max_nesting)
        return base::fail(base::decode_utf8_lossy(path.native()) + ": it nests blank nodes or lists deeper than 128 levels.");
    Parse parse;
    parse.graph = &graph;
    parse.blank_prefix = fmt::format("_:{}:", graph.files.size());
    parse.path_text = base::decode_utf8_lossy(path.native());
    const std::string base_iri = turtle_base_iri(path);
    SerdNode base_node = serd_node_from_string(SERD_URI, reinterpret_cast<const uint8_t*>(base_iri.c_str()));
    const std::unique_ptr<SerdEnv, EnvDeleter> env(serd_env_new(&base_node));
    parse.env = env.get();
    const std::unique_ptr<SerdReader, ReaderDeleter> reader(
        serd_reader_new(SERD_TURTLE, &parse, nullptr, on_base, on_prefix, on_statement, nullptr));
    serd_reader_set_strict(reader.get(), true);
    serd_reader_set_error_sink(reader.get(), on_error, &parse);
    const std::string marked = mark_written_labels(bytes);
    ByteSource source{marked};
    const SerdStatus status = serd_reader_read_source(reader.get(), source_read, source_error, &source,
                                                      reinterpret_cast<const uint8_t*>(base_iri.c_str()), 4096);
    if (parse.failure) return base::fail(std::move(*parse.failure));
    if (status > SERD_FAILURE) return base::fail(parse.path_text + ": " + reinterpret_cast<const char*>(serd_strerror(status)));
    return {};
}

base::Result<void> read_turtle_file(TurtleGraph& graph, const std::filesystem::path& path) {
    for (const auto& read : graph.files)
        if (same_path(read, path)) return {};
    const std::string path_text = base::decode_utf8_lossy(path.native());
    const auto refuse = [&](std::string reason) -> base::Result<void> {
        graph.files.push_back(path);
        return base::fail(fmt::format("Could not read {}: {}", path_text, reason));
    };
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return refuse(base::errno_text(errno));
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
        static_cast<std::uint64_t>(info.st_size) > turtle_file_max_bytes)
        return refuse("it is larger than 16 MiB");
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            return refuse(base::errno_text(errno));
        }
        if (n == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(n));
        if (bytes.size() > turtle_file_max_bytes) return refuse("it is larger than 16 MiB");
    }
    return read_turtle_bytes(graph, path, bytes);
}

std::vector<std::filesystem::path> lv2_bundle_binaries(const std::filesystem::path& bundle) {
    TurtleGraph graph;
    if (!read_turtle_file(graph, bundle / "manifest.ttl")) return {};
    std::vector<std::filesystem::path> out;
    for (const TurtleTriple& triple : graph.triples) {
        if (triple.predicate != lv2_binary_iri || triple.object.literal) continue;
        if (auto path = file_iri_to_path(triple.object.text)) out.push_back(std::move(*path));
    }
    const auto components = [](const std::filesystem::path& p) {
        const std::string text = p.string();
        std::vector<std::string> parts;
        for (std::string_view part : path_components(text)) parts.emplace_back(part);
        return parts;
    };
    std::stable_sort(out.begin(), out.end(), [&](const auto& a, const auto& b) { return components(a) < components(b); });
    out.erase(std::unique(out.begin(), out.end(), [&](const auto& a, const auto& b) { return same_path(a, b); }),
              out.end());
    return out;
}

}  // namespace ortle::plughost
