// A song file opened as the open_document command opens one: the bytes are read from a file,
// refused with the reader's sentence or installed into a Docs with no engine; the document view
// and the open_song answer are valid JSON, and the bytes a save would write are read back.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/document_names.hpp"
#include "fuzz_check.hpp"
#include "memory_file.hpp"
#include "ortle/core/kve/song_file.hpp"
#include "ortle/document/docs.hpp"
#include "ortle/document/files.hpp"
#include "ortle/document/no_engine.hpp"
#include "ortle/document/status.hpp"
#include "ortle/json/json.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ortle;
    using namespace ortle::desktop;
    using ortle::fuzz::check;
    const ortle::fuzz::MemoryFile file("song", data, size);
    if (!file.ok()) return 0;
    NoEngineAudio audio;
    NoEnginePluginSlots slots;
    NoCrashContext crash;
    Docs docs(DocumentEngine::Parts{audio, slots, crash, {}, "/unsaved"});
    auto view = open_document_file(docs, file.path());
    if (!view) {
        check(view.error().rfind("Not a readable .kve file: ", 0) == 0);
        check(!optional_status(docs).has_value());
        return 0;
    }
    check(!view->status.dirty && view->status.kind == "kve");
    check(json::parse_text(serialize_view_result(*view)).has_value());
    check(json::parse_text(song_value_answer(*view)).has_value());
    auto snapshot = save_snapshot(docs);
    if (snapshot) check(core::read_kve_song(snapshot->song_bytes).has_value());
    return 0;
}
