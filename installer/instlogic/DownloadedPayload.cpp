/*
 * Unpacks a feature from its finished download. FindDownloadedPayload picks the first local LZMA
 * source, DecodeDownloadedPayload opens and checks the file, and DecodeCheckedPayload streams its
 * descriptor through the LZMA decoder into the sink. A caller that already holds a checked file
 * can enter at the last step.
 */
#include "DownloadedPayload.h"

#include <unistd.h>

#include <cerrno>

#include "EntryDecoders.h"
#include "InstallLogLines.h"
#include "paths.h"
#include "utf.h"

namespace instlogic {

namespace {

// The bytes of an open descriptor from its current position.
class DescriptorSource : public ByteSource {
 public:
  explicit DescriptorSource(int fd) : m_fd(fd) {}
  int Read(uint8_t* buffer, size_t* size) override {
    for (;;) {
      const ssize_t n = ::read(m_fd, buffer, *size);
      if (n < 0 && errno == EINTR) continue;
      // A read error is reported as ended data, while the real end of the file is a success with
      // size 0.
      if (n < 0) return kLzmaDataEnded;
      *size = static_cast<size_t>(n);
      return 0;
    }
  }

 private:
  int m_fd;
};

}  // namespace

bool FindDownloadedPayload(const FeatureSelection& selection, const CQvsStringW& name, FeatureSource* source) {
  std::vector<FeatureSource> sources;
  if (!selection.GetSources(name, &sources)) return false;
  for (const FeatureSource& s : sources) {
    if (s.kind == kSourceLocalLzma || s.kind == kSourceLocalLzmaAlt) {
      *source = s;
      return true;
    }
  }
  return false;
}

bool DecodeDownloadedPayload(const CQvsStringW& path, const CQvsStringW& digest, ArchiveEntrySink& sink) {
  DigestCheckedFile file;
  if (!file.Open(platform::paths::ToPosixPath(path.View()), digest)) {
    WriteInstallLogBanner(u"The downloaded file does not match its digest: " + path);
    return false;
  }
  if (DecodeCheckedPayload(file, sink)) return true;
  WriteInstallLogBanner(u"The downloaded file cannot be unpacked: " + path);
  return false;
}

bool DecodeCheckedPayload(const DigestCheckedFile& file, ArchiveEntrySink& sink) {
  // The source borrows the descriptor and does not close it, so the file must stay open until
  // decoding ends.
  DescriptorSource source(file.Descriptor());
  return LzmaDecompress(sink, source) == kLzmaOk;
}

}  // namespace instlogic
