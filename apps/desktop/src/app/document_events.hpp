#pragma once
// The open document's event `document-changed` and the port through which Docs sends it: every
// window hears it through the application handle.

#include "app/app.hpp"
#include "app/document_names.hpp"
#include "app/events.hpp"
#include "ortle/document/docs.hpp"
#include "ortle/document/status.hpp"

namespace ortle::desktop {

// Sent whenever the open document changed: its id, change stamp and whether it is shared.
inline constexpr auto kDocumentChanged = declare_event<DocumentChanged>("document-changed");

// Docs' events sent to every window of `app`, which outlives it.
class AppDocumentEvents final : public DocumentEvents {
public:
    explicit AppDocumentEvents(const App& app) : app_(app) {}
    void document_changed(const DocumentChanged& change) const override { app_.emit(kDocumentChanged, change); }

private:
    const App& app_;
};

// From now on `docs` tells the windows of `app` of its changes, through a port kept among app's
// managed states.
inline void send_document_events(App& app, Docs& docs) {
    docs.set_events(&app.states().manage<AppDocumentEvents>(app));
}

}  // namespace ortle::desktop
