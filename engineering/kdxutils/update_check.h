// UUpdateCheck: what the program knows about itself and about a newer version: the product and
// company texts, the installed release (date "dd.mm.yyyy", build, update web address) and, once
// the program's update check found a newer version during this run, that version's texts.
// The program sets its own information at start-up (SetLocalProgramInfo) and the update check
// what it found (SetLatestProgramInfo).
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

namespace kdx {

struct ProgramInfo {
  std::u16string product;   // e.g. "Halcyra Office (64-bit)"
  std::u16string company;
  std::u16string date;      // release date, day, month and year separated by dots
  std::u16string build;
  std::u16string updateUrl;  // the update web page; empty when there is none
};

// When the program was built: 0 until the program says.
extern std::time_t g_tmBuildTime;
// The build time of a program file. An executable here carries no link time stamp: its last
// write time, which the linker set, stands for it. False, leaving `time` as it was, when the file
// cannot be read.
bool ReadProgramBuildTime(const std::u16string& path, std::time_t& time);

class UUpdateCheck {
 public:
  static void SetLocalProgramInfo(const ProgramInfo& info);
  // A newer version was found: its two texts (status 1); an empty `b` clears it (status 0).
  static void SetLatestProgramInfo(const std::u16string& a, const std::u16string& b);

  std::u16string GetProduct() const;
  std::u16string GetCompnay() const;
  // The installed release: date, build, a third text (the product) and the update address.
  void GetLocalProgramInfo(std::u16string& date, std::u16string& build, std::u16string& third,
                           std::u16string& updateUrl) const;
  // 1 when a newer version is known, 0 otherwise.
  int CheckProgramInfoforUpdates() const;
  void GetLatestProgramInfo(std::u16string& a, std::u16string& b) const;
  // The two texts of the crash reports' file prefix: the product's short name and its build.
  void GetLocalProgramInfoforUpdates(std::u16string& name, std::u16string& version) const;
  // Opens the address with the desktop's web browser; false when it could not be started.
  static bool GotoURL(const std::u16string& url, int showCommand);
};

}  // namespace kdx
