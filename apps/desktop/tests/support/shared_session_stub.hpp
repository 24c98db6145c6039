#pragma once
// Enough of a shared session for the open document to count as shared (the document library's
// test stub, under the desktop tests' name).

#include "app/document_names.hpp"
#include "shared_session_stub_document.hpp"

namespace ortle::desktop::testing {

using ortle::document::testing::SharedSessionStub;

}  // namespace ortle::desktop::testing
