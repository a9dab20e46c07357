// Saves and reopens a job of 100,000 points with a 50 MB attachment through the job document
// (bench_job_driver, a whole process) and does the same work on the same files with Info-ZIP's
// unzip and zip -6, in alternating pairs, printing the median of the paired time ratios
// (ours / theirs).
// Usage: bench_job [pairs]   (default 5)
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "paired_compare.h"

namespace fs = std::filesystem;

namespace {

constexpr long kPoints = 100000;
// 50 shifted left by 20 is 52,428,800 bytes; the message in main shifts back by 20 and so prints
// 50.
constexpr uint64_t kAttachmentBytes = 50ull << 20;

// A scanned field book: 70 % survey text, 30 % incompressible bytes.
void MakeAttachment(const fs::path& path) {
  // The seed is fixed, so repeated runs of one build work on the same attachment.
  uint64_t state = 20261217;
  auto next = [&] {
    // The 64-bit product wraps on overflow, which unsigned arithmetic defines. The shift keeps the
    // upper 31 bits, because the low bits of such a generator repeat after short periods.
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>(state >> 33);
  };
  std::string data;
  data.reserve(kAttachmentBytes);
  char line[96];
  // Text fills the first 36,700,160 bytes; the last line may run past that mark by less than its
  // own length.
  while (data.size() < kAttachmentBytes * 7 / 10) {
    // The longest line, such as 99999,500999.999,6200999.999,149.999,TOPO with its newline, takes
    // 42 characters, so it fits the buffer and n is exactly the length to append.
    const int n = std::snprintf(line, sizeof line, "%u,%.3f,%.3f,%.3f,TOPO\n", next() % 100000,
                                500000.0 + next() % 1000000 / 1000.0, 6200000.0 + next() % 1000000 / 1000.0,
                                100.0 + next() % 50000 / 1000.0);
    data.append(line, static_cast<size_t>(n));
  }
  // Stops when fewer than four bytes of room remain, so the file can end up to three bytes short
  // of kAttachmentBytes but never exceeds the reserved size.
  while (data.size() + 4 <= kAttachmentBytes) {
    const uint32_t v = next();
    data.append(reinterpret_cast<const char*>(&v), 4);
  }
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // driver reads it.
  std::ofstream(path, std::ios::binary).write(data.data(), static_cast<std::streamsize>(data.size()));
}

}  // namespace

int main(int argc, char** argv) {
  using benchsupport::RunProgram;
  using benchsupport::Side;
  const int pairs = benchsupport::PairsFromArgs(argc, argv, 5);
  const benchsupport::ScratchFolder base("bench-job");
  // The job's working folders go into the scratch folder too.
  fs::create_directories(base / "tmp");
  ::setenv("TMPDIR", (base / "tmp").c_str(), 1);
  const std::string driver = BENCH_JOB_DRIVER;
  const fs::path attachment = base / "fieldbook.txt";
  const fs::path job = base / "job.rvp";
  MakeAttachment(attachment);
  std::printf("making a job of %ld points with a %llu MB attachment\n", kPoints,
              static_cast<unsigned long long>(kAttachmentBytes >> 20));
  // The same points without the large attachment: what opening costs for the survey data alone.
  const fs::path note = base / "note.txt", points_job = base / "points.rvp";
  std::ofstream(note) << "field note\n";
  // The driver's make command takes the attachment's name from after the last slash and refuses a
  // path without one, hence the full paths.
  if (RunProgram({driver, "make", job.string(), std::to_string(kPoints), attachment.string()}) != 0 ||
      RunProgram({driver, "make", points_job.string(), std::to_string(kPoints), note.string()}) != 0) {
    std::fprintf(stderr, "the job could not be made\n");
    return 1;
  }

  const fs::path saved = base / "saved.rvp";
  const fs::path zipped = base / "zipped.zip";
  const fs::path out = base / "out";
  // Removes what either side may have written. Without this, zip would update an existing archive
  // instead of building a new one. Paths that don't exist are no error here.
  auto clear = [&] {
    fs::remove_all(out);
    fs::remove(saved);
    fs::remove(zipped);
  };
  const Side open_ours{"bench_job_driver open", [&] { return RunProgram({driver, "open", job.string()}) == 0; }, clear};
  const Side open_theirs{"unzip",
                         [&] { return RunProgram({"unzip", "-q", "-o", job.string(), "-d", out.string()}) == 0; },
                         clear};
  const Side points_ours{"bench_job_driver open",
                         [&] {
                           return RunProgram({driver, "open", points_job.string()}) == 0;
                         },
                         clear};
  const Side points_theirs{
      "unzip + sqlite3 count",
      [&] {
        // sqlite3 starts only after unzip has succeeded, since it reads the database just
        // unpacked.
        return RunProgram({"unzip", "-q", "-o", points_job.string(), "-d", out.string()}) == 0 &&
               RunProgram({"sqlite3", (out / "HXO.db").string(), "SELECT count(*) FROM points;"}) == 0;
      },
      clear};
  // The result goes to a separate file, so job itself stays the same input for every run.
  const Side save_ours{"bench_job_driver resave",
                       [&] { return RunProgram({driver, "resave", job.string(), saved.string()}) == 0; }, clear};
  const Side save_theirs{"unzip + zip -6",
                         [&] {
                           // zip gets out as its second argument so that "." means the unpacked
                           // tree and the entries carry no scratch folder path.
                           return RunProgram({"unzip", "-q", "-o", job.string(), "-d", out.string()}) == 0 &&
                                  RunProgram({"zip", "-6", "-q", "-r", zipped.string(), "."}, out) == 0;
                         },
                         clear};
  const double mb = static_cast<double>(fs::file_size(job)) / (1 << 20);
  struct Task {
    const char* name;
    Side ours, theirs;
  };
  const Task tasks[] = {
      {"open a job of 100,000 points", points_ours, points_theirs},
      {"reopen the job", open_ours, open_theirs},
      {"reopen and save the job", save_ours, save_theirs},
  };
  benchsupport::PrintHeader();
  for (const Task& task : tasks) {
    benchsupport::PairedResult result;
    if (!benchsupport::ComparePaired(task.ours, task.theirs, pairs, &result)) return 1;
    benchsupport::PrintPaired(task.name, task.ours, task.theirs, result, mb);
  }
  // Both archives must exist together for the sizes below, but clear deletes both. It is therefore
  // called once, and the two run steps follow directly without it.
  clear();
  if (!save_ours.run() || !save_theirs.run()) return 1;
  std::printf("job archive %.1f MB; saved again by us %.1f MB, by zip -6 %.1f MB\n", mb,
              static_cast<double>(fs::file_size(saved)) / (1 << 20), static_cast<double>(fs::file_size(zipped)) / (1 << 20));
  return 0;
}
