#pragma once
// Enough of a shared session for the open document to count as shared: every change is taken,
// and the session's song stays empty.

#include "ortle/core/song/song.hpp"
#include "ortle/document/record.hpp"

namespace ortle::document::testing {

class SharedSessionStub final : public SharedSessionLink {
public:
    base::Result<void> undo_own_change(OpenDocument&) override { return {}; }
    base::Result<void> record_local_edit(const core::Edit&) override { return {}; }
    const core::Song& session_song() const override { return song_; }

private:
    core::Song song_;
};

}  // namespace ortle::document::testing
