/*
 * Carries numbered text messages over a connected socket. WriteMessage encodes and sends one
 * packet; ReadLoop waits on the socket and a wake pipe, decodes packets and starts a thread for
 * each message to run the handlers. Stop clears m_running and writes to the pipe, which works from
 * another thread or from a handler. The destructor joins the handler threads before it closes the
 * descriptors, so it must not run on one of them.
 */
#include "RunAsChannel.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace instlogic {

bool EncodeRunAsMessage(const RunAsMessage& message, std::string* bytes) {
  CQvsStringW text;
  text.Format(u"%d;", message.code);
  text += message.text;
  if (text.GetLength() > kRunAsMaxCharacters) return false;
  bytes->clear();
  // Low byte first on any machine: "2;" becomes the bytes 32 00 3B 00.
  for (const char16_t c : text.View()) {
    bytes->push_back(static_cast<char>(c & 0xFF));
    bytes->push_back(static_cast<char>(c >> 8));
  }
  return true;
}

bool DecodeRunAsMessage(const char* bytes, size_t size, RunAsMessage* message) {
  if (size % 2 != 0 || size / 2 > kRunAsMaxCharacters) return false;
  std::u16string text;
  for (size_t i = 0; i < size; i += 2)
    text.push_back(static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) | static_cast<uint8_t>(bytes[i + 1]) << 8));
  const size_t semicolon = text.find(u';');
  const std::u16string number = text.substr(0, semicolon);
  // Nine digits at most, so the code below cannot overflow an int. Without a semicolon the whole
  // packet is the number and the text stays empty: "0" is code 0.
  if (number.empty() || number.size() > 9) return false;
  int code = 0;
  for (const char16_t c : number) {
    if (c < u'0' || c > u'9') return false;
    code = code * 10 + (c - u'0');
  }
  if (code > 7) return false;
  message->code = code;
  message->text = semicolon == std::u16string::npos ? CQvsStringW() : CQvsStringW(std::u16string_view(text).substr(semicolon + 1));
  return true;
}

bool GetSocketPeer(int socket, pid_t* pid, uid_t* uid) {
  struct ucred credentials {};
  socklen_t length = sizeof credentials;
  if (::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 || credentials.pid <= 0) return false;
  *pid = credentials.pid;
  *uid = credentials.uid;
  return true;
}

RunAsChannel::~RunAsChannel() {
  Stop();
  JoinHandlers();
  if (m_socket >= 0) ::close(m_socket);
  for (int fd : m_wake)
    if (fd >= 0) ::close(fd);
}

void RunAsChannel::SetSocket(int socket) {
  if (m_socket >= 0) ::close(m_socket);
  m_socket = socket;
}

void RunAsChannel::AddHandler(Handler handler) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_handlers.push_back(std::move(handler));
}

bool RunAsChannel::WriteMessage(const RunAsMessage& message) {
  std::string bytes;
  if (m_socket < 0 || !EncodeRunAsMessage(message, &bytes)) return false;
  std::lock_guard<std::mutex> guard(m_lock);
  // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE, which would end
  // the process.
  const ssize_t written = ::send(m_socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  return written == static_cast<ssize_t>(bytes.size());
}

void RunAsChannel::Stop() {
  m_running = false;
  std::lock_guard<std::mutex> guard(m_lock);
  // The byte stays in the pipe, so a loop that tested m_running just before still wakes from poll.
  if (m_wake[1] >= 0) {
    const char byte = 0;
    [[maybe_unused]] const ssize_t written = ::write(m_wake[1], &byte, 1);
  }
}

void RunAsChannel::JoinHandlers() {
  std::vector<std::thread> threads;
  {
    // Swapped out under the lock but joined outside it: a handler still running may need m_lock
    // for WriteMessage or Stop.
    std::lock_guard<std::mutex> guard(m_lock);
    threads.swap(m_threads);
  }
  for (std::thread& t : threads) t.join();
}

bool RunAsChannel::ReadLoop() {
  if (m_socket < 0) return false;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_wake[0] < 0 && ::pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    char drain[16];
    // Bytes left by an earlier Stop would wake this run at once. The pipe does not block, so the
    // reading ends when it is empty.
    while (::read(m_wake[0], drain, sizeof drain) > 0) {
    }
  }
  m_running = true;
  char buffer[2 * kRunAsMaxCharacters + 2];
  while (m_running) {
    struct pollfd fds[2] = {{m_socket, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (!m_running) break;
    if (!(fds[0].revents & (POLLIN | POLLHUP | POLLERR))) continue;
    // With MSG_TRUNC the result is the packet's full length even when the buffer was too small,
    // which lets the size test below notice a cut packet.
    const ssize_t got = ::recv(m_socket, buffer, sizeof buffer, MSG_TRUNC);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;  // failed, or the other end closed
    RunAsMessage message;
    // A packet longer than the buffer was cut short: it is no message.
    if (static_cast<size_t>(got) > sizeof buffer || !DecodeRunAsMessage(buffer, static_cast<size_t>(got), &message)) continue;
    std::lock_guard<std::mutex> guard(m_lock);
    try {
      // The thread owns copies of the handler list and the message, so it needs no lock while the
      // handlers run.
      m_threads.emplace_back([handlers = m_handlers, message] {
        for (const Handler& handler : handlers) handler(message);
      });
    } catch (const std::system_error&) {
      return false;
    }
  }
  return true;
}

bool RunAsChannel::SendAndWait(const RunAsMessage& message, bool wait) {
  const bool written = WriteMessage(message);
  if (wait && written) ReadLoop();
  return written;
}

}  // namespace instlogic
