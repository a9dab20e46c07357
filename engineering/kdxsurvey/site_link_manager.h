// CYardcastManager: the survey library's manager of the links to site devices (remote
// connections and the file transfers over them). The main window registers itself as the
// manager's window, on which the manager keeps its connection timer (1041). Stand-in: the calls
// are recorded (engineering/recorder); a transfer is ongoing while the scripted answer says so.
#pragma once

namespace platform::framework {
class CWnd;
}

namespace kdx {

// The manager's timer on its window.
inline constexpr unsigned kSiteLinkTimer = 1041;

class CYardcastManager {
 public:
  // The window that carries the manager's timer (the main window), null when none.
  static platform::framework::CWnd* m_pWnd;

  // Starts the connections that wait (on the timer).
  static void StartRemoteConnections();
  // Whether a file transfer runs on any link (scripted "CYardcastManager::HasOngoingFileTransfer",
  // default none).
  static bool HasOngoingFileTransfer();
  static void CancelOngoingFileTransfer();
  // Ends every link; `wait` waits until they are closed.
  static void DisconnectAll(bool wait);
};

}  // namespace kdx
