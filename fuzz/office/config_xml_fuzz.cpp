// The XML files beside the office program, of any content: the first byte picks the reader (the
// product configuration, "customise.xml", a ribbon template, the resource file), the rest is the
// file. Each is refused or read without reading outside the file; a ribbon template that is read
// is written as a well-formed copy.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include <pugixml.hpp>

#include "customise_file.h"
#include "fuzz_folder.h"
#include "menu_configuration.h"
#include "message_box.h"
#include "product_configuration.h"
#include "resources.h"
#include "utf.h"

namespace {

class Answers : public platform::ui::MessageBoxService {
 public:
  platform::ui::MessageBoxAnswer Show(const platform::ui::MessageBoxRequest&) override { return {}; }
  std::optional<std::u16string> Prompt(const platform::ui::PromptRequest&) override { return std::nullopt; }
};

void Write(const std::string& path, const uint8_t* data, size_t size) {
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  platform::ui::SetMessageBoxService(std::make_shared<Answers>());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::string folder = fuzzsupport::FuzzFolder("office-xml-fuzz");
  const std::u16string program = platform::text::U16(folder + "/");
  ++data, --size;
  switch (data[-1] % 4) {
    case 0: {
      Write(folder + "/Halcyra-Devedu.xml", data, size);
      std::map<int, std::u16string> pictures;
      office::ReadProductConfiguration(program, pictures);
      office::ReadProductVariant(program);
      break;
    }
    case 1: {
      Write(folder + "/customise.xml", data, size);
      office::CustomiseValues values;
      office::LoadCustomiseFile(program, values);
      break;
    }
    case 2: {
      std::filesystem::create_directories(folder + "/Menu");
      Write(folder + "/Menu/kdxMain-Ribbon.xml", data, size);
      office::Kdx_XML_ResourceWriter writer;
      writer.SetSourceFolder(program + u"Menu/");
      writer.SetTargetFolder(program + u"Working/");
      if (writer.WriteMenuSet()) {
        pugi::xml_document copy;
        if (!copy.load_file((folder + "/Working/kdxMain-Ribbon.xml").c_str())) std::abort();
      }
      writer.RemoveMenuSet();
      break;
    }
    default: {
      platform::ui::ResourceStore store;
      store.LoadText(std::string_view(reinterpret_cast<const char*>(data), size), u"Fuzz", folder);
      volatile bool found = store.FindString(u"Fuzz", 1) != nullptr;
      (void)found;
      break;
    }
  }
  return 0;
}
