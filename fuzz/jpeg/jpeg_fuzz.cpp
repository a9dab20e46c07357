// Feeds arbitrary bytes to the JPEG loader as a file: it must fail cleanly or decode, never
// crash, leak or read out of bounds. The first byte picks the scale factor and the cut.
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz_folder.h"
#include "jpeg_interface.h"
#include "utf.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  static const std::string path = fuzzsupport::FuzzFolder("jpeg-fuzz") + "/input.jpg";
  static const std::u16string widePath = platform::text::U16(path);
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return 0;
  std::fwrite(data + 1, 1, size - 1, file);
  std::fclose(file);

  const int factors[] = {1, 2, 4, 8, 3, 0};
  const int factor = factors[data[0] % 6];
  hvf_ui::CJpegInterface jpeg;
  if (jpeg.Open(widePath)) {
    // Headers may promise pictures of up to 65500 x 65500; small pictures reach every decoder path
    // while keeping each run short.
    const std::int64_t pixels = static_cast<std::int64_t>(jpeg.GetImageWidth()) * jpeg.GetImageHeight();
    if (pixels <= 256 * 256) {
      platform::ui::Rect cut{data[0] & 0x10 ? 3 : -1, 2, data[0] & 0x20 ? 17 : 100000, 9};
      jpeg.loadImage(factor, data[0] & 0x40 ? &cut : nullptr);
    }
  }
  return 0;
}
