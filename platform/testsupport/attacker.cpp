/*
 * Forks a child that keeps swapping a path for a symbolic link while the parent runs its test. The
 * two share one mapped counter: the child adds to it after each pass, and WaitForRounds polls it.
 * The destructor kills and reaps the child before it unmaps the counter.
 */
#include "attacker.h"

#include <grp.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <string>
#include <thread>

namespace testsupport {

LinkSwapper::LinkSwapper(const std::filesystem::path& victim, const std::filesystem::path& target, uid_t as_user) {
  void* shared = mmap(nullptr, sizeof(long), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (shared == MAP_FAILED) throw std::runtime_error("mmap failed");
  rounds_ = static_cast<volatile long*>(shared);
  *rounds_ = 0;
  // The strings are built before the fork because allocating in the child could block on a lock
  // that another thread held at that moment.
  const std::string original = victim.string();
  const std::string aside = original + ".aside";
  const std::string link = target.string();
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    // Only system calls from here on: the child of a threaded program.
    if (as_user != static_cast<uid_t>(-1)) {
      // Groups go first and the user last: once the user is dropped, the process may no longer
      // change its groups.
      if (setgroups(0, nullptr) != 0 || setresgid(as_user, as_user, as_user) != 0 ||
          setresuid(as_user, as_user, as_user) != 0) {
        _exit(1);
      }
    }
    for (;;) {
      if (rename(original.c_str(), aside.c_str()) == 0) {
        symlink(link.c_str(), original.c_str());
        sched_yield();
        unlink(original.c_str());
        rename(aside.c_str(), original.c_str());
      }
      __atomic_add_fetch(const_cast<long*>(rounds_), 1, __ATOMIC_RELAXED);
      sched_yield();
    }
  }
}

LinkSwapper::~LinkSwapper() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    int status;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  if (rounds_) munmap(const_cast<long*>(rounds_), sizeof(long));
}

void LinkSwapper::WaitForRounds(long rounds) const {
  while (__atomic_load_n(rounds_, __ATOMIC_RELAXED) < rounds) {
    // A process that could not become the other user ends at once: fail rather than wait forever.
    int status;
    // WNOHANG makes this a poll: it returns 0 while the child lives.
    if (waitpid(pid_, &status, WNOHANG) == pid_) throw std::runtime_error("the link swapper ended early");
    std::this_thread::yield();
  }
}

}  // namespace testsupport
