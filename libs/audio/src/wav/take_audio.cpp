#include "ortle/audio/wav/take_audio.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "ortle/audio/wav/wav.hpp"
#include "ortle/base/format.hpp"
#include "ortle/base/safe_file.hpp"

namespace ortle::audio {

base::Result<std::vector<std::uint8_t>> read_file_bytes(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return base::fail(base::os_error_text(errno));
    struct stat st {};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        const int error = S_ISDIR(st.st_mode) ? EISDIR : errno;
        ::close(fd);
        return base::fail(base::os_error_text(error));
    }
    std::vector<std::uint8_t> bytes;
    if (st.st_size > 0) bytes.reserve(static_cast<std::size_t>(st.st_size));
    std::uint8_t buffer[1 << 16];
    while (true) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int error = errno;
            ::close(fd);
            return base::fail(base::os_error_text(error));
        }
        if (n == 0) break;
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    ::close(fd);
    return bytes;
}

base::Result<TakeAudio> read_take_audio(const std::string& path) {
    auto bytes = read_file_bytes(path);
    if (!bytes) return base::fail(base::fill("Could not read {}: {}", path, bytes.error()));
    auto wav = read_wav(*bytes);
    if (!wav) return base::fail(base::fill("{}: {}", path, wav.error()));
    TakeAudio audio{std::move(wav->samples), wav->sample_rate, wav->channels};
    if (audio.channels > 2) {
        const std::size_t c = audio.channels;
        const std::size_t frames = audio.samples.size() / c;
        for (std::size_t i = 0; i < frames; ++i) {
            audio.samples[2 * i] = audio.samples[c * i];
            audio.samples[2 * i + 1] = audio.samples[c * i + 1];
        }
        audio.samples.resize(frames * 2);
        audio.samples.shrink_to_fit();
        audio.channels = 2;
    }
    return audio;
}

}  // namespace ortle::audio
