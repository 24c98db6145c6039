#pragma once
// The open document the desktop's command benchmarks work on: the large song with the project a
// benchmark gives, installed without an engine, plug-in slots or crash context; and the peak
// memory the benchmarks report.

#include <sys/resource.h>

#include <utility>

#include "document/docs.hpp"
#include "document/install.hpp"
#include "document/no_engine.hpp"
#include "large_song.hpp"
#include "ortle/core/edit/session.hpp"

namespace bench {

inline double peak_mb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

struct OpenDocument {
    ortle::desktop::NoEngineAudio audio;
    ortle::desktop::NoEnginePluginSlots slots;
    ortle::desktop::NoCrashContext crash;
    ortle::desktop::Docs docs{ortle::desktop::DocumentEngine::Parts{audio, slots, crash, {}, "/unsaved"}};

    explicit OpenDocument(ortle::project::Project project) {
        ortle::desktop::install_document(
            docs, ortle::desktop::new_document_state(ortle::core::edit_session_from_song(large_song()), {}, {},
                                                     std::move(project)),
            {});
    }
};

}  // namespace bench
