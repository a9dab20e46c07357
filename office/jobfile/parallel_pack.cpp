/*
 * Packs a list of files and folders into an open zip by running three kinds of thread over one
 * bounded queue. The reader appends blocks in archive order, workers claim the oldest unclaimed
 * block and deflate it outside the lock, and the calling thread removes the front block once it is
 * ready. Order therefore comes from the queue and not from which worker finishes first. One mutex
 * and one condition variable cover the queue and the flags that end the threads. The writer
 * decides when everything stops, and the threads are joined before the results are returned.
 */
#include "parallel_pack.h"

#include <sched.h>
#include <zlib.h>

#include <algorithm>
#include <condition_variable>
#include <ctime>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "zip_adapt.h"
#include "zip_os.h"

namespace jobfile {
namespace {

// Deflate can refer back at most this far, so a longer tail of the previous block would gain
// nothing.
constexpr size_t kDictionary = 32768;
// A final, empty fixed-Huffman block: ends a raw deflate stream whose blocks so far were flushed.
constexpr unsigned char kEmptyFinalBlock[2] = {0x03, 0x00};

zip_fileinfo EntryHeaderFor(const zipos::PathStatus& status) {
  zip_fileinfo info{};
  std::tm local{};
  const std::time_t when = status.modified;
  localtime_r(&when, &local);
  // DOS dates cover 1980 to 2107.
  int year = local.tm_year + 1900;
  // An earlier time becomes 1 January 1980, 00:00:00, where tm_mon 0 is January. A time after 2107
  // has just its year lowered and keeps its month, day and clock time.
  if (year < 1980) {
    local = std::tm{};
    local.tm_mday = 1;
    year = 1980;
  } else if (year > 2107) {
    year = 2107;
  }
  info.tmz_date.tm_sec = static_cast<uInt>(local.tm_sec);
  info.tmz_date.tm_min = static_cast<uInt>(local.tm_min);
  info.tmz_date.tm_hour = static_cast<uInt>(local.tm_hour);
  info.tmz_date.tm_mday = static_cast<uInt>(local.tm_mday);
  info.tmz_date.tm_mon = static_cast<uInt>(local.tm_mon);
  info.tmz_date.tm_year = static_cast<uInt>(year);
  info.external_fa = status.attributes;
  return info;
}

struct Block {
  size_t entry = 0;
  bool first = false;
  bool last = false;
  bool folder = false;
  bool open_failed = false;  // the source could not be opened: no entry at all
  bool read_failed = false;  // a read failed: the entry ends before this block
  zipos::PathStatus status;  // of the source, on an entry's first block
  // Shared because the following block holds the same bytes as its previous; they must survive
  // after the writer has dropped this block.
  std::shared_ptr<const std::string> input;
  std::shared_ptr<const std::string> previous;  // the block before, whose tail primes this one
  std::string output;
  uLong crc = 0;
  // Both flags change under the pipeline's mutex. Between taken and ready the worker has the block
  // to itself and fills output and crc without the lock.
  bool taken = false;
  bool ready = false;
  bool deflate_failed = false;
};

// Deflates one block of a file as a piece of one raw deflate stream: primed with the tail of
// the block before, ended with a sync flush (or the stream's end for the last block).
bool DeflateBlock(z_stream& z, Block& block) {
  // A reset keeps the allocated state but forgets the last block, which may belong to another file
  // or may have failed halfway.
  if (deflateReset(&z) != Z_OK) return false;
  const std::string& in = *block.input;
  // An entry's first block has no previous and starts without a dictionary. With 131072-byte
  // blocks, n is 32768 and the tail starts at offset 98304.
  if (block.previous && !block.previous->empty()) {
    const size_t n = std::min(kDictionary, block.previous->size());
    const auto* tail = reinterpret_cast<const Bytef*>(block.previous->data() + block.previous->size() - n);
    if (deflateSetDictionary(&z, tail, static_cast<uInt>(n)) != Z_OK) return false;
  }
  // This CRC covers the block alone, starting from 0, since blocks finish in no fixed order; the
  // writer joins the values later.
  block.crc = crc32(0, reinterpret_cast<const Bytef*>(in.data()), static_cast<uInt>(in.size()));
  block.output.resize(deflateBound(&z, in.size()) + 64);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  const int flush = block.last ? Z_FINISH : Z_SYNC_FLUSH;
  size_t produced = 0;
  for (;;) {
    // The pointer is worked out again on each pass because growing the string can move its buffer.
    z.next_out = reinterpret_cast<Bytef*>(block.output.data() + produced);
    z.avail_out = static_cast<uInt>(block.output.size() - produced);
    const int ret = deflate(&z, flush);
    produced = block.output.size() - z.avail_out;
    if (ret == Z_STREAM_ERROR) return false;
    // A sync flush is complete only when output space is left over; a full buffer may mean bytes
    // are still pending inside zlib. The last block has to reach Z_STREAM_END instead. Z_BUF_ERROR
    // is not a failure here, it leads to a larger buffer or to the end of the loop.
    if (block.last ? ret == Z_STREAM_END : (z.avail_in == 0 && z.avail_out != 0)) break;
    if (z.avail_out == 0) block.output.resize(block.output.size() * 2);
  }
  block.output.resize(produced);
  return true;
}

class Pipeline {
 public:
  // window_ is computed from threads_, so threads_ must stay declared before it. Eight threads
  // give a window of 36 blocks, which limits how much source data waits in memory when the archive
  // is written slowly.
  Pipeline(const std::vector<PackEntry>& entries, const PackOptions& options)
      : entries_(entries),
        block_size_(std::max<size_t>(options.block_size, 1024)),
        threads_(options.threads ? options.threads : AvailableCores()),
        window_(4 * threads_ + 4) {}

  // Good for one call per object, as stop_ and reading_done_ are not set back. The zip handle is
  // used on the calling thread alone.
  std::vector<bool> Run(zipFile zip, PackCounts& counts) {
    std::vector<bool> results(entries_.size(), false);
    if (entries_.empty()) return results;
    std::thread reader([this] { ReadAll(); });
    std::vector<std::thread> workers;
    for (unsigned i = 0; i < threads_; ++i) workers.emplace_back([this] { Deflate(); });
    WriteAll(zip, counts, results);
    {
      // WriteAll may have returned early on a failed write, with the reader waiting for room and
      // blocks still queued. Without this flag and the wake-up, the joins below could wait
      // forever.
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    reader.join();
    for (std::thread& worker : workers) worker.join();
    return results;
  }

 private:
  // Waits for room in the window, then appends the block (false once the writer stopped).
  bool Push(std::unique_ptr<Block> block) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return stop_ || queue_.size() < window_; });
    if (stop_) return false;
    // These blocks have no input to deflate, so they are marked as done and workers pass over
    // them. They still queue up, to be handled in their place.
    if (block->folder || block->open_failed || block->read_failed) block->taken = block->ready = true;
    queue_.push_back(std::move(block));
    changed_.notify_all();
    return true;
  }

  // Reads `size` bytes or up to the end; -1 on a read error.
  static long long ReadFull(zipos::SourceFile& file, char* data, size_t size) {
    // A read may return fewer bytes than asked for, so a short block means the end of the file and
    // not just a short read.
    size_t got = 0;
    while (got < size) {
      const long long n = file.Read(data + got, size - got);
      if (n < 0) return -1;
      if (n == 0) break;
      got += static_cast<size_t>(n);
    }
    return static_cast<long long>(got);
  }

  // Reads one block; null after a read error.
  std::shared_ptr<std::string> ReadBlock(zipos::SourceFile& file) {
    auto data = std::make_shared<std::string>(block_size_, '\0');
    const long long n = ReadFull(file, data->data(), data->size());
    if (n < 0) return nullptr;
    data->resize(static_cast<size_t>(n));
    return data;
  }

  // Returns false only when Push refuses a block because the writer has stopped. A source that
  // fails is reported through its block, and reading goes on with the next entry.
  bool ReadEntry(size_t index) {
    const PackEntry& entry = entries_[index];
    auto start = std::make_unique<Block>();
    start->entry = index;
    start->first = true;
    start->status = zipos::StatPath(entry.source);
    if (entry.is_folder) {
      start->folder = true;
      return Push(std::move(start));
    }
    zipos::SourceFile file;
    if (!start->status.exists || start->status.is_folder || !file.Open(entry.source)) {
      start->open_failed = true;
      return Push(std::move(start));
    }
    // One block is read ahead, so that the last block is known to be the last.
    std::shared_ptr<std::string> current = ReadBlock(file);
    std::shared_ptr<const std::string> previous;
    std::unique_ptr<Block> block = std::move(start);
    for (;;) {
      if (!current) {
        block->read_failed = true;
        return Push(std::move(block));
      }
      // A 65536-byte file in 32768-byte blocks gives two blocks: the read after the second returns
      // nothing, which marks the second as last. An empty file gives one empty block that is both
      // first and last. If the read ahead fails, the current block is not last and goes out with a
      // sync flush, and the next pass queues the failure.
      std::shared_ptr<std::string> next = current->empty() ? std::make_shared<std::string>() : ReadBlock(file);
      block->input = current;
      block->previous = previous;
      block->last = next && next->empty();
      // Copied now because the block is moved away by the push.
      const bool last = block->last;
      if (!Push(std::move(block))) return false;
      if (last) return true;
      previous = current;
      current = next;
      block = std::make_unique<Block>();
      block->entry = index;
    }
  }

  void ReadAll() {
    for (size_t i = 0; i < entries_.size(); ++i)
      if (!ReadEntry(i)) break;
    std::lock_guard<std::mutex> lock(mutex_);
    reading_done_ = true;
    changed_.notify_all();
  }

  void Deflate() {
    z_stream z{};
    // Negative window bits give raw deflate without a zlib header, as a zip entry needs. If this
    // fails the worker still claims blocks and marks them as failed, so the writer is not left
    // waiting for them.
    const bool usable = deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      Block* work = nullptr;
      // Searching from the front picks the block the writer needs soonest. The pointer stays valid
      // after unlocking, because the writer removes a block only once it is ready.
      changed_.wait(lock, [&] {
        if (stop_) return true;
        for (const auto& block : queue_)
          if (!block->taken) {
            work = block.get();
            return true;
          }
        return reading_done_;
      });
      if (!work) break;
      work->taken = true;
      lock.unlock();
      const bool ok = usable && DeflateBlock(z, *work);
      lock.lock();
      work->deflate_failed = !ok;
      work->ready = true;
      changed_.notify_all();
    }
    lock.unlock();
    if (usable) deflateEnd(&z);
  }

  // Takes the next block in order once it is deflated; null when none is left.
  std::unique_ptr<Block> NextReady() {
    std::unique_lock<std::mutex> lock(mutex_);
    // An empty queue alone is not the end, as the reader may just be slower; reading_done_ has to
    // be set too.
    changed_.wait(lock, [&] { return (!queue_.empty() && queue_.front()->ready) || (queue_.empty() && reading_done_); });
    if (queue_.empty()) return nullptr;
    std::unique_ptr<Block> block = std::move(queue_.front());
    queue_.pop_front();
    changed_.notify_all();
    return block;
  }

  void WriteAll(zipFile zip, PackCounts& counts, std::vector<bool>& results) {
    bool whole = false;  // everything of the current entry went in so far
    uLong crc = 0;
    uint64_t length = 0;
    while (std::unique_ptr<Block> block = NextReady()) {
      const PackEntry& entry = entries_[block->entry];
      if (block->folder) {
        if (block->status.is_folder && !entry.stored_name.empty() && entry.stored_name != "/") {
          const zip_fileinfo header = EntryHeaderFor(block->status);
          if (zipOpenNewEntry(zip, entry.stored_name.c_str(), &header, nullptr, 0, nullptr, 0, nullptr, 0, 0) != ZIP_OK ||
              zipCloseFileInZip(zip) != ZIP_OK)
            return;
        }
        results[block->entry] = true;
        continue;
      }
      // The flag for this entry keeps the false it was given in Run.
      if (block->open_failed) continue;
      if (block->first) {
        const zip_fileinfo header = EntryHeaderFor(block->status);
        // The 1 after the level selects raw mode: minizip stores the bytes as they are, since they
        // are already deflated. The zip64 choice has to be made here, from the size found before
        // reading.
        if (zipOpenNewEntry2(zip, entry.stored_name.c_str(), &header, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                             Z_DEFAULT_COMPRESSION, 1, NeedsZip64(block->status.size) ? 1 : 0) != ZIP_OK)
          return;
        ++counts.files_added;
        whole = true;
        crc = 0;
        length = 0;
      }
      bool end = block->last;
      // If the third 131072-byte block cannot be read, the entry closes with length 262144 and its
      // flag is false. A failure on the very first read leaves an empty entry, because the entry
      // was opened just above.
      if (block->read_failed || block->deflate_failed) {
        // What was deflated so far stays a valid entry; the source did not go in whole.
        whole = false;
        end = true;
        if (zipWriteInFileInZip(zip, kEmptyFinalBlock, sizeof kEmptyFinalBlock) != ZIP_OK) return;
      } else {
        if (!block->output.empty() &&
            zipWriteInFileInZip(zip, block->output.data(), static_cast<unsigned>(block->output.size())) != ZIP_OK)
          return;
        // Combining needs the length of the second piece, which is the source length and not the
        // deflated one.
        crc = crc32_combine(crc, block->crc, static_cast<z_off_t>(block->input->size()));
        length += block->input->size();
        counts.bytes_read += block->input->size();
      }
      if (end) {
        // In raw mode minizip has not seen the source bytes, so their length and CRC must be
        // supplied here.
        if (zipCloseFileInZipRaw64(zip, length, crc) != ZIP_OK) return;
        results[block->entry] = whole;
      }
    }
  }

  const std::vector<PackEntry>& entries_;
  const size_t block_size_;
  const unsigned threads_;
  const size_t window_;
  std::mutex mutex_;
  // Reader, workers and writer wait here for different conditions, hence notify_all; waking a
  // single thread could pick one that cannot proceed.
  std::condition_variable changed_;
  std::deque<std::unique_ptr<Block>> queue_;  // in archive order; the front is written next
  bool reading_done_ = false;
  bool stop_ = false;
};

}  // namespace

// The affinity mask respects limits set on the process, which a plain core count may not. The
// fallback covers a failed call, and the max covers hardware_concurrency returning 0 for unknown.
unsigned AvailableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<unsigned>(count);
  }
  return std::max(1u, std::thread::hardware_concurrency());
}

// The counts are added to and not cleared first, so one PackCounts can total several calls.
std::vector<bool> WriteEntriesInParallel(zipFile zip, const std::vector<PackEntry>& entries, PackCounts& counts,
                                         const PackOptions& options) {
  Pipeline pipeline(entries, options);
  return pipeline.Run(zip, counts);
}

}  // namespace jobfile
