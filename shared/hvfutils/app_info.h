// The application kind and host that the program using the dialog kit sets once at start-up, the
// About texts, and the program's data folders.
#pragma once

#include <cstdint>
#include <string>

#include "qvs_string.h"

// What the program's host interface answers the dialog kit for a resource: a bitmap id for each
// screen layout (0 to 3) and the resource module that holds them.
struct QvsHostResource {
  std::uint32_t ids[4] = {};
  std::u16string module;
};

// The program's own interface to the dialog kit, set once at start-up; not owned here.
class IQvsApplicationHost {
 public:
  // The kit's queries.
  static constexpr int kQueryTitlebarBitmap = 1;  // the title-bar menu button's picture

  virtual ~IQvsApplicationHost() = default;
  // Answers the query `kind` into `answer`; false when the program has nothing for it.
  virtual bool QueryResource(int kind, QvsHostResource& answer) = 0;
};

// Stores the application kind (7: the installer) and the host interface.
void QvsSetApplicationInfo(int kind, IQvsApplicationHost* host);
// The stored kind, 0 until set.
int QvsGetApplicationKind();
// The stored host, null until set.
IQvsApplicationHost* QvsGetApplicationHost();

// The product caption of the stored application kind.
qvs_text::CQvsStringW GetProductCaption();

// Fills every non-null output: the product caption; "4.0" followed by the translated " (build
// {1})" with the build number; the build date with a comma after the day ("Jun 30, 2016"); and the
// translation of the empty text.
void QvsGetAboutInfo(qvs_text::CQvsStringW* caption, qvs_text::CQvsStringW* version, qvs_text::CQvsStringW* buildDate,
                     qvs_text::CQvsStringW* extra);
// A compiler date text ("Mmm dd yyyy") with a comma inserted at its last blank; a text without a
// blank after its first character is returned unchanged.
qvs_text::CQvsStringW FormatBuildDate(const char* compilerDate);

// The program folder followed by "/qvsdata".
qvs_text::CQvsStringW GetDataDir();
// GetDataDir() followed by "/sounds".
qvs_text::CQvsStringW GetSoundsDir();
// The folder SetImagesDir stored, else GetDataDir() followed by "/images".
qvs_text::CQvsStringW GetImagesDir();
// Stores the images folder; an empty text brings the default back.
void SetImagesDir(const qvs_text::CQvsStringW& folder);
// The title of the top-level window that the dialog kit sends its notifications to.
const char16_t* Get3DWindowName();
