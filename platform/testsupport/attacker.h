// A second process that plays a hostile local user in race tests: it swaps a path between what it
// is and a symbolic link, over and over, until the object is destroyed.
#pragma once

#include <sys/types.h>

#include <filesystem>

namespace testsupport {

// The user of the throwaway account "nobody", whom tests that run as the superuser play a second
// local user with.
inline constexpr uid_t kNobodyUid = 65534;

class LinkSwapper {
 public:
  // Forks a process that loops: moves `victim` aside, puts a symbolic link to `target` in its
  // place, then takes the link away and moves the original back. Whatever exists of the two when
  // it stops stays as it is. With `as_user` the process first drops to that user (and the group
  // of the same number), as a second local user would run it; this needs the superuser.
  LinkSwapper(const std::filesystem::path& victim, const std::filesystem::path& target,
              uid_t as_user = static_cast<uid_t>(-1));
  // Stops the process and waits for it.
  ~LinkSwapper();
  LinkSwapper(const LinkSwapper&) = delete;
  LinkSwapper& operator=(const LinkSwapper&) = delete;

  // Waits until the process has done at least `rounds` swaps (so the race really ran).
  void WaitForRounds(long rounds) const;

 private:
  pid_t pid_ = -1;
  volatile long* rounds_ = nullptr;  // shared with the process
};

}  // namespace testsupport
