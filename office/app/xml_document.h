// UDOM_S: the owner of one XML document that the product and menu configuration read, change
// and save. Users walk and change the nodes directly (pugixml nodes). White-space text is kept
// as read; users skip nodes that are not elements.
#pragma once

#include <memory>
#include <string_view>

#include <pugixml.hpp>

namespace office {

class UDOM_S {
 public:
  UDOM_S();
  virtual ~UDOM_S();
  UDOM_S(const UDOM_S&) = delete;
  UDOM_S& operator=(const UDOM_S&) = delete;

  // Loads the whole file, replacing what the object held. False for a null path, a missing or
  // ill-formed file, and when the object holds no document (after Clear).
  bool Load(const char16_t* path);
  // Writes the document over the file (through a sibling and a rename). False for a null path,
  // a file without write permission, any failure of the write, and when the object holds no
  // document. Without `durable` the file is not forced to the disk (the rename stays atomic), for
  // copies that are written again at every start.
  bool Save(const char16_t* path, bool durable = true);
  // The root element; a null node when there is none.
  pugi::xml_node GetDocumentElement() const;
  // Empties the document and drops it: the object then holds none.
  virtual void Clear();

 private:
  std::unique_ptr<pugi::xml_document> doc_;
};

}  // namespace office
