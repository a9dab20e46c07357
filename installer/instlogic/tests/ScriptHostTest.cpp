// The script host against the stand-alone Lua 5.3 interpreter, and the script files' encodings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HalAccessLocal.h"
#include "ScriptHost.h"
#include "qvs_log.h"
#include "qvs_test_text.h"
#include "testsupport.h"
#include "utf.h"

using instlogic::ScriptCall;
using instlogic::ScriptHost;

namespace {

// Expects UTF-8, as these tests keep their texts in std::string and the host takes and gives
// UTF-16.
CQvsStringW W(const std::string& utf8) { return CQvsStringW(std::u16string_view(platform::text::U16(utf8))); }
std::string N(const CQvsStringW& text) { return platform::text::U8(text.View()); }

// Runs the script file with the stand-alone interpreter the way the host runs it and reports
// the outcome as "load-error", "no-entry", "run-error" (each with the message) or "ok" and the
// results, one per line.
constexpr const char* kDriver = R"lua(
local path, entry, wanted = arg[1], arg[2], tonumber(arg[3])
local args = {}
for i = 4, #arg do args[#args + 1] = arg[i] end
local function text(v)
  local t = type(v)
  if t == "string" or t == "number" then return tostring(v) end
  return ""
end
local function errtext(e)
  local t = type(e)
  if t == "string" or t == "number" then return tostring(e) end
  return "(error object is a " .. t .. " value)"
end
local ok, err = pcall(dofile, path)
if not ok then io.write("load-error\n", errtext(err), "\n") return end
local f = rawget(_G, entry)
if type(f) ~= "function" then io.write("no-entry\n") return end
local r = table.pack(pcall(f, table.unpack(args)))
if not r[1] then io.write("run-error\n", errtext(r[2]), "\n") return end
io.write("ok\n")
for i = 1, wanted do io.write(text(r[i + 1]), "\n") end
)lua";

// The host's counterpart of kDriver. Both must produce the same words and line ends, because the
// agreement test compares the two texts whole. A script that returns just 7 with wanted 2 has to
// give "ok", "7" and an empty line on either side, since the driver prints an absent result as
// empty text.
std::string HostOutcome(const std::string& path, const std::string& entry, int wanted,
                        const std::vector<std::string>& arguments) {
  HalAccessWin32 hal;
  ScriptHost host;
  if (!host.LoadScriptFile(hal, W(path))) return "load-error\n" + N(host.GetErrorMessage()) + "\n";
  // Held in a local so that the pointer taken with c_str() below stays valid until CallFunction
  // has returned.
  const std::u16string entryText = platform::text::U16(entry);
  std::vector<CQvsStringW> results;
  ScriptCall call;
  call.entry = entryText.c_str();
  for (const std::string& argument : arguments) call.arguments.push_back(W(argument));
  call.results = &results;
  call.wanted = wanted;
  if (!host.CallFunction(call)) {
    // The missing entry point is told apart by its code and carries no message, since the driver
    // prints none for it either. Every other failed call counts as a run-time error.
    if (host.GetErrorCode() == ScriptHost::kEntryPointMissing) return "no-entry\n";
    return "run-error\n" + N(host.GetErrorMessage()) + "\n";
  }
  std::string out = "ok\n";
  for (const CQvsStringW& result : results) out += N(result) + "\n";
  return out;
}

struct AgreementCase {
  const char* name;
  const char* script;
  const char* entry;
  int wanted;
  std::vector<std::string> arguments;
};

// The log is flushed before it is read, so that lines still buffered are part of the text.
std::string LogText() {
  QvsLogFlush();
  return testsupport::ProcessLogText();
}

}  // namespace

// Runs each script twice, once in lua5.3 through kDriver and once in the host, and demands equal
// text, error messages included. The interpreter supplies the expected values, so the table below
// holds none.
TEST(ScriptHostTest, AgreesWithTheStandAloneInterpreter) {
  ASSERT_TRUE(testsupport::HaveTool("lua5.3"));
  // Some cases hinge on details. "ä/b" has length 4, because Lua counts UTF-8 bytes. 2^53 is a
  // float and prints as 9.007199254741e+15. The mark's literal ends before "function", or its last
  // hex escape would swallow the "f". The "hostile _G" case raises an error on any ordinary lookup
  // of a missing global, so the host must report a missing entry as the driver does with rawget.
  const std::vector<AgreementCase> cases = {
      {"exec", "ran = false\nfunction exec() ran = true end", "exec", 0, {}},
      {"check", "function check() return 1, 'present' end", "check", 2, {}},
      {"check-arg", "function check(v) return #v, v .. '!' end", "check", 2, {"ä/b"}},
      {"setup", "function setup(folder) return folder .. '/setup done' end", "setup", 1, {"/tmp/r ed;ist"}},
      {"numbers", "function check() return 1.5, 2^53 end", "check", 2, {}},
      {"nil and non-texts", "function check() return nil, true end", "check", 2, {}},
      {"table result", "function setup() return {} end", "setup", 1, {"x"}},
      {"fewer results", "function check() return 7 end", "check", 2, {}},
      {"more results", "function check() return 1, 2, 3 end", "check", 2, {}},
      {"libraries", "function check() return string.format('%05.1f', math.pi), table.concat({utf8.char(228), 'b'}, ',') end",
       "check", 2, {}},
      {"utf-8 mark", "\xEF\xBB\xBF" "function check() return 'marked', 'é' end", "check", 2, {}},
      {"chunk error", "error('boom')", "exec", 0, {}},
      {"syntax error", "function exec(\n  return\nend", "exec", 0, {}},
      {"missing entry", "function exec() end", "check", 2, {}},
      {"entry not a function", "check = 5", "check", 2, {}},
      {"run-time error", "function exec()\n  local t = nil\n  return t.x\nend", "exec", 0, {}},
      {"error value table", "function check() error({}) end", "check", 2, {}},
      {"error value number", "function check() error(42) end", "check", 2, {}},
      {"error at level 0", "function setup() error('plain', 0) end", "setup", 1, {"x"}},
      {"hostile _G", "setmetatable(_G, {__index = function() error('no') end})", "check", 2, {}},
  };
  testsupport::TempDir dir;
  testsupport::WriteFile(dir / "driver.lua", kDriver);
  for (const AgreementCase& c : cases) {
    // Both sides load the same path, because Lua puts the chunk's name in front of its messages
    // and a different name would make equal errors look different. Each case overwrites the file
    // of the one before.
    const std::string path = (dir / "case.lua").string();
    testsupport::WriteFile(path, c.script);
    std::vector<std::string> argv = {"lua5.3", (dir / "driver.lua").string(), path, c.entry, std::to_string(c.wanted)};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    const testsupport::ToolResult lua = testsupport::RunTool(argv);
    // The driver catches script errors with pcall and still ends with 0, so another exit code
    // means that the interpreter or the driver itself failed and there is nothing to compare.
    ASSERT_EQ(lua.exit_code, 0) << c.name << ": " << lua.output;
    EXPECT_EQ(HostOutcome(path, c.entry, c.wanted, c.arguments), lua.output) << c.name;
  }
}

TEST(ScriptHostTest, ScriptFilesInEveryNamedEncodingRunAlike) {
  const std::u16string text = u"function check() return 1, 'Straße ✓ 𝄞' end";
  // Both strings start with their byte order mark, which is what names the encoding to the host.
  std::string le = "\xFF\xFE", be = "\xFE\xFF";
  // Goes by UTF-16 units, not characters, so 𝄞 passes as the pair D834 DD1E and becomes 34 D8 1E
  // DD in little-endian order and D8 34 DD 1E in big-endian order.
  for (char16_t c : text) {
    le += {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
    be += {static_cast<char>(c >> 8), static_cast<char>(c & 0xFF)};
  }
  testsupport::TempDir dir;
  // One expectation serves all four files: once decoded, the script's text must not depend on how
  // it was stored.
  const std::string expected = "ok\n1\nStraße ✓ 𝄞\n";
  for (const auto& [name, bytes] : std::vector<std::pair<std::string, std::string>>{
           {"utf16le", le}, {"utf16be", be}, {"utf8", platform::text::U8(text)},
           {"utf8mark", "\xEF\xBB\xBF" + platform::text::U8(text)}}) {
    testsupport::WriteFile(dir / name, bytes);
    EXPECT_EQ(HostOutcome((dir / name).string(), "check", 2, {}), expected) << name;
  }
}

// An empty file is reported just like a missing one, while a file whose bytes cannot be decoded is
// a Lua error.
TEST(ScriptHostTest, UnreadableFilesAndBrokenScriptsFailWithTheirCodes) {
  testsupport::TempDir dir;
  HalAccessWin32 hal;
  struct FileCase {
    const char* name;
    std::string bytes;
    int code;
    std::string message;
  };
  // Texts with zero bytes are given with their length where the bytes after a zero matter. The
  // lone surrogate is D800 followed by "A", the latin1 file has a byte E4 that starts no valid
  // UTF-8 sequence, and the odd file has half a unit after its mark.
  const std::vector<FileCase> cases = {
      {"empty.lua", "", ScriptHost::kFileNotFound, "File " + (dir / "empty.lua").string() + " not found."},
      {"odd.lua", "\xFF\xFE" "a\0b", ScriptHost::kLuaError, "is neither UTF-16"},
      {"lone-surrogate.lua", std::string("\xFF\xFE\x00\xD8\x41\x00", 6), ScriptHost::kLuaError, "is neither UTF-16"},
      {"latin1.lua", "x = '\xE4'", ScriptHost::kLuaError, "is neither UTF-16"},
      // UTF-16 without its mark is not guessed at.
      {"unmarked.lua", std::string("x\0=\0" "1\0", 6), ScriptHost::kLuaError, "is neither UTF-16"},
  };
  for (const FileCase& c : cases) {
    testsupport::WriteFile(dir / c.name, c.bytes);
    // A new host for each file, so that the code and message cannot be left over from the case
    // before.
    ScriptHost host;
    EXPECT_FALSE(host.LoadScriptFile(hal, W((dir / c.name).string()))) << c.name;
    EXPECT_EQ(host.GetErrorCode(), c.code) << c.name;
    // Searches for a part of the message, since the encoding cases name only its fixed words.
    EXPECT_NE(N(host.GetErrorMessage()).find(c.message), std::string::npos) << c.name << ": " << N(host.GetErrorMessage());
  }
  ScriptHost host;
  EXPECT_FALSE(host.LoadScriptFile(hal, W((dir / "missing.lua").string())));
  EXPECT_EQ(N(host.GetErrorMessage()), "File " + (dir / "missing.lua").string() + " not found.");
}

// One host goes through all the steps in turn, so each expectation also shows what the previous
// failure left behind.
TEST(ScriptHostTest, AFailedLoadLeavesNoScriptAndErrorsReachTheLog) {
  ScriptHost host;
  ScriptCall call;
  EXPECT_FALSE(host.CallFunction(call));
  EXPECT_EQ(host.GetErrorCode(), ScriptHost::kNoScript);

  // The first line has already defined exec when the second one raises the error. The call below
  // must nevertheless find no script, so a half-run chunk cannot be used.
  EXPECT_FALSE(host.LoadScriptText(u"function exec() end\nerror('chunk failed in main')"));
  EXPECT_EQ(host.GetErrorCode(), ScriptHost::kLuaError);
  EXPECT_EQ(N(host.GetErrorMessage()), "script:2: chunk failed in main");
  call.entry = u"exec";
  EXPECT_FALSE(host.CallFunction(call));
  EXPECT_EQ(host.GetErrorCode(), ScriptHost::kNoScript);
  EXPECT_EQ(N(host.GetErrorMessage()), "No script defined");

  // A leading U+FEFF is dropped; a missing entry point and a run-time error are both reported.
  ASSERT_TRUE(host.LoadScriptText(u"\uFEFFfunction exec() error('exec failed at run time') end"));
  call.entry = u"check";
  EXPECT_FALSE(host.CallFunction(call));
  EXPECT_EQ(host.GetErrorCode(), ScriptHost::kEntryPointMissing);
  EXPECT_EQ(N(host.GetErrorMessage()), "check entry point missing.");
  // A null entry is also a missing entry point, but the message says "Main" in place of the name.
  call.entry = nullptr;
  EXPECT_FALSE(host.CallFunction(call));
  EXPECT_EQ(N(host.GetErrorMessage()), "Main entry point missing.");
  call.entry = u"exec";
  EXPECT_FALSE(host.CallFunction(call));
  EXPECT_EQ(host.GetErrorCode(), ScriptHost::kLuaError);
  // The host stays usable after a failure.
  ASSERT_TRUE(host.LoadScriptText(u"function exec() end"));
  // The same call object now succeeds, and the success also resets the error code left by the
  // failed run.
  EXPECT_TRUE(host.CallFunction(call));
  EXPECT_EQ(host.GetErrorCode(), ScriptHost::kNoError);

  const std::string log = LogText();
  EXPECT_NE(log.find("script:2: chunk failed in main"), std::string::npos);
  EXPECT_NE(log.find("script:1: exec failed at run time"), std::string::npos);
}
