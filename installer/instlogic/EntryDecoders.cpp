#include "EntryDecoders.h"

#include <lzma.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace instlogic {

namespace {

// Larger than a disk block and small enough to stay in the cache; memory stays bounded whatever
// the entry's size.
constexpr size_t kLzmaBuffer = 64 * 1024;
constexpr size_t kCopyBuffer = 64 * 1024;
// The decoder's memory limit: the dictionary a header asks for is allocated as asked, so a
// damaged header could claim gigabytes. Our streams use 16 MiB; xz's largest preset 64 MiB.
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
// A fuzzer's headers ask for the largest dictionary the limit allows at every run; the limit's
// refusal path is the same at 4 MiB, which still holds the seeds' 1 MiB dictionaries.
constexpr uint64_t kLzmaMemoryLimit = 4ull << 20;
#else
constexpr uint64_t kLzmaMemoryLimit = 320ull << 20;
#endif

uint64_t ReadLe64(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

}  // namespace

void ByteVectorSink::Begin(uint64_t total) {
  m_total = total;
  m_bytes.clear();
  if (total != kUnknownSize) m_bytes.reserve(static_cast<size_t>(std::min<uint64_t>(total, 1u << 20)));
}

bool ByteVectorSink::Write(uint32_t count, const uint8_t* bytes) {
  if (m_total != kUnknownSize && count > m_total - m_bytes.size()) return false;
  m_bytes.insert(m_bytes.end(), bytes, bytes + count);
  return true;
}

bool ByteVectorSink::End() { return m_total == kUnknownSize || m_bytes.size() == m_total; }

int ArchiveRangeSource::Read(uint8_t* buffer, size_t* size) {
  const uint32_t want = static_cast<uint32_t>(std::min<uint64_t>({*size, m_left, uint64_t{1} << 30}));
  if (want == 0) {
    *size = 0;
    return 0;
  }
  const int32_t got = m_hal.ReadFile(m_handle, buffer, want);
  *size = got > 0 ? static_cast<size_t>(got) : 0;
  m_left -= *size;
  return 0;
}

int ByteVectorSource::Read(uint8_t* buffer, size_t* size) {
  const size_t end = std::min(m_limit, m_bytes.size());
  const size_t n = std::min(*size, end - std::min(m_position, end));
  if (n) std::memcpy(buffer, m_bytes.data() + m_position, n);
  m_position += n;
  *size = n;
  return 0;
}

int LzmaDecompress(ArchiveEntrySink& sink, ByteSource& source) {
  uint8_t header[13];
  size_t have = 0;
  while (have < sizeof header) {
    size_t n = sizeof header - have;
    const int status = source.Read(header + have, &n);
    if (status != 0) return status;
    if (n == 0) return kLzmaHeaderShort;
    have += n;
  }
  const uint64_t size = ReadLe64(header + 5);
  sink.Begin(size);
  // A stream of known size never reaches back further than its own length, so a dictionary
  // larger than that (or than the decoder's 4 KiB least) is never used: ask for no more.
  if (size != kUnknownSize) {
    const uint32_t asked = static_cast<uint32_t>(header[1]) | static_cast<uint32_t>(header[2]) << 8 |
                           static_cast<uint32_t>(header[3]) << 16 | static_cast<uint32_t>(header[4]) << 24;
    const uint64_t needed = std::max<uint64_t>(size, 4096);
    if (asked > needed) {
      for (int i = 0; i < 4; ++i) header[1 + i] = static_cast<uint8_t>(needed >> (8 * i));
    }
  }

  // The decoder takes the header as it stands; the size field tells it whether an end marker
  // closes the stream.
  lzma_stream strm = LZMA_STREAM_INIT;
  if (lzma_alone_decoder(&strm, kLzmaMemoryLimit) != LZMA_OK) {
    sink.End();
    return kLzmaMemoryError;
  }
  auto input = std::make_unique<uint8_t[]>(kLzmaBuffer);
  auto output = std::make_unique<uint8_t[]>(kLzmaBuffer);
  strm.next_in = header;
  strm.avail_in = sizeof header;
  int result = kLzmaOk;
  bool inputEnded = false;
  uint64_t produced = 0;
  for (;;) {
    if (strm.avail_in == 0 && !inputEnded) {
      size_t n = kLzmaBuffer;
      const int status = source.Read(input.get(), &n);
      if (status != 0) {
        result = status;
        break;
      }
      inputEnded = n == 0;
      strm.next_in = input.get();
      strm.avail_in = n;
    }
    strm.next_out = output.get();
    strm.avail_out = kLzmaBuffer;
    const lzma_ret ret = lzma_code(&strm, inputEnded ? LZMA_FINISH : LZMA_RUN);
    const size_t made = kLzmaBuffer - strm.avail_out;
    produced += made;
    if (made && !sink.Write(static_cast<uint32_t>(made), output.get())) {
      result = kLzmaSinkRefused;
      break;
    }
    if (ret == LZMA_STREAM_END) {
      // Bytes after the end of a stream of known size belong to nothing: the stream holds more
      // than its header announces.
      size_t extra = strm.avail_in;
      if (extra == 0 && !inputEnded) {
        uint8_t probe[1];
        size_t n = 1;
        if (source.Read(probe, &n) == 0) extra = n;
      }
      result = extra ? kLzmaDataError : kLzmaOk;
      break;
    }
    if (ret == LZMA_MEM_ERROR || ret == LZMA_MEMLIMIT_ERROR) {
      result = kLzmaMemoryError;
      break;
    }
    if (ret != LZMA_OK) {
      // LZMA_BUF_ERROR: no progress is possible, the input ended before the stream did.
      result = ret == LZMA_BUF_ERROR ? kLzmaDataEnded : kLzmaDataError;
      break;
    }
  }
  lzma_end(&strm);
  const bool complete = sink.End();
  if (result == kLzmaOk && size != kUnknownSize && produced != size) result = kLzmaDataEnded;
  if (result == kLzmaOk && !complete) result = kLzmaSinkRefused;
  return result;
}

bool LzmaDecompressArchiveRange(HalAccess& hal, HalHandle handle, uint64_t storedSize, ArchiveEntrySink& sink) {
  ArchiveRangeSource source(hal, handle, storedSize);
  return LzmaDecompress(sink, source) == kLzmaOk;
}

bool LzmaDecompressToSink(const std::vector<uint8_t>& input, size_t count, ArchiveEntrySink& sink) {
  ByteVectorSource source(input, count == 0 ? input.size() : count);
  return LzmaDecompress(sink, source) == kLzmaOk;
}

bool LzmaDecompressToBuffer(const std::vector<uint8_t>& input, size_t count, std::vector<uint8_t>* output) {
  ByteVectorSink sink(*output);
  return LzmaDecompressToSink(input, count, sink);
}

bool CopyStoredRange(HalAccess& hal, HalHandle handle, uint64_t storedSize, ArchiveEntrySink& sink) {
  sink.Begin(storedSize);
  auto buffer = std::make_unique<uint8_t[]>(kCopyBuffer);
  uint64_t left = storedSize;
  while (left) {
    const uint32_t want = static_cast<uint32_t>(std::min<uint64_t>(left, kCopyBuffer));
    if (hal.ReadFile(handle, buffer.get(), want) != static_cast<int32_t>(want) || !sink.Write(want, buffer.get())) {
      sink.End();
      return false;
    }
    left -= want;
  }
  return sink.End();
}

bool InflateRange(HalAccess& hal, HalHandle handle, uint64_t storedSize, uint64_t contentSize, ArchiveEntrySink& sink) {
  z_stream strm{};
  if (inflateInit(&strm) != Z_OK) return false;
  auto input = std::make_unique<uint8_t[]>(kCopyBuffer);
  auto output = std::make_unique<uint8_t[]>(kCopyBuffer);
  sink.Begin(contentSize);
  uint64_t left = storedSize;
  uint64_t produced = 0;
  bool ended = false;
  bool failed = false;
  while (!ended && !failed) {
    const uint32_t want = static_cast<uint32_t>(std::min<uint64_t>(left, kCopyBuffer));
    const int32_t got = want ? hal.ReadFile(handle, input.get(), want) : 0;
    if (got < 0) {
      failed = true;
      break;
    }
    if (got == 0) break;
    left -= static_cast<uint32_t>(got);
    strm.next_in = input.get();
    strm.avail_in = static_cast<uInt>(got);
    do {
      strm.next_out = output.get();
      strm.avail_out = kCopyBuffer;
      const int ret = inflate(&strm, Z_NO_FLUSH);
      if (ret == Z_NEED_DICT || ret == Z_DATA_ERROR || ret == Z_MEM_ERROR || ret == Z_STREAM_ERROR) {
        failed = true;
        break;
      }
      const uint32_t made = static_cast<uint32_t>(kCopyBuffer - strm.avail_out);
      produced += made;
      // More than the directory announced is cut off with an error.
      if (produced > contentSize || (made && !sink.Write(made, output.get()))) {
        failed = true;
        break;
      }
      if (ret == Z_STREAM_END) {
        ended = true;
        break;
      }
    } while (strm.avail_out == 0 || strm.avail_in > 0);
  }
  inflateEnd(&strm);
  const bool complete = sink.End();
  return ended && !failed && complete && produced == contentSize;
}

}  // namespace instlogic
