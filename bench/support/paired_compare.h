// Fair comparison of our code with an outside tool: both sides run the same way (here: each as a
// whole process, ours through a small driver program), in pairs whose order alternates, and the
// result is the median of the per-pair time ratios. Alternating the order spreads drift of the
// machine (caches, clock, other load) evenly over both sides, and the median of paired ratios
// ignores the odd disturbed pair.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace benchsupport {

// One side of a comparison: `run` does the timed work and returns false on failure; `prepare`
// (optional) runs untimed before every run, e.g. to remove the previous run's output.
struct Side {
  std::string name;
  std::function<bool()> run;
  std::function<void()> prepare;
};

struct PairedResult {
  std::vector<double> ours_seconds;    // one per pair
  std::vector<double> theirs_seconds;  // one per pair
  std::vector<double> ratios;          // ours / theirs, one per pair
  double median_ratio = 0;
  double ours_median_seconds = 0;
  double theirs_median_seconds = 0;
};

// Runs each side once untimed (to warm caches), then `pairs` timed pairs: even pairs run ours
// first, odd pairs theirs first. Returns false as soon as a run fails (with a message on stderr).
bool ComparePaired(const Side& ours, const Side& theirs, int pairs, PairedResult* result);

// The median of the values (the mean of the middle two for an even count); 0 when empty.
double Median(std::vector<double> values);

// Prints one line: task, both medians, the median ratio and the range of the ratios. With
// `megabytes` above 0 the medians are also given as MB/s.
void PrintPaired(const std::string& task, const Side& ours, const Side& theirs, const PairedResult& result,
                 double megabytes = 0);
void PrintHeader();

// Runs a program from an argument list (no shell) with standard output and error discarded and
// waits for its end. Both sides of a process comparison start through this. Returns the exit
// code, or -1 when the program could not be started.
int RunProgram(const std::vector<std::string>& argv, const std::filesystem::path& working_folder = {});

// A fresh folder below the per-user temporary folder, removed with its contents on destruction.
class ScratchFolder {
 public:
  explicit ScratchFolder(const std::string& prefix);
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// The number of pairs from argv[1] when given (at least 1), else `fallback`.
int PairsFromArgs(int argc, char** argv, int fallback);

}  // namespace benchsupport
