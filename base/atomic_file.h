#pragma once

#include <string>
#include <string_view>

namespace nimbrel {

// Outcome of a file operation; Message says what failed and where, ready for Error.log.
struct FileResult
{
    bool Ok = true;
    std::string Message;

    explicit operator bool() const { return Ok; }
    static FileResult Failure(std::string message) { return {false, std::move(message)}; }
};

// Reads the whole file into bytes. A file that does not exist gives Ok with missing set
// and empty bytes; any other failure (no permission, a folder...) is reported.
FileResult ReadWholeFile(const std::string& path, std::string& bytes, bool& missing);

// Replaces the file by bytes so that a crash or kill at any moment leaves either the old
// file or the complete new one: a temporary file in the same folder is written, flushed to
// disk and renamed over the target. An existing file's permission bits are kept as far as
// keptModeMask lets them (0700: a file that holds secrets loses what group and others had);
// a new file gets newFileMode. On failure the old file is untouched and no temporary file
// stays. A path that is a symbolic link is saved through it: its target is replaced, the
// link stays. Something other than a regular file in the target's place is refused.
FileResult WriteFileAtomically(const std::string& path, std::string_view bytes,
                               unsigned newFileMode = 0600, unsigned keptModeMask = 07777);

} // namespace nimbrel
