// The XML exchange of the survey-code library, and the layers it names.
#include <pugixml.hpp>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>

#include "atomic_file.h"
#include "db_objects.h"
#include "files.h"
#include "paths.h"
#include "qvs_string.h"
#include "recorder.h"
#include "survey_calls.h"
#include "survey_doc.h"
#include "utf.h"

namespace kdx {

namespace {

using platform::text::U16;
using platform::text::U8;

using qvs_text::QvsToLower;

std::u16string Attribute(const pugi::xml_node& node, const char* name) { return U16(node.attribute(name).as_string()); }

// The whole file, read only when it is a regular file (a pipe or a device is never waited on)
// and no more of it than it held when it was opened; false when it cannot be read.
bool ReadRegularFile(const std::u16string& path, std::string& text) {
  namespace pf = platform::files;
  pf::OpenResult opened =
      pf::OpenFile(path, pf::kGenericRead, pf::kShareAll, pf::Disposition::kOpenExisting, pf::kFlagRegularFileOnly);
  std::uint64_t size = 0;
  // GetSize answers 64 bits, so the comparison with max_size keeps the cast below from cutting off
  // a size that std::size_t cannot hold.
  if (!opened || opened.file.GetSize(&size) != platform::kErrorSuccess || size > text.max_size()) return false;
  text.resize(static_cast<std::size_t>(size));
  std::size_t done = 0;
  while (done < text.size()) {
    std::size_t got = 0;
    // One read may deliver fewer bytes than asked for, so each round asks for the remainder behind
    // what has already arrived.
    if (opened.file.Read(text.data() + done, text.size() - done, &got) != platform::kErrorSuccess) return false;
    if (got == 0) break;  // it shrank: what it still holds is read
    done += got;
  }
  text.resize(done);
  return true;
}

}  // namespace

int USvyCodeLib::ImportXML(const std::u16string& path, bool replace, bool quiet, bool withLayers,
                           std::vector<USvyXmlLayer>& layers) {
  CallRecorder::Instance().Call("USvyCodeLib::ImportXML", {RecArg(path), RecArg(replace), RecArg(quiet), RecArg(withLayers)}, 0);
  pugi::xml_document xml;
  std::string text;
  if (!ReadRegularFile(path, text) || !xml.load_buffer(text.data(), text.size())) return -1;
  const pugi::xml_node root = xml.child("SurveyCodes");
  if (!root) return -1;

  // The codes are gathered here first and reach codes_ only after the whole list has passed. A
  // nameless code in tenth place therefore leaves the library as it was, instead of with nine
  // codes merged.
  std::vector<USvyCode> read;
  for (const pugi::xml_node& node : root.children("Code")) {
    USvyCode code{Attribute(node, "name"), Attribute(node, "description"), Attribute(node, "layer")};
    if (code.name.empty()) return -1;  // a code without a name is no survey code: nothing is taken
    read.push_back(std::move(code));
  }
  for (USvyCode& code : read) {
    const std::u16string key = QvsToLower(code.name);
    // The search runs over codes_ as it stands now, including codes added in earlier rounds. If
    // the file holds "IP" and later "ip", the second takes the place of the first: one entry
    // stays, spelled "ip", at the position of the first. A replaced code keeps its place in the
    // order.
    auto same = std::find_if(codes_.begin(), codes_.end(), [&](const USvyCode& c) { return QvsToLower(c.name) == key; });
    if (same != codes_.end())
      *same = std::move(code);
    else
      codes_.push_back(std::move(code));
  }
  for (const pugi::xml_node& node : root.children("Layer")) {
    // A missing colour attribute reads as 0. The layers are appended to what the caller's vector
    // already holds, and entries without a name are passed by without failing the import.
    USvyXmlLayer layer{Attribute(node, "name"), node.attribute("colour").as_uint()};
    if (!layer.name.empty()) layers.push_back(std::move(layer));
  }
  // Counts the Code elements read, not the growth of the library: "IP" and "ip" in one file answer
  // 2 though they end as one entry.
  return static_cast<int>(read.size());
}

int USvyCodeLib::ExportXML(USurveyDoc* doc, const std::u16string& path, bool a, bool b, const void* nameMap) {
  CallRecorder::Instance().Call("USvyCodeLib::ExportXML", {RecArg(doc), RecArg(path), RecArg(a), RecArg(b), RecArg(nameMap)}, 0);
  pugi::xml_document xml;
  pugi::xml_node root = xml.append_child("SurveyCodes");
  std::set<std::u16string> layerKeys;
  std::vector<std::u16string> layerNames;
  for (const USvyCode& code : codes_) {
    pugi::xml_node node = root.append_child("Code");
    node.append_attribute("name") = U8(code.name).c_str();
    node.append_attribute("description") = U8(code.description).c_str();
    node.append_attribute("layer") = U8(code.layer).c_str();
    // insert reports true only for the first spelling of a layer, so codes on "Road", "ROAD" and
    // "Road" give one Layer element named "Road". The set finds repeats, while the vector keeps
    // the order of first use for the output.
    if (!code.layer.empty() && layerKeys.insert(QvsToLower(code.layer)).second) layerNames.push_back(code.layer);
  }
  for (const std::u16string& name : layerNames) {
    pugi::xml_node node = root.append_child("Layer");
    node.append_attribute("name") = U8(name).c_str();
    UDBLayer layer(doc);
    const ObjectId id = doc ? doc->GetLayerId(name) : 0;
    // The colour is 0 when there is no document, when the job lacks the layer or when it does not
    // load. The test of id comes first so that Load is not tried with 0.
    node.append_attribute("colour") = id && layer.Load(id) ? layer.GetColour() : 0u;
  }
  // The XML is built completely in memory before the writer is created, so the target is not
  // involved until the text is ready.
  std::ostringstream text;
  xml.save(text, "  ", pugi::format_default, pugi::encoding_utf8);

  platform::files::AtomicFileWriter writer;
  if (writer.Create(std::u16string_view(path)) != platform::kErrorSuccess) return 0;
  // Commit is reached only after the full text was appended. A failure of either step drops the
  // unfinished output through Abandon.
  if (writer.Append(text.str()) != platform::kErrorSuccess || writer.Commit() != platform::kErrorSuccess) {
    writer.Abandon();
    return 0;
  }
  return 1;
}

int USurveyDoc::CreateLayerFromXMLData(const std::vector<USvyXmlLayer>& layers) {
  int made = 0;
  for (const USvyXmlLayer& entry : layers) {
    // A layer the job already has keeps its own colour; the colour from the file is used only for
    // new ones. The look-up is made afresh for each entry, so a name repeated in the list meets
    // the layer made for its first appearance.
    if (GetLayerId(entry.name)) continue;
    UDBLayer layer(this, entry.name);
    layer.SetColour(entry.colour);
    if (Add(layer)) ++made;
  }
  return made;
}

}  // namespace kdx
