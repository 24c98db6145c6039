#pragma once
// Codecs compiled once. A described record or union that many files read or write (an edit, a
// shared op, a change of shared editing, the project, the document's view) costs each of those
// files seconds of compile time to generate its codec again, the same code for the same readers
// and writers. Declared with ORTLE_JSON_COMPILED_ONCE(T) right after its description, its codec
// for the JSON text readers and writers, the value tree and buffered content is generated only
// in the one file that says ORTLE_JSON_COMPILE_CODEC(T) (in the library that owns T); every other
// file calls that code. A type written only as compact text (a view holding text written ahead,
// json::Written) says ORTLE_JSON_COMPACT_WRITE_COMPILED_ONCE(T) and
// ORTLE_JSON_COMPILE_COMPACT_WRITE(T) instead. A reader or writer outside those is generated
// where it is used, as before. Both go at global scope.

#include "ortle/json/read/text_reader.hpp"
#include "ortle/json/read/tree_readers.hpp"
#include "ortle/json/record/record.hpp"
#include "ortle/json/write/writer.hpp"

#define ORTLE_JSON_CODEC_WRITE_(KIND, T, W) \
    KIND template void ::ortle::json::Codec<T>::write<::ortle::json::W>(::ortle::json::W&, const T&);
#define ORTLE_JSON_CODEC_READ_(KIND, T, R) \
    KIND template bool ::ortle::json::Codec<T>::read<::ortle::json::R>(::ortle::json::R&, T&);
#define ORTLE_JSON_CODEC_ALL_(KIND, T)                 \
    ORTLE_JSON_CODEC_WRITE_(KIND, T, CompactWriter)    \
    ORTLE_JSON_CODEC_WRITE_(KIND, T, PrettyWriter)     \
    ORTLE_JSON_CODEC_WRITE_(KIND, T, ValueBuilder)     \
    ORTLE_JSON_CODEC_READ_(KIND, T, TextReader)        \
    ORTLE_JSON_CODEC_READ_(KIND, T, ValueReader)       \
    ORTLE_JSON_CODEC_READ_(KIND, T, BufferedReader)

// After T's description: T's codec is compiled in one file only.
#define ORTLE_JSON_COMPILED_ONCE(T) ORTLE_JSON_CODEC_ALL_(extern, T)
// In that one file.
#define ORTLE_JSON_COMPILE_CODEC(T) ORTLE_JSON_CODEC_ALL_(, T)
// The same for a type written only as compact text.
#define ORTLE_JSON_COMPACT_WRITE_COMPILED_ONCE(T) ORTLE_JSON_CODEC_WRITE_(extern, T, CompactWriter)
#define ORTLE_JSON_COMPILE_COMPACT_WRITE(T) ORTLE_JSON_CODEC_WRITE_(, T, CompactWriter)
