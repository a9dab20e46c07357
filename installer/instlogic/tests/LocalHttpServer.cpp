/*
 * Runs a Python server script as a child process and learns from its first line of output which
 * port it took. The constructor spawns the child with its standard output on a pipe and waits for
 * that line; m_port stays 0 when a step fails, so IsRunning must hold before Url gives a usable
 * address. The destructor ends the child and reaps it.
 */
#include "LocalHttpServer.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

extern char** environ;

namespace instlogic_test {

LocalHttpServer::LocalHttpServer(const std::string& certificate, const std::string& key, const std::string& root)
    : m_secure(!certificate.empty()) {
  int fds[2];
  if (pipe(fds) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  std::vector<std::string> args = {"python3", DOWNLOAD_SERVER_SCRIPT};
  if (m_secure) {
    args.push_back(certificate);
    args.push_back(key);
  }
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> variables = {"DOWNLOAD_SERVER_ROOT=" + root};
  for (char** e = environ; *e; ++e) {
    // An inherited value is left out so that the child sees one entry of this name, the one built
    // from `root`. 21 is the length of the name with its `=`.
    if (std::strncmp(*e, "DOWNLOAD_SERVER_ROOT=", 21) != 0) variables.emplace_back(*e);
  }
  std::vector<char*> envp;
  for (auto& v : variables) envp.push_back(v.data());
  envp.push_back(nullptr);
  const int rc = posix_spawnp(&m_pid, "python3", &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent's copy of the write end must go, or fgets would wait forever on a child that exits
  // without printing.
  close(fds[1]);
  if (rc != 0) {
    m_pid = -1;
    close(fds[0]);
    return;
  }
  // The server prints its port once it listens; the read ends at its exit otherwise.
  FILE* out = fdopen(fds[0], "r");
  char line[64] = {};
  if (out && std::fgets(line, sizeof line, out) && std::strncmp(line, "PORT ", 5) == 0) m_port = std::atoi(line + 5);
  if (out) std::fclose(out);
  else close(fds[0]);
}

LocalHttpServer::~LocalHttpServer() {
  if (m_pid > 0) {
    kill(m_pid, SIGTERM);
    int status = 0;
    waitpid(m_pid, &status, 0);
  }
}

std::string LocalHttpServer::Url(const std::string& path) const {
  return std::string(m_secure ? "https" : "http") + "://127.0.0.1:" + std::to_string(m_port) + path;
}

}  // namespace instlogic_test
