#pragma once

namespace nimbrel {

// Start with the system, for the running executable: written or deleted, failures
// ignored; on exactly when the entry exists and names this executable.
void SetStartWithSystem(bool on);
bool StartsWithSystem();

} // namespace nimbrel
