// A downloaded or cached file (feature, language pack, licence, installer) checked against its
// SHA-1 right before use. The check runs on the open descriptor, and the caller reads or starts
// the file through that same descriptor, so what was checked is what is used.
#pragma once

#include <string>

#include "InstTypes.h"

namespace instlogic {

class DigestCheckedFile {
 public:
  DigestCheckedFile() = default;
  ~DigestCheckedFile();
  DigestCheckedFile(const DigestCheckedFile&) = delete;
  DigestCheckedFile& operator=(const DigestCheckedFile&) = delete;

  // Opens the file (a symbolic link as the last component is refused) and compares the SHA-1 of
  // its bytes, as upper-case hexadecimal, exactly with `digest`. False for an empty digest, a
  // file that cannot be read or a digest that differs; the file is then closed.
  bool Open(const std::string& path, const CQvsStringW& digest);
  // The open descriptor, positioned at the start; -1 when not open.
  int Descriptor() const { return m_fd; }
  // "/proc/self/fd/<n>": names the checked file for a program started from it.
  std::string DescriptorPath() const;

 private:
  void Close();
  int m_fd = -1;
};

}  // namespace instlogic
