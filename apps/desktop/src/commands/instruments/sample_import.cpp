/*
 * Brings a WAV file into the open document's media folder and turns the sampler's parameter specs
 * into answers. An import reads and decodes the file first and only then enters
 * with_open_document, so an unreadable file or one in the wrong format is refused before any
 * folder is made. Inside, the media folder is found and created, and store_sample picks a free
 * name and places the bytes there.
 */
#include "commands/instruments/sample_import.hpp"

#include <filesystem>
#include <span>
#include <system_error>
#include <vector>

#include "app/document_names.hpp"
#include "commands/instruments/instrument_commands.hpp"
#include "ortle/audio/wav/wav.hpp"
#include "ortle/base/format.hpp"
#include "ortle/base/safe_file.hpp"
#include "ortle/document/files.hpp"
#include "ortle/json/write/writer.hpp"
#include "ortle/project/clips/recorded_takes.hpp"
#include "ortle/sampler/instrument/zone_params.hpp"

namespace ortle::desktop {

namespace fs = std::filesystem;

namespace {

// Far above any sample a panel plays; a larger file is refused before it is read.
constexpr std::uint64_t kMaxSampleBytes = std::uint64_t{1} << 31;

base::Result<std::string> copy_failed(const std::string& error) {
    return base::fail(base::fill("Could not copy the sample: {}", error));
}

// The bytes under a free name in `media`, placed by a rename that never replaces a file.
base::Result<std::string> store_sample(const fs::path& media, const std::string& source,
                                       std::span<const std::uint8_t> bytes) {
    std::string name = project::free_sample_name(media, source);
    auto writer = base::SafeFileWriter::open_unique(media / name);
    if (!writer) return copy_failed(writer.error());
    if (auto ok = writer->write(bytes); !ok) return copy_failed(ok.error());
    // The bytes are already written, so a new round changes only the name. An error ends the
    // import, true means the file now stands under `name`, and false means that name was in use by
    // then.
    for (;;) {
        auto placed = writer->commit_new(media / name);
        if (!placed) return copy_failed(placed.error());
        if (*placed) return name;
        name = project::free_sample_name(media, source);  // taken meanwhile: ask again
    }
}

}  // namespace

base::Result<std::string> import_sample(Docs& docs, const std::string& path) {
    auto bytes = read_whole_file(path, kMaxSampleBytes);
    if (!bytes) return base::fail(base::fill("Could not read {}: {}", path, bytes.error()));
    // Decoding serves only as a check: the samples are dropped, and the file's own bytes are what
    // gets stored.
    if (auto wav = audio::read_wav(*bytes); !wav)
        return base::fail(base::fill("{} isn't a WAV Tunvale can play: {}", path, wav.error()));
    return with_open_document(docs, [&](OpenDocument& document) -> base::Result<std::string> {
        const fs::path media = docs.engine().media_folder(document);
        std::error_code ec;
        // A folder that exists already is no error here, so a second import into the same document
        // passes.
        fs::create_directories(media, ec);
        if (ec) return base::fail(base::fill("Could not create {}: {}", media.string(), base::os_error_text(ec.value())));
        return store_sample(media, path, *bytes);
    });
}

std::vector<InstrumentParamAnswer> sample_instrument_params_answer() {
    std::vector<InstrumentParamAnswer> list;
    for (const sampler::InstrumentParamSpec& spec : sampler::zone_param_specs()) list.push_back(instrument_param_answer(spec));
    return list;
}

}  // namespace ortle::desktop
