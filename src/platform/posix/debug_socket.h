// The address of the debug output: a datagram socket in a per-user folder that only its user can enter.
#pragma once

#include <string>

namespace norvex {

namespace platform {

// "/tmp/norvex-<uid>": the folder (mode 0700) that holds the current user's debug socket.
std::string DebugSocketFolder();
// Test hook: while not empty, `folder` stands in for the user's folder.
void SetDebugSocketFolderForTesting(const std::string& folder);
// The socket itself: DebugSocketFolder() + "/" + kDebugSocketName.
std::string DebugSocketPath();
// True when `folder` is a real directory (no link) of the current user that no
// one else may enter: only then can nobody else have bound a socket in it.
bool IsPrivateFolder(const std::string& folder);
// For a viewer: makes the folder owner-only (or accepts it only when private),
// replaces a socket that nobody listens on any more, and binds a datagram
// socket at DebugSocketPath(). The descriptor, or -1 with errno set
// (EACCES for a folder that is not private, EADDRINUSE when a viewer listens).
int BindDebugSocket();

}  // namespace platform

}  // namespace norvex
