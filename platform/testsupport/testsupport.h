// Test helpers shared by every folder's tests.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

// A fresh private folder under $TMPDIR (or /tmp), removed with its contents on destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// When TEST_ARTIFACTS_DIR names a folder, copies the file (or folder) there under `name`
// (default: its own file name), prefixed with the running test's name. Otherwise does nothing.
void SaveArtifact(const std::filesystem::path& file, std::string_view name = {});

// The same under exactly `name`, for artifacts that others look for by name.
void SaveNamedArtifact(const std::filesystem::path& file, std::string_view name);

struct ToolResult {
  int exit_code = -1;  // the program's exit status, or -1 when it could not be started or was killed
  std::string output;  // standard output and standard error, interleaved
};

// Runs an outside program from an argument list (no shell), with optional standard input.
ToolResult RunTool(const std::vector<std::string>& argv, std::string_view stdin_text = {});

// True when the program is found on PATH (or is an existing absolute path).
bool HaveTool(std::string_view name);

// Writes bytes to a file, creating or truncating it; reads a whole file (empty when missing).
void WriteFile(const std::filesystem::path& file, std::string_view bytes);
std::string ReadFile(const std::filesystem::path& file);

}  // namespace testsupport
