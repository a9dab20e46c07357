/*
 * Builds a complete installer package in memory and writes it as one archive. The scripts are
 * composed first as Lua or shell text, then escaped into the attributes of the package XML, which
 * is edited by searching for known pieces of text. The payload trees are packed separately, and
 * the redistributable's goes either into the archive or into a folder to be served, with its
 * digest in the XML. The XML becomes the "Data" entry only after the last edit, so every change to
 * it has to come before that point.
 */
#include "ScriptPackage.h"

#include <fstream>

#include "InstallerConfiguration.h"
#include "Sha1.h"
#include "ResourceArchive.h"
#include "TestPackage.h"

namespace testpackage {
namespace {

std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// The text as an XML attribute value.
std::string Attribute(const std::string& text) {
  // One pass over the source characters, so the "&" of a replacement is never escaped again: a<"b"
  // becomes a&lt;&quot;b&quot;. A line end needs its character reference because an XML parser
  // turns a raw one in an attribute into a space. The apostrophe can stay, as the attributes are
  // delimited by double quotes.
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '"': out += "&quot;"; break;
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '\n': out += "&#10;"; break;
      default: out += c;
    }
  }
  return out;
}

// A Lua function body that appends one line to the trace.
std::string Trace(const std::filesystem::path& markers, const std::string& lineExpression) {
  // lineExpression is Lua source, not plain text, so a fixed line comes with its own quotes, as in
  // "'begin'", and a computed one can be "'setup ' .. folder". The path stands in long brackets,
  // where Lua reads backslashes literally. Opening for append and closing at once keeps the lines
  // of different scripts and of the shell program in the order they ran.
  return "local f = io.open([[" + (markers / "trace").string() + "]], 'a') f:write(" + lineExpression +
         ", '\\n') f:close()";
}

Entry Lzma(const std::u16string& name, const std::vector<Node>& tree) {
  uint64_t size = 0;
  // BuildPayload also fills in size, so it has to run before the entry is put together; the entry
  // records that size beside the packed bytes.
  const std::vector<uint8_t> payload = BuildPayload(tree, &size);
  return {name, instlogic::kEntryLzma, EncodeLzmaAlone(payload, true), size};
}

}  // namespace

bool WriteScriptPackage(const std::filesystem::path& file, const ScriptPackageOptions& options) {
  const std::filesystem::path& m = options.markers;
  const std::string hello = "function exec() " + Trace(m, "'begin'") + " end";
  const std::string goodbye = "function exec() " + Trace(m, "'exit'") + " end";
  const std::string feature = "function exec() " + Trace(m, "'feature'") + " end";
  const std::string farewell = "function exec() " + Trace(m, "'farewell'") + " end";
  const std::string ask = "function exec() " + Trace(m, "'ask ' .. Hji_MessageBox('Continue?', 'MB_YESNO')") + " end";
  // The bar between the two parameters makes their grouping visible: one "two words" must arrive
  // as "tool one|two words". The line is written before the exit, so a failing program leaves its
  // trace too.
  const std::string tool = "#!/bin/sh\nprintf 'tool %s|%s\\n' \"$1\" \"$2\" >> '" + (m / "trace").string() + "'\nexit " +
                           (options.failingProgram ? "3" : "0") + "\n";
  // io.open gives nil for a file that does not exist, so without the marker the script traces
  // "check 0" and returns '0' and 'runtime'.
  const std::string check = "function check() local present = io.open([[" + (m / "vcrt-installed").string() +
                            "]]) ~= nil " + Trace(m, "'check ' .. (present and 1 or 0)") +
                            " return present and '1' or '0', 'runtime' end";
  // The marker is created whatever setupResult says, so even a setup that reports failure leaves
  // the redistributable present for the next check. setupResult is placed between single quotes
  // and must not contain one.
  const std::string setup = "function setup(folder) " + Trace(m, "'setup ' .. folder") + " io.open([[" +
                            (m / "vcrt-installed").string() + "]], 'w'):close() return '" + options.setupResult + "' end";
  const std::string redistInfo =
      "<Redistributable Name=\"VCRT\" FullName=\"Vendor runtime 2024\" ShortName=\"Runtime\" IsWebInstaller=\"No\" "
      "TargetPlatforms=\"All\"></Redistributable>";

  std::string xml = PackageXml("Halcyra Survey", {"Core"});
  // The feature needs the redistributable and carries a feature script.
  const std::string core = "Presel=\"Default\"/>";
  // Turns the self-closing feature element into one with a child. This relies on PackageXml
  // writing exactly that text; if it is not found, replace throws.
  xml.replace(xml.find(core), core.size(), "Presel=\"Default\"><Redist>VCRT</Redist></Feature>");
  const std::vector<uint8_t> toolPayload = BuildPayload({Folder(u"<TARGETDIR>", {File(u"tool.sh", tool)})});
  std::string actions =
      " <CustomAction Name=\"Hello\" ActionType=\"Script\" Command=\"" + Attribute(hello) + "\"/>\n"
      " <CustomAction Name=\"Goodbye\" ActionType=\"Script\" Command=\"" + Attribute(goodbye) + "\"/>\n"
      " <CustomAction Name=\"Ask\" ActionType=\"Script\" Command=\"" + Attribute(ask) + "\"/>\n"
      " <CustomAction Name=\"Farewell\" ActionType=\"FeatureScript\" Command=\"" + Attribute(farewell) + "\"/>\n"
      " <CustomAction Name=\"FeatScript\" ActionType=\"FeatureScript\" Command=\"" + Attribute(feature) + "\"/>\n"
      " <CustomAction Name=\"Tool\" ActionType=\"LaunchExecutable\" compressed-size=\"" +
      std::to_string(toolPayload.size()) + "\" Command=\"tool.sh\" Param=\"one &quot;two words&quot;\"/>\n"
      "";
  // Each trigger point in brackets is followed by the actions it runs. Farewell and FeatScript are
  // left out, as the feature's own script record names them.
  std::string sequence = "[INSTALL-BEGIN]Hello;[INSTALL-UNINST]Ask;[INSTALL-COPYFILES]Tool;[INSTALL-EXIT]Goodbye;";
  // Each pair becomes an action and a further bracket group, so a trigger point can appear again:
  // the first pair {"INSTALL-EXIT", "late"} adds the action Traced0 and "[INSTALL-EXIT]Traced0;".
  for (size_t i = 0; i < options.tracedTriggers.size(); ++i) {
    const std::string name = "Traced" + std::to_string(i);
    const std::string body = "function exec() " + Trace(m, "'" + options.tracedTriggers[i].second + "'") + " end";
    actions += " <CustomAction Name=\"" + name + "\" ActionType=\"Script\" Command=\"" + Attribute(body) + "\"/>\n";
    sequence += "[" + options.tracedTriggers[i].first + "]" + name + ";";
  }
  actions += " <CustomActionsSequence>" + sequence + "</CustomActionsSequence>\n";
  xml.insert(xml.rfind("</data>"), actions);

  const Entry redistPayload = Lzma(u"ExtraData_Redist_VCRT", {Folder(u"<TARGETDIR>", {File(u"setup.lua", setup)})});
  // The digest and size are those of the packed bytes, because these are what a download delivers.
  // The digest is also part of the served file's name, which has to agree with the XML.
  if (!options.redistUrl.empty()) {
    Sha1 sha;
    sha.Update(static_cast<uint32_t>(redistPayload.stored.size()), redistPayload.stored.data());
    const std::string digest = Utf8(std::u16string(sha.FinalHex(20).View()));
    const std::string item = "Version=\"1.0\" Digest=\"" + digest + "\" compressed-size=\"" +
                             std::to_string(redistPayload.stored.size()) + "\"";
    xml.insert(xml.find(" <features>"), " <Variable Type=\"RedistributablesPrimaryUrl\" Value=\"" + options.redistUrl + "\"/>\n");
    // Searching from the end finds the closing tag of the outermost list, so the new feature
    // becomes a sibling of Core and not its child.
    xml.insert(xml.rfind(" </features>"),
               "  <Feature Name=\"ExtraData\" Prompt=\"\" FullInst=\"Yes\" ReqSpace=\"0\" Digest=\"\" Version=\"\">\n"
               "   <Feature Name=\"Redist\" Prompt=\"\" FullInst=\"Yes\" ReqSpace=\"0\" Digest=\"\" Version=\"\">\n"
               "    <Feature Name=\"VCRT\" Prompt=\"\" FullInst=\"Yes\" ReqSpace=\"0\" " + item + "/>\n"
               "   </Feature>\n  </Feature>\n");
    std::filesystem::create_directories(options.servedFolder);
    std::ofstream(options.servedFolder / ("ExtraData_Redist_VCRT_1.0_" + digest + ".lzma"), std::ios::binary)
        .write(reinterpret_cast<const char*>(redistPayload.stored.data()), static_cast<std::streamsize>(redistPayload.stored.size()));
  }
  if (!options.eulaText.empty()) {
    xml.insert(xml.rfind(" </features>"),
               "  <Feature Name=\"ExtraData\" Prompt=\"\" FullInst=\"Yes\" ReqSpace=\"0\" Digest=\"\" Version=\"\">\n"
               "   <Feature Name=\"EULA\" Prompt=\"\" FullInst=\"Yes\" ReqSpace=\"0\" Digest=\"\" Version=\"\">\n"
               "    <Feature Name=\"Terms\" Prompt=\"\" FullInst=\"Yes\" ReqSpace=\"0\" Digest=\"E1\" Version=\"1.0\"/>\n"
               "   </Feature>\n  </Feature>\n");
  }
  InstallerConfiguration configuration;
  configuration.targetPlatformMask = 48;
  std::vector<uint8_t> info;
  // Nothing has been written to the archive file yet when this fails.
  if (!WriteInstallerConfiguration(configuration, &info)) return false;
  const std::vector<uint8_t> data = Bytes(xml);
  const std::string scripts =
      "<FeatureScripts><FeatureScript Name=\"s\" ExecutionTime=\"onInstall\" Script=\"FeatScript\"/>"
      "<FeatureScript Name=\"u\" ExecutionTime=\"onUninstall\" Script=\"Farewell\"/></FeatureScripts>";
  std::vector<Entry> entries = {
      {u"Data", instlogic::kEntryZlib, EncodeZlib(data), data.size()},
      {u"InstallerInfo", instlogic::kEntryStored, info, info.size()},
      Lzma(u"Feature/Core", {Folder(u"<TARGETDIR>", {File(u"core.txt", "core")}), Record(u"__FEATURE_SCRIPTS__", scripts)}),
      Lzma(u"CustomAction/Tool", {Folder(u"<TARGETDIR>", {File(u"tool.sh", tool)})}),
      Lzma(u"ExtraData/Redist/RedistInfo",
           {Folder(u"Redistributables", {Folder(u"VCRT", {File(u"RedistInfo.xml", redistInfo), File(u"check.LUA", check)})})}),
  };
  // With a download address the payload stays out of the archive, since the download is the way to
  // get it when the entry is absent. With neither the address nor withRedistPayload it is nowhere
  // to be had.
  if (options.withRedistPayload && options.redistUrl.empty()) entries.push_back(redistPayload);
  if (!options.eulaText.empty()) entries.push_back(Lzma(u"ExtraData/EULA/Terms", {Folder(u"EULA", {File(u"licence.txt", options.eulaText)})}));
  return WriteArchive(file, entries);
}

}  // namespace testpackage
