#pragma once

#include <string>

namespace nimbrel {

// Removes the temporary files that saves of `path` cut short by a kill left behind
// (`<path>.tmp-XXXXXX`, regular files of this user not written in the last minute). Returns
// how many went.
int RemoveStaleSaveFiles(const std::string& path);

} // namespace nimbrel
