#pragma once
// The single-sample panel's commands: a WAV file copied into the open document's media folder
// (import_sample, asynchronous) and the fifteen zone parameters a sample or kit pad can carry
// (sample_instrument_params, synchronous).

#include <string>

#include <vector>

#include "app/document_names.hpp"
#include "commands/instruments/instrument_commands.hpp"
#include "ortle/base/result.hpp"
#include "ortle/document/docs.hpp"

namespace ortle::desktop {

// Reads and checks the file before the lock: "Could not read {path}: {error}", "{path} isn't a
// WAV Tunvale can play: {message}". Then, with Docs held: "No song is open.", "Could not create
// {media folder}: {error}", and the bytes stored unchanged under free_sample_name's name through
// a temporary file, never replacing a file ("Could not copy the sample: {error}", nothing left
// behind). `document-changed` goes out only when the stamp moved. The stored file's name.
base::Result<std::string> import_sample(Docs& docs, const std::string& path);

// [{"id", "label", "min", "max", "default", "unit"}…] in table order, the single-precision
// numbers widened to double (0.7 as 0.699999988079071).
std::vector<InstrumentParamAnswer> sample_instrument_params_answer();

}  // namespace ortle::desktop
