// One running instance per user: the first start holds a lock in the per-user runtime folder and
// serves a channel (wx IPC over a Unix socket beside the lock, topic "KESTRAD_TOPIC"); a later
// start hands its command line to it and ends.
//
// The lock decides which start is the first (a start whose first instance was killed becomes the
// first). The channel accepts only peers of the same user (SO_PEERCRED), only its topic, and at
// most kMaxCommandLineBytes of command line. A hand-over waits for the first instance's
// acknowledgement.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace office {

inline constexpr std::size_t kMaxCommandLineBytes = 32 * 1024;

class InstanceChannel {
 public:
  enum class Claim { kFirst, kSecond, kFailed };

  // `name` names the lock and the socket in the runtime folder ("HalcyraOffice").
  explicit InstanceChannel(std::u16string name);
  ~InstanceChannel();
  InstanceChannel(const InstanceChannel&) = delete;
  InstanceChannel& operator=(const InstanceChannel&) = delete;

  // Takes the lock when it is free (kFirst, held until destruction); kSecond while another
  // process holds it; kFailed when the runtime folder or the lock file cannot be used.
  Claim TryClaim();

  // The first instance: serves the channel. `open` receives each handed-over command line (on the
  // UI thread, after the acknowledgement went out; an empty one only asks to be brought to the
  // front). False when the socket cannot be made.
  bool Serve(std::function<void(const std::u16string&)> open);

  // A later start: hands `commandLine` over, retrying while the first instance is still coming up,
  // and becomes the first instead (kFirst, lock held) when the lock is freed meanwhile. kSecond
  // when the first instance acknowledged, kFailed when the command line is too long or no
  // acknowledgement came within `timeoutSeconds`: the limit bounds the whole exchange (connecting,
  // handshake, command line, acknowledgement), also with a first instance that accepts and stays
  // silent.
  Claim HandOver(const std::u16string& commandLine, int timeoutSeconds);

  // The socket's path ("" before a claim).
  const std::string& SocketPath() const { return socketPath_; }

 private:
  bool Locate();
  bool SendOnce(const std::string& utf8, int timeoutSeconds);

  std::u16string name_;
  std::string lockPath_;
  std::string socketPath_;
  int lockFd_ = -1;
  class Server;
  std::unique_ptr<Server> server_;
};

}  // namespace office
