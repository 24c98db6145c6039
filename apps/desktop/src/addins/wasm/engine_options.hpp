#pragma once
// The add-in engine's process-wide settings. JavaScriptCore reads them once, when the first of
// its contexts in the process is made (WebKitGTK's own included) and refuses them afterwards, so
// the program sets them first thing; make_engine sets them too, for programs without WebKitGTK.

namespace ortle::desktop::wasm {

// Sets the settings; once per process, later calls do nothing.
void prepare_engine();

}  // namespace ortle::desktop::wasm
