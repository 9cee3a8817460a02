// ServerLifetime: keeps the server process alive while any client holds an object or a
// server lock, following COM's CoAddRefServerProcess / CoReleaseServerProcess pattern. When
// the count drops to zero COM stops handing out the class object (on Windows; Wine does
// not suspend it), and the server thread's message loop is told to end. The loop ends only
// if the count is still zero when it gets that news, so a client that slipped in meanwhile
// keeps the server.
#pragma once

#include <windows.h>

namespace share_props {

class ServerLifetime {
 public:
  explicit ServerLifetime(DWORD serverThreadId) noexcept : serverThreadId_(serverThreadId) {}
  ServerLifetime(const ServerLifetime&) = delete;
  ServerLifetime& operator=(const ServerLifetime&) = delete;

  // One per live object and per IClassFactory::LockServer(TRUE).
  void AddReference() noexcept;
  void ReleaseReference() noexcept;
  bool InUse() const noexcept { return references_ > 0; }

  // Pumps the server thread's messages (COM delivers calls to an apartment-threaded server
  // through them) until the last reference is gone, or until no client has come within
  // firstClientTimeoutMs of the start: COM starts the server for a client that is waiting,
  // so a server nobody comes to is one whose client went away.
  void RunUntilUnused(UINT firstClientTimeoutMs);

 private:
  const DWORD serverThreadId_;
  volatile LONG references_ = 0;
  bool everUsed_ = false;
};

}  // namespace share_props
