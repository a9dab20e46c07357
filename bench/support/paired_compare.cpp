/*
 * Times two alternatives against each other and reports their paired ratios, with the helpers such
 * a benchmark needs: a process starter, a scratch folder and the pair count. Every run of a
 * comparison passes through one timing function; the seconds and ratios collect in a result, are
 * reduced to medians and go to the printer. PrintHeader and PrintPaired share their column widths,
 * so a change to one needs the same change in the other.
 */
#include "paired_compare.h"

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <stdexcept>

#include "paths.h"
#include "process.h"
#include "utf.h"

namespace benchsupport {

namespace {

// Preparation stays outside the clock, and the elapsed time is written even when the run fails.
bool TimedRun(const Side& side, double* seconds) {
  if (side.prepare) side.prepare();
  const auto start = std::chrono::steady_clock::now();
  const bool ok = side.run();
  *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!ok) std::fprintf(stderr, "%s: a run failed\n", side.name.c_str());
  return ok;
}

}  // namespace

// Works on its own copy because sorting reorders the values, while ComparePaired keeps its vectors
// in pair order. For {4, 1, 3, 2} the middle two after sorting are 2 and 3, which gives 2.5.
double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t mid = values.size() / 2;
  return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

bool ComparePaired(const Side& ours, const Side& theirs, int pairs, PairedResult* result) {
  *result = {};
  double ignored;
  if (!TimedRun(ours, &ignored) || !TimedRun(theirs, &ignored)) return false;
  for (int i = 0; i < pairs; ++i) {
    double ours_s = 0, theirs_s = 0;
    // The && skips the second side once the first has failed, and a broken pair is not stored, so
    // the three vectors keep equal lengths.
    const bool ok = i % 2 == 0 ? TimedRun(ours, &ours_s) && TimedRun(theirs, &theirs_s)
                               : TimedRun(theirs, &theirs_s) && TimedRun(ours, &ours_s);
    if (!ok) return false;
    result->ours_seconds.push_back(ours_s);
    result->theirs_seconds.push_back(theirs_s);
    result->ratios.push_back(ours_s / theirs_s);
  }
  // The median of the ratios is in general not the ratio of the two medians printed beside it.
  result->median_ratio = Median(result->ratios);
  result->ours_median_seconds = Median(result->ours_seconds);
  result->theirs_median_seconds = Median(result->theirs_seconds);
  return true;
}

void PrintHeader() {
  std::printf("%-30s %-26s %9s %-22s %9s %7s %13s\n", "task", "ours", "seconds", "theirs", "seconds", "ratio",
              "ratio range");
}

void PrintPaired(const std::string& task, const Side& ours, const Side& theirs, const PairedResult& result,
                 double megabytes) {
  const auto [low, high] = std::minmax_element(result.ratios.begin(), result.ratios.end());
  std::printf("%-30s %-26s %9.3f %-22s %9.3f %7.2f %6.2f-%-6.2f", task.c_str(), ours.name.c_str(),
              result.ours_median_seconds, theirs.name.c_str(), result.theirs_median_seconds, result.median_ratio,
              result.ratios.empty() ? 0 : *low, result.ratios.empty() ? 0 : *high);
  if (megabytes > 0) {
    std::printf("  (%.0f vs %.0f MB/s)", megabytes / result.ours_median_seconds,
                megabytes / result.theirs_median_seconds);
  }
  std::printf("  [%zu pairs]\n", result.ratios.size());
  std::fflush(stdout);
}

int RunProgram(const std::vector<std::string>& argv, const std::filesystem::path& working_folder) {
  std::vector<std::u16string> args;
  for (const std::string& a : argv) args.push_back(platform::text::U16(a));
  platform::process::StartOptions options;
  options.working_folder = working_folder;
  options.std_out = platform::process::StdStream::Null();
  options.std_err = platform::process::StdStream::Null();
  platform::process::Process process;
  if (platform::process::StartProcess(args, options, &process) != platform::kErrorSuccess) return -1;
  process.Wait(platform::process::kInfinite);
  uint32_t code = 0;
  if (!process.GetExitCode(&code)) return -1;
  return static_cast<int>(code);
}

ScratchFolder::ScratchFolder(const std::string& prefix) {
  const platform::paths::FolderResult temp = platform::paths::TempFolder();
  if (!temp) throw std::runtime_error("no temporary folder");
  std::string pattern = temp.path + "/" + prefix + "-XXXXXX";
  // mkdtemp replaces the six X characters in place, so the pattern must be writable and holds the
  // real folder name afterwards.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a folder in " + temp.path);
  path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path_, ec);
}

// Text without a leading number makes atoi return 0, which becomes one pair and not the fallback.
int PairsFromArgs(int argc, char** argv, int fallback) { return argc > 1 ? std::max(1, std::atoi(argv[1])) : fallback; }

}  // namespace benchsupport
