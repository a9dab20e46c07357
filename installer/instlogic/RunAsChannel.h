// The channel between the installer and its elevated helper: one Unix stream of whole messages
// (SOCK_SEQPACKET), either a socket pair or a listening socket in a fresh folder closed to other
// users. Each end checks the process at the other end (SO_PEERCRED) before it reads anything:
// the installer accepts only the helper it started, the helper only the installer that started
// it.
//
// Wire format, both directions: one message per packet, UTF-16LE without terminator or mark, the
// code in decimal, a semicolon and the text ("%d;%s"). A message holds at most 1023 characters;
// longer ones are never sent and never read (a packet cut short is dropped). Only the first
// semicolon separates: the text keeps any further ones.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "InstTypes.h"

namespace instlogic {

enum RunAsCode : int {
  kRunAsStop = 0,
  kRunAsRunSetup = 1,
  kRunAsStatus = 2,
  kRunAsIdle = 4,
  kRunAsBusy = 5,
  kRunAsResult = 6,
  kRunAsLastError = 7,
};

struct RunAsMessage {
  int code = 0;
  CQvsStringW text;
};

inline constexpr int kRunAsMaxCharacters = 1023;

// "%d;%s" in UTF-16LE; false when the message would be longer than the limit.
bool EncodeRunAsMessage(const RunAsMessage& message, std::string* bytes);
// False for a packet that is no message of codes 0 to 7 (odd length, no number, other code).
bool DecodeRunAsMessage(const char* bytes, size_t size, RunAsMessage* message);

class RunAsChannel {
 public:
  using Handler = std::function<void(const RunAsMessage&)>;

  // Takes the connected socket (or -1).
  explicit RunAsChannel(int socket = -1) : m_socket(socket) {}
  virtual ~RunAsChannel();
  RunAsChannel(const RunAsChannel&) = delete;
  RunAsChannel& operator=(const RunAsChannel&) = delete;

  void SetSocket(int socket);
  int GetSocket() const { return m_socket; }
  void AddHandler(Handler handler);
  // One whole message; false without a socket, for a message over the limit or a short write.
  bool WriteMessage(const RunAsMessage& message);
  // Reads messages until Stop() (true) or until the socket fails or closes (false). Each
  // accepted message is handed to every handler on a thread of its own.
  bool ReadLoop();
  void Stop();
  bool SendAndWait(const RunAsMessage& message, bool wait);
  // Waits for the handler threads started so far.
  void JoinHandlers();

 private:
  int m_socket = -1;
  std::atomic<bool> m_running{false};
  int m_wake[2] = {-1, -1};
  std::mutex m_lock;  // handlers, threads, writes
  std::vector<Handler> m_handlers;
  std::vector<std::thread> m_threads;
};

// The process at the other end of a connected Unix socket; false when unknown.
bool GetSocketPeer(int socket, pid_t* pid, uid_t* uid);

}  // namespace instlogic
