/*
 * Reads three kinds of settings from one XML file beside the program: start-up pictures, release
 * information and the product variant. Each reader loads the file anew and walks the root's
 * children, so they can be called in any order. Only the picture reader reports a file that fails
 * to load; the others fall back to empty texts or false.
 */
#include "product_configuration.h"

#include "app_messages.h"
#include "app_text.h"
#include "utf.h"
#include "xml_document.h"

namespace office {

// Adds to `pictures` without clearing it, and a later row for the same module replaces an earlier
// one. With the folder "/app/", a row with Module "Devedu" and File "a.gif" stores "/app/a.gif"
// under -10.
bool ReadProductConfiguration(const std::u16string& programFolder, std::map<int, std::u16string>& pictures) {
  const std::u16string path = programFolder + u"Halcyra-Devedu.xml";
  UDOM_S dom;
  if (!dom.Load(path.c_str())) {
    TellUser(u"Make sure you have a correct Halcyra-Devedu.xml file in the same folder as your executable\n. Or default resources will be used");
    return false;
  }
  for (pugi::xml_node child : dom.GetDocumentElement().children()) {
    if (!EqualsNoCase(platform::text::U16(child.name()), u"ApplicationSplash") || !child.first_child()) continue;
    for (pugi::xml_node row : child.children()) {
      if (row.type() != pugi::node_element) continue;
      std::u16string module, file;
      int position = 0;
      for (pugi::xml_attribute attribute : row.attributes()) {
        const std::u16string name = platform::text::U16(attribute.name());
        if (EqualsNoCase(name, u"Module"))
          module = platform::text::U16(attribute.value());
        else if (EqualsNoCase(name, u"File"))
          file = platform::text::U16(attribute.value());
        // Module and File therefore have to be the row's first two attributes, in either order; a
        // row with one attribute adds nothing.
        if (position++ == 1) {  // recorded when the second attribute has been read
          if (EqualsNoCase(module, u"Devedu"))
            pictures[kSplashPictureKey] = programFolder + file;
          else if (EqualsNoCase(module, u"Progress"))
            pictures[kProgressPictureKey] = programFolder + file;
        }
      }
    }
  }
  dom.Clear();
  return true;
}

kdx::ProgramInfo ReadProgramInfo(const std::u16string& programFolder) {
  kdx::ProgramInfo info;
  const std::u16string path = programFolder + u"Halcyra-Devedu.xml";
  UDOM_S dom;
  if (!dom.Load(path.c_str())) return info;
  for (pugi::xml_node child : dom.GetDocumentElement().children()) {
    if (child.type() != pugi::node_element || !EqualsNoCase(platform::text::U16(child.name()), u"ProgramInfo")) continue;
    // A missing attribute yields an empty text. These names are matched with case, unlike the
    // element's name.
    const auto text = [&child](const char* name) { return platform::text::U16(child.attribute(name).value()); };
    info.product = text("Product");
    info.company = text("Company");
    info.date = text("Date");
    info.build = text("Build");
    info.updateUrl = text("UpdateUrl");
    break;
  }
  return info;
}

bool ReadProductVariant(const std::u16string& programFolder) {
  const std::u16string path = programFolder + u"Halcyra-Devedu.xml";
  UDOM_S dom;
  if (!dom.Load(path.c_str())) return false;
  for (pugi::xml_node child : dom.GetDocumentElement().children()) {
    if (child.type() != pugi::node_element || !EqualsNoCase(platform::text::U16(child.name()), u"Product")) continue;
    const std::u16string value = platform::text::U16(child.attribute("MakerBranded").value());
    // The first "Product" element decides, even when it lacks the attribute; later ones are not
    // looked at.
    return value == u"1" || EqualsNoCase(value, u"true");
  }
  return false;
}

}  // namespace office
