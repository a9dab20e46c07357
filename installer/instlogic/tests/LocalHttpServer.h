// Starts download_server.py on a free loopback port for the duration of a test.
#pragma once

#include <sys/types.h>

#include <string>

namespace instlogic_test {

class LocalHttpServer {
 public:
  // Plain HTTP; with a certificate and key, HTTPS. "/files/<path>" serves the files below `root`.
  explicit LocalHttpServer(const std::string& certificate = {}, const std::string& key = {}, const std::string& root = {});
  ~LocalHttpServer();
  LocalHttpServer(const LocalHttpServer&) = delete;
  LocalHttpServer& operator=(const LocalHttpServer&) = delete;

  bool IsRunning() const { return m_port != 0; }
  // "http://127.0.0.1:<port>" + path (or https).
  std::string Url(const std::string& path) const;

 private:
  pid_t m_pid = -1;
  int m_port = 0;
  bool m_secure = false;
};

}  // namespace instlogic_test
