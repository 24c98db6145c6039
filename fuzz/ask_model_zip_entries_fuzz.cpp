// The assistant's model zip, always valid: the input gives "name LF bytes" entries (cut as
// zip_entries.hpp says), written by the program's zip writer, so that every input reaches the
// entry-name rules and the unpack (ask_model_zip_check.hpp).
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include "ask_model_zip_check.hpp"
#include "zip_entries.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ortle::fuzz;
    const auto path = archive_folder("ask_model_zip_entries") / "ask-model.zip";
    if (!write_zip(path, entries_of(data, size, {}))) return 0;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    check_ask_model_zip(fd);
    ::close(fd);
    return 0;
}
