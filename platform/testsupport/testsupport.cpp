/*
 * Gives tests temporary folders, copies of artifacts, child processes and whole-file reads and
 * writes. A TempDir owns its folder from construction to destruction. RunTool feeds a child
 * through one pipe and collects both of its output streams through another, strictly in turn:
 * write the input, read to end of file, then wait. A failed mkdtemp throws, while failed copies
 * and file writes pass silently.
 */
#include "testsupport.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>

extern char** environ;

namespace testsupport {
namespace fs = std::filesystem;

TempDir::TempDir() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/hal-test-XXXXXX";
  // mkdtemp replaces the X's in place, so pattern holds the real folder name afterwards.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  // Tests may leave read-only folders behind; make them writable so removal succeeds.
  for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::end(it); it.increment(ec)) {
    // is_directory follows links, so without the symlink test the rights of a folder outside the
    // tree would change. The iterator descends on increment, after the rights were added.
    if (it->is_directory(ec) && !it->is_symlink(ec))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::remove_all(path_, ec);
}

void SaveArtifact(const fs::path& file, std::string_view name) {
  const char* dir = std::getenv("TEST_ARTIFACTS_DIR");
  if (!dir || !*dir) return;
  std::string prefix;
  if (const auto* info = ::testing::UnitTest::GetInstance()->current_test_info())
    prefix = std::string(info->test_suite_name()) + "." + info->name() + "-";
  // Names of parameterised tests contain slashes, which would act as folders: "All/Suite.Case/0-"
  // becomes "All_Suite.Case_0-".
  for (char& c : prefix)
    if (c == '/') c = '_';
  std::error_code ec;
  fs::create_directories(dir, ec);
  const fs::path target = fs::path(dir) / (prefix + (name.empty() ? file.filename().string() : std::string(name)));
  fs::copy(file, target, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
}

void SaveNamedArtifact(const fs::path& file, std::string_view name) {
  const char* dir = std::getenv("TEST_ARTIFACTS_DIR");
  if (!dir || !*dir) return;
  std::error_code ec;
  fs::create_directories(dir, ec);
  fs::copy(file, fs::path(dir) / std::string(name), fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
}

ToolResult RunTool(const std::vector<std::string>& argv, std::string_view stdin_text) {
  ToolResult result;
  if (argv.empty()) return result;
  int out_pipe[2], in_pipe[2];
  // Close-on-exec leaves the child only the copies made by dup2. Otherwise it would hold the write
  // end of its own input and never see that input end.
  if (pipe2(out_pipe, O_CLOEXEC) != 0) return result;
  if (pipe2(in_pipe, O_CLOEXEC) != 0) {
    close(out_pipe[0]);
    close(out_pipe[1]);
    return result;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 2);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop the child's ends: while it held this write end, the read loop below would
  // never reach end of file.
  close(out_pipe[1]);
  close(in_pipe[0]);
  if (rc != 0) {
    close(out_pipe[0]);
    close(in_pipe[1]);
    result.output = "cannot start " + argv[0];
    return result;
  }
  // Small inputs only: the pipe buffer holds them while the child starts.
  size_t written = 0;
  while (written < stdin_text.size()) {
    const ssize_t n = write(in_pipe[1], stdin_text.data() + written, stdin_text.size() - written);
    if (n <= 0) break;
    written += static_cast<size_t>(n);
  }
  // A child that reads to the end of its input finishes only after this close, so it has to come
  // before the read loop.
  close(in_pipe[1]);
  char buf[4096];
  ssize_t n;
  while ((n = read(out_pipe[0], buf, sizeof buf)) > 0) result.output.append(buf, static_cast<size_t>(n));
  close(out_pipe[0]);
  int status = 0;
  if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  return result;
}

bool HaveTool(std::string_view name) {
  // A name with a slash is checked as a path, relative ones included, and PATH is not searched.
  if (name.find('/') != std::string_view::npos) return access(std::string(name).c_str(), X_OK) == 0;
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    if (!dir.empty() && access((dir + "/" + std::string(name)).c_str(), X_OK) == 0) return true;
  }
  return false;
}

void WriteFile(const fs::path& file, std::string_view bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace testsupport
