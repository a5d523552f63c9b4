#pragma once

#include <string>

namespace nimbrel {

// A folder only this user can enter, for sockets and lock files; ends with "/", empty when
// none can be had. Tried in turn:
//  1. $XDG_RUNTIME_DIR, when it is an absolute path to a real folder (not a link) of this
//     user, closed to group and others;
//  2. <temporary folder>/nimbrel-<uid> ($TMPDIR when absolute, else /tmp), made 0700 when
//     missing; used only when it is such a folder of ours. Anybody can make that name first:
//     a file, a link or a folder of another user there is refused, never entered;
//  3. <cache folder>/nimbrel/run-<host>/ under the home, made 0700 when missing, where no
//     other user can put anything. The host keeps two machines sharing a home apart.
// A socket or lock in a shared folder could be taken first by another user, who would then
// hear what it carries or turn our own starts away.
std::string PrivateRuntimeFolder();

// True when `folder` is an absolute path to a real folder (not a link) of this user that
// group and others may not enter.
bool IsPrivateFolder(const std::string& folder);

} // namespace nimbrel
