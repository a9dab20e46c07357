/*
 * Passes each link request to the shared call recorder under its qualified name and does no
 * network work itself; only the transfer query uses the recorder's answer, where a nonzero value
 * means a transfer is running.
 */
#include "site_link_manager.h"

#include "recorder.h"

namespace kdx {

platform::framework::CWnd* CYardcastManager::m_pWnd = nullptr;

void CYardcastManager::StartRemoteConnections() {
  CallRecorder::Instance().Call("CYardcastManager::StartRemoteConnections", {}, 0);
}

bool CYardcastManager::HasOngoingFileTransfer() {
  return CallRecorder::Instance().Call("CYardcastManager::HasOngoingFileTransfer", {}, 0) != 0;
}

void CYardcastManager::CancelOngoingFileTransfer() {
  CallRecorder::Instance().Call("CYardcastManager::CancelOngoingFileTransfer", {}, 0);
}

void CYardcastManager::DisconnectAll(bool wait) {
  CallRecorder::Instance().Call("CYardcastManager::DisconnectAll", {RecArg(wait)}, 0);
}

}  // namespace kdx
