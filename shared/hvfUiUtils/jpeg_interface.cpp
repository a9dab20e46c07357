#include "jpeg_interface.h"

// jpeglib.h needs size_t and FILE declared first.
#include <cstddef>
#include <cstdio>
#include <csetjmp>
#include <jpeglib.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <array>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "memory_status.h"
#include "qvs_log.h"
#include "utf.h"

namespace hvf_ui {

using platform::ui::BitmapInfoHeader;
using platform::ui::DibRowStride;
using platform::ui::DibSection;

// libjpeg reports a fatal error by calling error_exit, which must not return. Ours logs the
// message and jumps back to the setjmp of the loader step that called into libjpeg. Every
// such step keeps only trivially destructible locals between its setjmp and the libjpeg
// calls, so the jump skips no destructor (a C++ exception thrown through libjpeg's C frames
// is not safe).
struct JpegErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  // Kinds of warning already logged for the current picture: damaged data can raise the same
  // warning for every row, and one line in the log says as much. Fixed storage, as nothing
  // called from inside libjpeg may throw.
  std::array<int, 32> warned{};
  std::size_t warnedCount = 0;
};

struct JpegDecompressor {
  jpeg_decompress_struct info;
  bool created = false;
};

namespace {

[[noreturn]] void JpegErrorExit(j_common_ptr info) {
  (*info->err->output_message)(info);
  QvsLogPrintfA("jpeg load failure");
  std::longjmp(reinterpret_cast<JpegErrorManager*>(info->err)->jump, 1);
}

// Warnings (level -1) are logged once per kind and picture; trace messages are dropped, as
// libjpeg's own handler does at trace level 0.
void JpegEmitMessage(j_common_ptr info, int level) {
  if (level >= 0) return;
  auto* manager = reinterpret_cast<JpegErrorManager*>(info->err);
  ++manager->pub.num_warnings;
  const int code = manager->pub.msg_code;
  const auto end = manager->warned.begin() + manager->warnedCount;
  if (std::find(manager->warned.begin(), end, code) != end) return;
  if (manager->warnedCount < manager->warned.size()) manager->warned[manager->warnedCount++] = code;
  (*info->err->output_message)(info);
}

void JpegOutputMessage(j_common_ptr info) {
  char text[JMSG_LENGTH_MAX];
  (*info->err->format_message)(info, text);
  QvsLogPrintfA("libjpeg: %s", text);
}

// Reads a whole file into memory with as few reads as its size allows, instead of libjpeg's
// small ones.
bool ReadWholeFile(const std::string& path, std::vector<std::uint8_t>* data) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info {};
  const std::size_t expected = ::fstat(fd, &info) == 0 && info.st_size > 0 ? static_cast<std::size_t>(info.st_size) : 0;
  data->resize(expected + 1);  // one byte more, so that the first read can reach the end
  std::size_t used = 0;
  bool ok = true;
  for (;;) {
    if (used == data->size()) data->resize(used + std::max<std::size_t>(4096, used / 2));
    const ssize_t got = ::read(fd, data->data() + used, data->size() - used);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      ok = got == 0;
      break;
    }
    used += static_cast<std::size_t>(got);
  }
  ::close(fd);
  data->resize(used);
  return ok;
}

bool IsAllowedFactor(int factor) { return factor == 1 || factor == 2 || factor == 4 || factor == 8; }

}  // namespace

CJpegInterface::CJpegInterface()
    : errorManager(std::make_unique<JpegErrorManager>()),
      decompressor(std::make_unique<JpegDecompressor>()) {
  std::memset(&decompressor->info, 0, sizeof decompressor->info);
}

CJpegInterface::~CJpegInterface() { Close(); }

void CJpegInterface::DestroyAndCloseFile() {
  if (decompressor->created) {
    jpeg_destroy_decompress(&decompressor->info);
    decompressor->created = false;
  }
  jpegData.clear();
  jpegData.shrink_to_fit();
  fileOpen = false;
}

void CJpegInterface::Close() {
  DestroyAndCloseFile();
  dibSection.reset();
  dibBits = nullptr;
  imageWidth = imageHeight = 0;
  loadedWidth = loadedHeight = 0;
  scaleFactor = 1;
}

bool CJpegInterface::Open(const std::u16string& path) {
  Close();
  if (!ReadWholeFile(platform::text::U8(path), &jpegData)) return false;
  fileOpen = true;
  if (!ReadHeader()) {
    DestroyAndCloseFile();
    return false;
  }
  imageWidth = static_cast<int>(decompressor->info.image_width);
  imageHeight = static_cast<int>(decompressor->info.image_height);
  return true;
}

bool CJpegInterface::ReadHeader() {
  jpeg_decompress_struct* info = &decompressor->info;
  info->err = jpeg_std_error(&errorManager->pub);
  errorManager->pub.error_exit = JpegErrorExit;
  errorManager->pub.output_message = JpegOutputMessage;
  errorManager->pub.emit_message = JpegEmitMessage;
  errorManager->warnedCount = 0;
  if (setjmp(errorManager->jump)) return false;
  jpeg_create_decompress(info);
  decompressor->created = true;
  jpeg_mem_src(info, jpegData.data(), static_cast<unsigned long>(jpegData.size()));
  return jpeg_read_header(info, TRUE) == JPEG_HEADER_OK;
}

bool CJpegInterface::StartDecompress(int factor) {
  jpeg_decompress_struct* info = &decompressor->info;
  if (setjmp(errorManager->jump)) return false;
  info->scale_num = 1;
  info->scale_denom = static_cast<unsigned>(factor);
  info->dct_method = JDCT_IFAST;
  // Colour sources come out blue-green-red, the DIB's order, so lines are copied as they are.
  // Other sources keep their own output space and are refused by the component check.
  if (info->out_color_space == JCS_RGB) info->out_color_space = JCS_EXT_BGR;
  return jpeg_start_decompress(info) != FALSE;
}

bool CJpegInterface::DecodeLines(std::uint8_t* line, int x0, int x1, int y0, int y1) {
  jpeg_decompress_struct* info = &decompressor->info;
  if (setjmp(errorManager->jump)) return false;
  const std::size_t stride = dibSection->Stride();
  const std::size_t copyBytes = static_cast<std::size_t>(x1 - x0) * 3;
  // The first kept line is the top of the picture: the last row in memory of a bottom-up DIB.
  std::uint8_t* row = dibSection->Bits() + stride * static_cast<std::size_t>(y1 - y0 - 1);
  JSAMPROW rows[1] = {line};
  while (info->output_scanline < info->output_height) {
    jpeg_read_scanlines(info, rows, 1);
    int n = static_cast<int>(info->output_scanline);
    if (n > y0 && n <= y1) {
      std::memcpy(row, line + static_cast<std::size_t>(x0) * 3, copyBytes);
      row -= stride;
    }
  }
  jpeg_finish_decompress(info);
  return true;
}

BitmapInfoHeader CJpegInterface::FillDibHeader(int width, int height) {
  BitmapInfoHeader header;
  header.size = 40;
  header.width = width;
  header.height = height;
  header.planes = 1;
  header.bitCount = 24;
  header.compression = platform::ui::kBiRgb;
  header.sizeImage = static_cast<std::uint32_t>(static_cast<std::size_t>(height) * DibRowStride(width));
  return header;
}

bool CJpegInterface::loadImage(int factor, const platform::ui::Rect* cut) {
  if (!fileOpen) return false;
  if (!IsAllowedFactor(factor)) {
    QvsLogPrintfA("CJpegInterface::loadImage: unsupported scale factor %d", factor);
    DestroyAndCloseFile();
    return false;
  }
  if (!StartDecompress(factor)) {
    DestroyAndCloseFile();
    return false;
  }
  jpeg_decompress_struct* info = &decompressor->info;
  if (info->out_color_components != 3) {
    DestroyAndCloseFile();
    return false;
  }

  const int outWidth = static_cast<int>(info->output_width);
  const int outHeight = static_cast<int>(info->output_height);
  int x0 = 0, y0 = 0, x1 = outWidth, y1 = outHeight;
  if (cut) {
    if (cut->left > 0 && cut->left < outWidth) x0 = cut->left;
    if (cut->right > 0 && cut->right < outWidth) x1 = cut->right;
    if (cut->top > 0 && cut->top < outHeight) y0 = cut->top;
    if (cut->bottom > 0 && cut->bottom < outHeight) y1 = cut->bottom;
  }
  if (x1 <= x0 || y1 <= y0) {  // a reversed cut would give a picture of negative size
    QvsLogPrintfA("CJpegInterface::loadImage: empty cut rectangle");
    DestroyAndCloseFile();
    return false;
  }
  const int width = x1 - x0;
  const int height = y1 - y0;

  BitmapInfoHeader header = FillDibHeader(width, height);
  if (!IsEnoughFreeMemory(static_cast<std::uint64_t>(width) * height * 4)) {
    QvsLogPrintfA("CJpegInterface::loadImage pre CreateDIBSection failed");
    QVS_DBGCHK("");
  }
  std::unique_ptr<DibSection> dib = DibSection::Create(header);
  if (!dib) {
    QvsLogPrintfA("CJpegInterface::loadImage - CreateDIBSection failed to create bitmap %d x %d", width,
                  height);
    DestroyAndCloseFile();
    return false;
  }

  const std::size_t lineBytes = DibRowStride(outWidth);
  if (!IsEnoughFreeMemory(lineBytes)) {
    QvsLogPrintfA("CJpegInterface::loadImage pre qvs_malloc");
    QVS_DBGCHK("");
  }
  std::unique_ptr<std::uint8_t[]> line(new (std::nothrow) std::uint8_t[lineBytes]);
  if (!line) {
    QvsLogPrintfA("CJpegInterface::loadImage: qvs_malloc failed to alloc %d", static_cast<int>(lineBytes));
    QvsLogPrintf(u"dwAvailPhys=%u KB, dwAvailVirtual=%u KB\n",
                 static_cast<unsigned>(AvailablePhysicalMemory() / 1024),
                 static_cast<unsigned>(AvailableVirtualMemory() / 1024));
    DestroyAndCloseFile();
    return false;
  }

  dibSection = std::move(dib);
  if (!DecodeLines(line.get(), x0, x1, y0, y1)) {
    dibSection.reset();
    DestroyAndCloseFile();
    return false;
  }
  dibBits = dibSection->Bits();
  loadedWidth = width;
  loadedHeight = height;
  scaleFactor = factor;
  DestroyAndCloseFile();
  return true;
}

}  // namespace hvf_ui
