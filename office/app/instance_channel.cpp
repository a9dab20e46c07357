#include "instance_channel.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <wx/app.h>
#include <wx/sckipc.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "paths.h"
#include "qvs_log.h"
#include "utf.h"

namespace office {

namespace {

constexpr const char* kTopic = "KESTRAD_TOPIC";
constexpr const char* kAckItem = "ack";

// True when the peer of the connected Unix socket runs as this process's user.
bool PeerIsSameUser(wxSocketBase* socket) {
  if (!socket) return false;
  ucred credentials{};
  socklen_t length = sizeof credentials;
  if (::getsockopt(static_cast<int>(socket->GetSocket()), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
    return false;
  return credentials.uid == ::geteuid();
}

// Ends this process's connections to the Unix socket `path` (shutdown, not close: the socket
// stays its owner's to close), so that a wait on one of them returns at once.
void ShutDownConnectionsTo(const std::string& path) {
  DIR* folder = ::opendir("/proc/self/fd");
  if (!folder) return;
  while (const dirent* entry = ::readdir(folder)) {
    char* end = nullptr;
    const long fd = std::strtol(entry->d_name, &end, 10);
    if (end == entry->d_name || *end != '\0' || fd == ::dirfd(folder)) continue;
    struct stat st {};
    if (::fstat(static_cast<int>(fd), &st) != 0 || !S_ISSOCK(st.st_mode)) continue;
    sockaddr_un peer{};
    socklen_t length = sizeof peer;
    if (::getpeername(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&peer), &length) != 0 ||
        peer.sun_family != AF_UNIX || length <= offsetof(sockaddr_un, sun_path))
      continue;
    const std::string name(peer.sun_path, ::strnlen(peer.sun_path, length - offsetof(sockaddr_un, sun_path)));
    if (name == path) ::shutdown(static_cast<int>(fd), SHUT_RDWR);
  }
  ::closedir(folder);
}

// Holds a hand-over to its time limit: wx's connection waits up to ten minutes for each answer
// and cannot be interrupted from outside, so at the limit the connections to the running
// instance are shut down, which ends any wait on them. Ends (and stops watching) when destroyed.
class HandOverLimit {
 public:
  HandOverLimit(std::string socketPath, std::chrono::steady_clock::time_point deadline)
      : socketPath_(std::move(socketPath)), deadline_(deadline), watcher_([this] { Watch(); }) {}
  ~HandOverLimit() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    changed_.notify_all();
    watcher_.join();
  }
  HandOverLimit(const HandOverLimit&) = delete;
  HandOverLimit& operator=(const HandOverLimit&) = delete;

 private:
  void Watch() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (changed_.wait_until(lock, deadline_, [this] { return done_; })) return;
    // Over time: a connection made after this one is refused by the caller's own check of the
    // limit, but one may be on its way; keep ending them until the caller gives up.
    while (!done_) {
      ShutDownConnectionsTo(socketPath_);
      changed_.wait_for(lock, std::chrono::milliseconds(50), [this] { return done_; });
    }
  }

  const std::string socketPath_;
  const std::chrono::steady_clock::time_point deadline_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool done_ = false;
  std::thread watcher_;
};

class ServerConnection : public wxTCPConnection {
 public:
  explicit ServerConnection(std::function<void(const std::u16string&)>* open) : open_(open) {}

  bool OnExecute(const wxString&, const void* data, size_t size, wxIPCFormat) override {
    if (!Trusted()) return false;
    if (size > kMaxCommandLineBytes) {
      QvsLogPrintfA("Instance channel: a command line of %zu bytes was refused", size);
      return false;
    }
    std::string text(static_cast<const char*>(data), size);
    if (const auto nul = text.find('\0'); nul != std::string::npos) text.resize(nul);
    const std::u16string commandLine = platform::text::U16(text);
    auto* open = open_;
    // The open may show dialogs: it runs after this exchange, not inside it.
    if (wxTheApp) wxTheApp->CallAfter([open, commandLine] { (*open)(commandLine); });
    return true;
  }

  const void* OnRequest(const wxString&, const wxString& item, size_t* size, wxIPCFormat) override {
    if (!Trusted() || item != kAckItem) return nullptr;
    static const char kOk[] = "ok";
    *size = sizeof kOk;
    return kOk;
  }

 private:
  // Only peers of our own user are served; anything else ends the conversation.
  bool Trusted() {
    if (PeerIsSameUser(m_sock)) return true;
    QvsLogPrintfA("Instance channel: a peer of another user was refused");
    Disconnect();
    return false;
  }

  std::function<void(const std::u16string&)>* open_;
};

class ClientConnection : public wxTCPConnection {
 public:
  void SetSocketTimeout(int seconds) {
    if (m_sock) m_sock->SetTimeout(seconds);
  }
};

class Client : public wxTCPClient {
 public:
  wxConnectionBase* OnMakeConnection() override { return new ClientConnection; }
};

}  // namespace

class InstanceChannel::Server : public wxTCPServer {
 public:
  explicit Server(std::function<void(const std::u16string&)> open) : open_(std::move(open)) {}
  wxConnectionBase* OnAcceptConnection(const wxString& topic) override {
    if (topic != kTopic) return nullptr;  // another topic is refused
    return new ServerConnection(&open_);
  }

 private:
  std::function<void(const std::u16string&)> open_;
};

InstanceChannel::InstanceChannel(std::u16string name) : name_(std::move(name)) {}

InstanceChannel::~InstanceChannel() {
  server_.reset();
  if (lockFd_ >= 0) {
    ::unlink(socketPath_.c_str());
    ::close(lockFd_);  // releases the lock
  }
}

bool InstanceChannel::Locate() {
  if (!socketPath_.empty()) return true;
  const platform::paths::FolderResult folder = platform::paths::RuntimeFolder();
  if (!folder) {
    QvsLogPrintfA("Instance channel: no runtime folder: %s", folder.reason.c_str());
    return false;
  }
  const std::string base = folder.path + "/" + platform::text::U8(name_);
  lockPath_ = base + ".lock";
  socketPath_ = base + ".ipc";
  return true;
}

InstanceChannel::Claim InstanceChannel::TryClaim() {
  if (lockFd_ >= 0) return Claim::kFirst;
  if (!Locate()) return Claim::kFailed;
  const int fd = ::open(lockPath_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    QvsLogPrintfA("Instance channel: cannot open the lock %s", lockPath_.c_str());
    return Claim::kFailed;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return errno == EWOULDBLOCK ? Claim::kSecond : Claim::kFailed;
  }
  lockFd_ = fd;
  return Claim::kFirst;
}

bool InstanceChannel::Serve(std::function<void(const std::u16string&)> open) {
  if (lockFd_ < 0) return false;
  // A socket left by a killed first instance is ours to replace: we hold the lock.
  ::unlink(socketPath_.c_str());
  server_ = std::make_unique<Server>(std::move(open));
  if (!server_->Create(wxString::FromUTF8(socketPath_))) {
    QvsLogPrintfA("Instance channel: cannot serve %s", socketPath_.c_str());
    server_.reset();
    return false;
  }
  return true;
}

bool InstanceChannel::SendOnce(const std::string& utf8, int timeoutSeconds) {
  Client client;
  std::unique_ptr<wxConnectionBase> connection(
      client.MakeConnection("localhost", wxString::FromUTF8(socketPath_), kTopic));
  if (!connection) return false;
  static_cast<ClientConnection*>(connection.get())->SetSocketTimeout(timeoutSeconds);
  bool acknowledged = false;
  if (connection->Execute(utf8.c_str(), utf8.size() + 1, wxIPC_UTF8TEXT)) {
    size_t size = 0;
    const void* reply = connection->Request(kAckItem, &size);
    acknowledged = reply && size >= 2 && std::string(static_cast<const char*>(reply), 2) == "ok";
  }
  connection->Disconnect();
  return acknowledged;
}

InstanceChannel::Claim InstanceChannel::HandOver(const std::u16string& commandLine, int timeoutSeconds) {
  if (!Locate()) return Claim::kFailed;
  const std::string utf8 = platform::text::U8(commandLine);
  if (utf8.size() + 1 > kMaxCommandLineBytes) {
    QvsLogPrintfA("Instance channel: the command line is too long to hand over (%zu bytes)", utf8.size());
    return Claim::kFailed;
  }
  // The limit holds for the whole hand-over: connecting, the topic's handshake, the command
  // line and the acknowledgement, over every retry.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  const HandOverLimit limit(socketPath_, deadline);
  while (true) {
    const Claim claim = TryClaim();
    if (claim != Claim::kSecond) return claim;  // the first instance went away: we are the first now
    const auto left = std::chrono::duration_cast<std::chrono::seconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    if (SendOnce(utf8, static_cast<int>(left.count()))) return Claim::kSecond;
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  QvsLogPrintfA("Instance channel: the running instance did not acknowledge the hand-over within %d s", timeoutSeconds);
  return Claim::kFailed;
}

}  // namespace office
