/*
 * Holds one pugixml tree that Load fills, callers edit through its nodes and Save writes back as
 * UTF-8; Clear drops the tree, after which Load and Save return false and the root is a null node.
 */
#include "xml_document.h"

#include <sys/stat.h>

#include <sstream>
#include <string>

#include "atomic_file.h"
#include "files.h"
#include "paths.h"
#include "qvs_log.h"

namespace office {

namespace {

// White-space text is kept and Save writes format_raw, so a loaded file keeps its own indents
// instead of gaining new ones.
constexpr unsigned kParseOptions =
    pugi::parse_default | pugi::parse_ws_pcdata | pugi::parse_comments | pugi::parse_declaration | pugi::parse_pi;

}  // namespace

UDOM_S::UDOM_S() : doc_(std::make_unique<pugi::xml_document>()) {}

UDOM_S::~UDOM_S() = default;

bool UDOM_S::Load(const char16_t* path) {
  if (!path || !doc_) return false;
  const std::string posix = platform::paths::ToPosixPath(std::u16string_view(path));
  doc_->reset();
  const pugi::xml_parse_result result = doc_->load_file(posix.c_str(), kParseOptions);
  if (!result) {
    // Drops whatever was parsed before the error, so a failed Load leaves an empty document.
    doc_->reset();
    return false;
  }
  return true;
}

bool UDOM_S::Save(const char16_t* path, bool durable) {
  if (!path || !doc_) return false;
  const std::string posix = platform::paths::ToPosixPath(std::u16string_view(path));
  struct stat st{};
  // The rename needs write permission on the directory, not on the file, so a file without the
  // owner's write bit must be refused here.
  if (::stat(posix.c_str(), &st) == 0 && (st.st_mode & S_IWUSR) == 0) return false;  // read-only
  std::ostringstream out;
  doc_->save(out, "\t", pugi::format_raw, pugi::encoding_utf8);
  platform::files::AtomicWriteOptions options;
  options.durable = durable;
  platform::files::AtomicFileWriter writer;
  if (writer.Create(std::string_view(posix), options) != platform::kErrorSuccess ||
      writer.Append(out.str()) != platform::kErrorSuccess || writer.Commit() != platform::kErrorSuccess) {
    QvsLogPrintfA("XML document: saving %s failed at step %s", posix.c_str(), writer.FailedStep());
    writer.Abandon();
    return false;
  }
  return true;
}

pugi::xml_node UDOM_S::GetDocumentElement() const { return doc_ ? doc_->document_element() : pugi::xml_node(); }

void UDOM_S::Clear() {
  if (!doc_) return;
  pugi::xml_node root = doc_->document_element();
  if (root)
    while (root.first_child()) root.remove_child(root.first_child());
  doc_.reset();
}

}  // namespace office
