/*
 * Counts references alongside COM's own process count and turns the drop to zero into a thread
 * message that RunUntilUnused reads. Because the news is posted, the loop can look at the count
 * again when it arrives. A timer, killed the first time it fires, covers a server that nobody ever
 * referenced.
 */
#include "server_lifetime.h"

#include <objbase.h>

namespace share_props {
namespace {

// A thread message of our own: WM_QUIT would also end modal loops that COM may run.
constexpr UINT kLastReferenceGone = WM_APP + 1;

}  // namespace

void ServerLifetime::AddReference() noexcept {
  CoAddRefServerProcess();
  InterlockedIncrement(&references_);
  everUsed_ = true;
}

void ServerLifetime::ReleaseReference() noexcept {
  CoReleaseServerProcess();
  if (InterlockedDecrement(&references_) == 0) {
    PostThreadMessageW(serverThreadId_, kLastReferenceGone, 0, 0);
  }
}

void ServerLifetime::RunUntilUnused(UINT firstClientTimeoutMs) {
  UINT_PTR firstClientTimer = SetTimer(nullptr, 0, firstClientTimeoutMs, nullptr);
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (message.hwnd == nullptr && message.message == kLastReferenceGone) {
      if (!InUse()) {
        break;
      }
      continue;
    }
    // A timer without a window gets its ID from SetTimer, and WM_TIMER carries that ID in wParam.
    if (message.hwnd == nullptr && message.message == WM_TIMER &&
        message.wParam == firstClientTimer) {
      KillTimer(nullptr, firstClientTimer);
      firstClientTimer = 0;
      if (!everUsed_) {
        break;
      }
      continue;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  if (firstClientTimer != 0) {
    KillTimer(nullptr, firstClientTimer);
  }
}

}  // namespace share_props
