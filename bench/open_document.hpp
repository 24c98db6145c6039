#pragma once
// The open document the desktop's command benchmarks work on: the large song (or the song a
// benchmark gives) with the project it gives, installed without an engine, plug-in slots or crash
// context; and the peak memory the benchmarks report.

#include <sys/resource.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <utility>

#include "app/document_names.hpp"
#include "large_song.hpp"
#include "ortle/base/clock.hpp"
#include "ortle/core/edit/session.hpp"
#include "ortle/document/docs.hpp"
#include "ortle/document/install.hpp"
#include "ortle/document/no_engine.hpp"

namespace bench {

inline double peak_mb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// A clock that reads what the benchmark sets.
class SetClock final : public ortle::base::Clock {
public:
    std::int64_t now_ns() const override { return now_; }
    void sleep_until(std::int64_t) override {}
    void wait_until(std::condition_variable&, std::unique_lock<std::mutex>&, std::int64_t) override {}
    void advance(std::int64_t ns) { now_ += ns; }

private:
    std::int64_t now_ = 1'000'000'000;
};

struct OpenDocument {
    ortle::desktop::NoEngineAudio audio;
    ortle::desktop::NoEnginePluginSlots slots;
    ortle::desktop::NoCrashContext crash;
    ortle::desktop::Docs docs{ortle::desktop::DocumentEngine::Parts{audio, slots, crash, {}, "/unsaved"}};

    explicit OpenDocument(ortle::project::Project project, ortle::core::Song song = large_song()) {
        ortle::desktop::install_document(
            docs, ortle::desktop::new_document_state(ortle::core::edit_session_from_song(std::move(song)), {}, {},
                                                     std::move(project)),
            {});
    }
};

}  // namespace bench
