/*
 * Runs the office program as a separate process inside a temporary folder, drives its windows from
 * outside with xdotool and Xlib, and makes or reads job files directly in the test process. Start
 * and RunWithBytes both end in StartArgv, which points the program's environment at the sandbox
 * and sends its output to two files; Wait ends the process and reads those files back. The profile
 * functions switch XDG_CONFIG_HOME for a moment, so that they reach the same settings as a program
 * started from the sandbox. The window functions take a process or window id and keep no X
 * connection between calls.
 */
#include "program_sandbox.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <wx/image.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

#include "annotation/stored_drawings.h"
#include "db_alignment.h"
#include "db_objects.h"
#include "db_transaction.h"
#include "job_containers.h"
#include "kdrx_doc.h"
#include "message_box.h"
#include "registry.h"
#include "survey_doc.h"
#include "utf.h"

namespace officetest {

namespace fs = std::filesystem;

namespace {

std::u16string U(const std::string& s) { return platform::text::U16(s); }

// Asks xdotool for the visible windows that match both the process and the title (--all joins the
// conditions). The pattern is a regular expression, so an exact title needs ^ and $. Only lines
// made of digits count as ids: "123\nsome message\n456\n" gives {123, 456}.
std::vector<unsigned long> FindWindows(pid_t pid, const std::string& pattern) {
  const auto r = testsupport::RunTool(
      {"xdotool", "search", "--all", "--onlyvisible", "--pid", std::to_string(pid), "--name", pattern});
  std::vector<unsigned long> ids;
  std::size_t start = 0;
  while (start < r.output.size()) {
    std::size_t end = r.output.find('\n', start);
    // The last line may come without a newline; it then runs to the end of the text.
    if (end == std::string::npos) end = r.output.size();
    const std::string line = r.output.substr(start, end - start);
    // The digit test has to come before stoul, which throws on text that is not a number.
    if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos) ids.push_back(std::stoul(line));
    start = end + 1;
  }
  return ids;
}

// Runs `body` with a private TMPDIR so that the jobs made and read here leave their working
// folders in the sandbox of the caller.
template <typename Body>
auto WithTempFolder(const fs::path& folder, Body body) {
  // The value is copied because setenv may invalidate the pointer that getenv returned. A null
  // pointer is remembered separately from an empty value, so that an unset variable is unset again
  // afterwards.
  const char* old = std::getenv("TMPDIR");
  const std::string saved = old ? old : "";
  fs::create_directories(folder);
  ::setenv("TMPDIR", folder.c_str(), 1);
  // Message boxes raised while the body runs go to this scripted service instead of to the screen.
  auto boxes = std::make_shared<platform::ui::ScriptedMessageBoxService>();
  platform::ui::ScopedMessageBoxService scoped(boxes);
  // The result is held until the environment is restored. Documents local to the body are
  // destroyed before it returns, while TMPDIR still names the private folder.
  auto result = body();
  if (old) ::setenv("TMPDIR", saved.c_str(), 1);
  else ::unsetenv("TMPDIR");
  return result;
}

}  // namespace

// Makes the folders that StartArgv later names in the program's environment; they have to exist
// before the first start.
OfficeSandbox::OfficeSandbox() : program_(OFFICE_PROGRAM) {
  for (const char* sub : {"system", "home", "config", "data", "state", "cache", "runtime", "tmp"})
    fs::create_directories(dir_.path() / sub);
  // The XDG rules want the runtime folder to be accessible to its owner alone.
  fs::permissions(dir_.path() / "runtime", fs::perms::owner_all);
}

// The program's own path goes first, as argv[0]. The arguments are converted to UTF-16 as text;
// RunWithBytes is the way to pass bytes that are not valid text.
platform::process::Process OfficeSandbox::Start(const std::vector<std::string>& arguments, const fs::path& folder) const {
  std::vector<std::u16string> argv = {U(program_.string())};
  for (const std::string& a : arguments) argv.push_back(U(a));
  return StartArgv(argv, folder);
}

// Passes arguments byte for byte. They travel as hex digits through a small Python launcher, which
// decodes them and calls execv. That replaces the launcher by the program in the same process, so
// waiting, killing and the exit code concern the program itself.
RunResult OfficeSandbox::RunWithBytes(const std::vector<std::string>& arguments, const fs::path& folder,
                                      std::uint32_t timeout_ms) const {
  static constexpr char kHex[] = "0123456789abcdef";
  std::vector<std::u16string> argv = {u"/usr/bin/python3", u"-c",
                                      u"import os, sys\n"
                                      u"os.execv(sys.argv[1], [sys.argv[1]] + [bytes.fromhex(a) for a in sys.argv[2:]])\n",
                                      U(program_.string())};
  for (const std::string& a : arguments) {
    std::u16string hex;
    // The unsigned type keeps bytes above 0x7F from becoming negative indexes into kHex. The byte
    // 0xE9 gives index 14 and then 9, so "e9".
    for (unsigned char c : a) {
      hex += static_cast<char16_t>(kHex[c >> 4]);
      hex += static_cast<char16_t>(kHex[c & 15]);
    }
    argv.push_back(hex);
  }
  return Wait(StartArgv(argv, folder), timeout_ms);
}

// The one place where the program is started. An empty folder means the sandbox's root as working
// folder. The result of the start is not reported here: Wait checks valid() on the returned
// process. Each start in a sandbox uses the same two output files.
platform::process::Process OfficeSandbox::StartArgv(const std::vector<std::u16string>& argv, const fs::path& folder) const {
  const PrivateSessionBus& bus = Bus();
  platform::process::StartOptions options;
  const fs::path& d = dir_.path();
  options.working_folder = folder.empty() ? d : folder;
  options.environment = {
      {u"HALCYRA_SYSTEM_ROOT", U((d / "system").string())}, {u"HOME", U((d / "home").string())},
      {u"XDG_CONFIG_HOME", U((d / "config").string())},     {u"XDG_DATA_HOME", U((d / "data").string())},
      {u"XDG_STATE_HOME", U((d / "state").string())},       {u"XDG_CACHE_HOME", U((d / "cache").string())},
      {u"XDG_RUNTIME_DIR", U((d / "runtime").string())},    {u"TMPDIR", U((d / "tmp").string())},
      {u"NO_AT_BRIDGE", u"1"},
  };
  // Without a running private bus the address is left out of the list, so no dead address is
  // passed on.
  if (bus.Running()) options.environment.push_back({u"DBUS_SESSION_BUS_ADDRESS", U(bus.Address())});
  for (const auto& [name, value] : extraEnvironment_) options.environment.emplace_back(U(name), U(value));
  options.std_out = platform::process::StdStream::File(d / "output.txt");
  options.std_err = platform::process::StdStream::File(d / "errors.txt");
  platform::process::Process process;
  platform::process::StartProcess(argv, options, &process);
  return process;
}

// The bus is made at the first call and then shared by all later starts of this sandbox.
const PrivateSessionBus& OfficeSandbox::Bus() const {
  if (!bus_) bus_ = std::make_unique<PrivateSessionBus>();
  return *bus_;
}

namespace {

// Opens (or makes) a section of the profile in the sandbox's registry hive and hands it to `write`.
void WithSandboxProfileKey(const fs::path& config, const std::u16string& section,
                           const std::function<void(platform::registry::HKEY)>& write) {
  namespace reg = platform::registry;
  // The hive is looked up on every call: for this moment it is the sandbox's.
  const char* old = std::getenv("XDG_CONFIG_HOME");
  // Copied before setenv changes the environment, as the pointer from getenv may not survive that.
  const std::string saved = old ? old : "";
  ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  {
    // The inner block closes the key before XDG_CONFIG_HOME is put back, so all work on it happens
    // while the sandbox's hive is the current one.
    reg::ScopedKey key;
    // An empty section addresses the profile's root key; otherwise the section is added below it
    // with a backslash.
    const std::u16string path = u"Software\\Quorvane\\Halcyra\\Devedu" + (section.empty() ? u"" : u"\\" + section);
    EXPECT_EQ(reg::RegCreateKeyEx(reg::HKEY_CURRENT_USER, path, reg::KEY_ALL_ACCESS, key.put()), platform::kErrorSuccess);
    write(key.get());
  }
  if (old) ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  else ::unsetenv("XDG_CONFIG_HOME");
}

}  // namespace

// Stores each pair as a DWORD in the section; values not listed stay as they are. The folder is
// the one StartArgv passes as XDG_CONFIG_HOME, so write before starting the program if it is to
// find the values at start-up.
void OfficeSandbox::WriteSandboxProfile(const std::u16string& section,
                                        const std::vector<std::pair<std::u16string, std::uint32_t>>& values) const {
  WithSandboxProfileKey(dir_.path() / "config", section, [&](platform::registry::HKEY key) {
    for (const auto& [name, value] : values)
      EXPECT_EQ(platform::registry::RegSetDword(key, name, value), platform::kErrorSuccess);
  });
}

// Returns an empty text when the value can't be read, which a caller can't tell from a stored
// empty text. Reading also creates the section if it was absent, because the helper opens keys by
// creating them.
std::u16string OfficeSandbox::ReadSandboxProfileText(const std::u16string& section, const std::u16string& name) const {
  std::u16string text;
  WithSandboxProfileKey(dir_.path() / "config", section, [&](platform::registry::HKEY key) {
    if (platform::registry::RegGetString(key, u"", name, &text) != platform::kErrorSuccess) text.clear();
  });
  return text;
}

void OfficeSandbox::WriteSandboxProfileText(const std::u16string& section, const std::u16string& name,
                                            const std::u16string& text) const {
  WithSandboxProfileKey(dir_.path() / "config", section, [&](platform::registry::HKEY key) {
    EXPECT_EQ(platform::registry::RegSetString(key, name, text), platform::kErrorSuccess);
  });
}

// Lays out an installed program below the sandbox's system folder: the executable, the .xml files
// beside it and the Menu tree. From then on program_ names the copy, so call this before the start
// that should use it. Call it once per sandbox, since copy_file throws when the target exists.
fs::path OfficeSandbox::InstallCopy() {
  // The source is the built program and not program_, which changes at the end of this method.
  const fs::path built = fs::path(OFFICE_PROGRAM).parent_path();
  const fs::path folder = dir_.path() / "system" / "program-files" / "Halcyra";
  fs::create_directories(folder);
  fs::copy_file(OFFICE_PROGRAM, folder / fs::path(OFFICE_PROGRAM).filename());
  for (const auto& entry : fs::directory_iterator(built))
    if (entry.is_regular_file() && entry.path().extension() == ".xml") fs::copy_file(entry.path(), folder / entry.path().filename());
  fs::copy(built / "Menu", folder / "Menu", fs::copy_options::recursive);
  program_ = folder / fs::path(OFFICE_PROGRAM).filename();
  return folder;
}

RunResult OfficeSandbox::Run(const std::vector<std::string>& arguments, const fs::path& folder,
                             std::uint32_t timeout_ms) const {
  return Wait(Start(arguments, folder), timeout_ms);
}

// Takes over the process and waits for its end. A process that was never started gives a default
// result without output. One that exceeds the time is killed, and its output then begins with a
// note saying so.
RunResult OfficeSandbox::Wait(platform::process::Process process, std::uint32_t timeout_ms) const {
  RunResult result;
  if (!process.valid()) return result;
  if (process.Wait(timeout_ms) != platform::process::WaitResult::kSignalled) {
    process.Kill();
    // Kill only asks for the end; this second wait makes sure that the process is gone before its
    // exit code and output files are read.
    process.Wait(platform::process::kInfinite);
    result.output = "(killed: it did not end)\n";
  }
  process.GetExitCode(&result.exit_code);
  // Appended, so that the note about a killed process stays in front.
  result.output += Output();
  return result;
}

// All of standard output comes first and then all of standard error, so the order of the text is
// not the order in time. It can also be called while the program runs, for what it has written so
// far.
std::string OfficeSandbox::Output() const {
  return testsupport::ReadFile(dir_.path() / "output.txt") + testsupport::ReadFile(dir_.path() / "errors.txt");
}

// Counts the folders at any depth of the sandbox's tmp whose names begin with the prefix; rfind
// with position 0 is a test for a prefix. Jobs made by the functions below use a folder next to
// the job file and are counted only if that lies in tmp.
int OfficeSandbox::WorkingFolderCount() const {
  int count = 0;
  for (const auto& entry : fs::recursive_directory_iterator(dir_.path() / "tmp"))
    if (entry.is_directory() && entry.path().filename().string().rfind("$HXO", 0) == 0) ++count;
  return count;
}

// Polls every 100 ms and returns the first match, or 0, which is no valid X window id, when time
// runs out. The deadline is tested before the search, so a timeout of 0 never looks at all.
unsigned long WaitForWindow(pid_t pid, const std::string& titlePattern, int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < deadline) {
    const auto found = FindWindows(pid, titlePattern);
    if (!found.empty()) return found.front();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return 0;
}

std::vector<unsigned long> VisibleWindows(pid_t pid, const std::string& titlePattern) {
  return FindWindows(pid, titlePattern);
}

// For a window whose title is already in use by others: take VisibleWindows before the action that
// opens it and pass that list as `before`. Only an id outside the list ends the wait; 0 means that
// none came.
unsigned long WaitForNewWindow(pid_t pid, const std::string& titlePattern, const std::vector<unsigned long>& before,
                               int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < deadline) {
    for (unsigned long window : FindWindows(pid, titlePattern))
      if (std::find(before.begin(), before.end(), window) == before.end()) return window;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return 0;
}

// True as soon as one search finds nothing. A window that has not appeared yet counts as gone too,
// so wait for it to appear before waiting for it to vanish.
bool WaitForNoWindow(pid_t pid, const std::string& titlePattern, int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < deadline) {
    if (FindWindows(pid, titlePattern).empty()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

// The keys go to whichever window has the focus, so the focus is set first and --sync waits for
// it. Without a window argument xdotool types through XTest, as a keyboard would, and not with
// sent events, which many programs ignore. Keys are xdotool names such as "Escape", typed in order
// 100 ms apart.
void SendKeys(unsigned long window, const std::vector<std::string>& keys) {
  testsupport::RunTool({"xdotool", "windowfocus", "--sync", std::to_string(window)});
  std::vector<std::string> command{"xdotool", "key", "--clearmodifiers", "--delay", "100"};
  command.insert(command.end(), keys.begin(), keys.end());
  testsupport::RunTool(command);
}

// Types `key` while `heldKey` is down, both given as X keysym names such as "Shift_L". The events
// are nested: held down, key down, key up, held up.
void SendKeyHolding(unsigned long window, const std::string& heldKey, const std::string& key) {
  testsupport::RunTool({"xdotool", "windowfocus", "--sync", std::to_string(window)});
  Display* display = XOpenDisplay(nullptr);
  if (!display) return;
  const KeyCode held = XKeysymToKeycode(display, XStringToKeysym(heldKey.c_str()));
  const KeyCode typed = XKeysymToKeycode(display, XStringToKeysym(key.c_str()));
  // Keycode 0 means that the keyboard has no such key. Both are checked before anything is
  // pressed, so an unknown name sends no events and leaves no key held down.
  if (held != 0 && typed != 0) {
    XTestFakeKeyEvent(display, held, True, CurrentTime);
    XTestFakeKeyEvent(display, typed, True, CurrentTime);
    XTestFakeKeyEvent(display, typed, False, CurrentTime);
    XTestFakeKeyEvent(display, held, False, CurrentTime);
    // Waits until the server has taken all four events before the connection is closed.
    XSync(display, False);
  }
  XCloseDisplay(display);
}

// The position is a fraction of the window's size, not pixels: in a window 800 wide and 600 high,
// 0.25 and 0.5 click at 200, 300.
void ClickAt(unsigned long window, double x, double y) {
  const auto geometry = testsupport::RunTool({"xdotool", "getwindowgeometry", "--shell", std::to_string(window)});
  int width = 0, height = 0;
  std::size_t at = geometry.output.find("WIDTH=");
  // The number starts after the 6 characters of "WIDTH=", and after the 7 of "HEIGHT=" below; atoi
  // stops at the end of the line.
  if (at != std::string::npos) width = std::atoi(geometry.output.c_str() + at + 6);
  at = geometry.output.find("HEIGHT=");
  if (at != std::string::npos) height = std::atoi(geometry.output.c_str() + at + 7);
  // "mousemove --sync" waits for the pointer to move, which never happens when it is already
  // there (a second click at the same point): the pointer leaves the spot first.
  const int px = static_cast<int>(width * x), py = static_cast<int>(height * y);
  testsupport::RunTool({"xdotool", "mousemove", "--window", std::to_string(window), std::to_string(px + 1),
                        std::to_string(py + 1)});
  // The click is chained to the move in one command, so it comes only once the pointer has
  // arrived.
  testsupport::RunTool({"xdotool", "mousemove", "--sync", "--window", std::to_string(window), std::to_string(px),
                        std::to_string(py), "click", "1"});
}

// Sends the request a window manager sends for its close button. The program may still ask a
// question or stay open, so true means only that the message was sent; use WaitForNoWindow to see
// the window go.
bool CloseWindow(unsigned long window) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  const Status sent = XSendEvent(display, window, False, NoEventMask, &event);
  XFlush(display);
  XCloseDisplay(display);
  return sent != 0;
}

namespace {

// Saves a rectangle of a window's pixels as a PNG file.
bool SaveDrawablePng(Display* display, unsigned long window, int left, int top, int width, int height,
                     const fs::path& png) {
  // XGetImage raises an X error for an empty size. An area wholly outside the screen arrives here
  // with a size of zero or less after SaveScreenAreaPng has cut it.
  if (width <= 0 || height <= 0) return false;
  XImage* image = XGetImage(display, window, left, top, static_cast<unsigned>(width), static_cast<unsigned>(height),
                            AllPlanes, ZPixmap);
  if (!image) return false;
  wxImage picture(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const unsigned long pixel = XGetPixel(image, x, y);
      // Takes the pixel as 0xRRGGBB, the usual layout of a 24-bit display: 0x336699 gives red
      // 0x33, green 0x66 and blue 0x99.
      picture.SetRGB(x, y, (pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF);
    }
  XDestroyImage(image);
  // The handler is registered once per process, and wxImage then owns it.
  if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
  return picture.SaveFile(wxString::FromUTF8(png.string()), wxBITMAP_TYPE_PNG);
}

}  // namespace

// Climbs from the window to the ancestor directly below the root, which is the window manager's
// frame when there is one. A window that already sits below the root is returned itself, as it is
// when the display can't be opened.
unsigned long FramedWindow(unsigned long window) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return window;
  unsigned long framed = window;
  for (Window at = window;;) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, at, &root, &parent, &children, &count)) break;
    // Xlib allocates the list of children although only the parent is wanted here.
    if (children) XFree(children);
    if (parent == 0 || parent == root) break;
    framed = at = parent;
  }
  XCloseDisplay(display);
  return framed;
}

// Saves the window's own area without the title bar and borders around it; pass the result of
// FramedWindow to have those as well.
bool SaveWindowPng(unsigned long window, const fs::path& png) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  XWindowAttributes attributes{};
  const bool ok = XGetWindowAttributes(display, window, &attributes) &&
                  SaveDrawablePng(display, window, 0, 0, attributes.width, attributes.height, png);
  XCloseDisplay(display);
  return ok;
}

// Reads from the root window, so the picture shows what is on the screen there, including other
// windows that overlap the area.
bool SaveScreenAreaPng(int x, int y, int width, int height, const fs::path& png) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  const Window root = DefaultRootWindow(display);
  XWindowAttributes screen{};
  bool ok = false;
  if (XGetWindowAttributes(display, root, &screen)) {
    // Kept inside the screen.
    const int left = std::max(0, x), top = std::max(0, y);
    // The right and bottom edges come from the uncut x and y, so cutting does not shift the area:
    // x = -10 with width 100 gives left 0 and right 90, a picture 90 wide.
    const int right = std::min(screen.width, x + width), bottom = std::min(screen.height, y + height);
    ok = SaveDrawablePng(display, root, left, top, right - left, bottom - top, png);
  }
  XCloseDisplay(display);
  return ok;
}

// Returns x, y, width and height in screen coordinates, or four zeros on failure. The position in
// the attributes is relative to the parent, often a window manager's frame, so the window's corner
// is translated to the root instead.
std::vector<int> WindowGeometry(unsigned long window) {
  std::vector<int> geometry(4, 0);
  Display* display = XOpenDisplay(nullptr);
  if (!display) return geometry;
  XWindowAttributes attributes{};
  Window child = 0;
  int x = 0, y = 0;
  if (XGetWindowAttributes(display, window, &attributes) &&
      XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child))
    geometry = {x, y, attributes.width, attributes.height};
  XCloseDisplay(display);
  return geometry;
}

namespace {

// Waits (at most 30 s) for an event of `window` that `match` accepts.
template <typename Match>
bool WaitForEvent(Display* display, Window window, Match match, XEvent& event, void (*other)(Display*, XEvent&) = nullptr) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    // XPending is asked first because XNextEvent blocks when the queue is empty, which would
    // outlast the deadline. Events that don't match are used up; `other`, if given, gets to handle
    // them.
    while (XPending(display) > 0) {
      XNextEvent(display, &event);
      if (event.xany.window == window && match(event)) return true;
      if (other) other(display, event);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// What the source of a drag needs to answer the target: its window, the atoms for the selection
// and the data type, and the list of files as text.
struct DragSource {
  Display* display;
  Window source;
  Atom selection, uriList;
  std::string uris;
};
// Set only while DropFilesOnWindow runs, and points to a local of that function. The event
// callback is a plain function pointer without a context argument, hence the global; one drag at a
// time.
DragSource* g_dragSource = nullptr;

// Hands the dragged files to the target when it asks for them.
void AnswerSelectionRequest(Display* display, XEvent& event) {
  if (event.type != SelectionRequest || !g_dragSource) return;
  XSelectionRequestEvent& request = event.xselectionrequest;
  XEvent reply{};
  reply.xselection.type = SelectionNotify;
  reply.xselection.requestor = request.requestor;
  reply.xselection.selection = request.selection;
  reply.xselection.target = request.target;
  reply.xselection.time = request.time;
  // A reply with property None is a refusal. It stays so for any type other than the URI list,
  // since the target must get an answer either way.
  reply.xselection.property = None;
  if (request.target == g_dragSource->uriList) {
    // Old clients may send no property; the convention is then to use the target atom as its name.
    const Atom property = request.property != None ? request.property : request.target;
    XChangeProperty(display, request.requestor, property, g_dragSource->uriList, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(g_dragSource->uris.data()),
                    static_cast<int>(g_dragSource->uris.size()));
    // The data is stored before the reply is sent, as the target reads the property when the reply
    // arrives.
    reply.xselection.property = property;
  }
  XSendEvent(display, request.requestor, False, NoEventMask, &reply);
  XFlush(display);
}

// The empty event mask has the server deliver the message to the client that created the target
// window. Arguments that a message doesn't use are passed as 0.
void SendXdnd(Display* display, Window target, Atom type, long l0, long l1, long l2, long l3, long l4) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = target;
  event.xclient.message_type = type;
  event.xclient.format = 32;
  event.xclient.data.l[0] = l0;
  event.xclient.data.l[1] = l1;
  event.xclient.data.l[2] = l2;
  event.xclient.data.l[3] = l3;
  event.xclient.data.l[4] = l4;
  XSendEvent(display, target, False, NoEventMask, &event);
  XFlush(display);
}

}  // namespace

// Plays the source's side of the XDND protocol: it owns the selection, announces itself and the
// position, waits for the target's answer, then drops or leaves. rootX and rootY are screen
// coordinates. True needs both an accepting answer and the target's message that it has finished.
bool DropFilesOnWindow(unsigned long target, int rootX, int rootY, const std::vector<fs::path>& files) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  const Window root = DefaultRootWindow(display);
  // This window is never shown; it owns the selection and receives the target's answers.
  const Window source = XCreateSimpleWindow(display, root, 0, 0, 1, 1, 0, 0, 0);
  XSelectInput(display, source, PropertyChangeMask);
  const auto atom = [display](const char* name) { return XInternAtom(display, name, False); };
  DragSource drag{display, source, atom("XdndSelection"), atom("text/uri-list"), {}};
  for (const fs::path& file : files) drag.uris += "file://" + file.string() + "\r\n";
  g_dragSource = &drag;
  // A server time stamp for the selection and the drop.
  XChangeProperty(display, source, atom("_HAL_TIME"), XA_STRING, 8, PropModeAppend, nullptr, 0);
  XEvent event{};
  // Appending nothing to a property leaves it unchanged but still brings a PropertyNotify with the
  // server's time, for which PropertyChangeMask was selected above.
  bool ok = WaitForEvent(display, source, [](const XEvent& e) { return e.type == PropertyNotify; }, event);
  const Time now = ok ? event.xproperty.time : CurrentTime;
  XSetSelectionOwner(display, drag.selection, source, now);
  // The target's protocol version (it must be drag-aware).
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  long version = 0;
  // Xlib hands back 32-bit property data as unsigned longs, hence the cast. The version used is
  // the lower of the target's and 5; a window without the property keeps version 0 and gets no
  // drag messages.
  if (XGetWindowProperty(display, target, atom("XdndAware"), 0, 1, False, AnyPropertyType, &type, &format, &count,
                         &after, &data) == Success && data && count == 1)
    version = std::min(5L, static_cast<long>(*reinterpret_cast<unsigned long*>(data)));
  if (data) XFree(data);
  ok = ok && version >= 3;
  const auto isClient = [&](Atom message) {
    return [message](const XEvent& e) { return e.type == ClientMessage && e.xclient.message_type == message; };
  };
  bool accepted = false;
  if (ok) {
    // The version goes into the top byte, so 5 becomes 0x05000000. The lowest bit stays clear
    // because there are no more than three types, and the single one follows directly.
    SendXdnd(display, target, atom("XdndEnter"), static_cast<long>(source), version << 24,
             static_cast<long>(drag.uriList), 0, 0);
    // Both coordinates share one value, x in the upper 16 bits: 100, 50 becomes 0x640032.
    SendXdnd(display, target, atom("XdndPosition"), static_cast<long>(source), 0, (rootX << 16) | (rootY & 0xFFFF),
             static_cast<long>(now), static_cast<long>(atom("XdndActionCopy")));
    // The target may ask for the file list before it answers, so selection requests are served
    // during this wait, and again while waiting for the end of the drop.
    ok = WaitForEvent(display, source, isClient(atom("XdndStatus")), event, AnswerSelectionRequest);
    // The lowest bit of the second value says whether the target would take a drop here.
    accepted = ok && (event.xclient.data.l[1] & 1) != 0;
  }
  if (accepted) {
    SendXdnd(display, target, atom("XdndDrop"), static_cast<long>(source), 0, static_cast<long>(now), 0, 0);
    ok = WaitForEvent(display, source, isClient(atom("XdndFinished")), event, AnswerSelectionRequest);
  } else if (ok) {
    // A target that answered but refused is told that the drag is over.
    SendXdnd(display, target, atom("XdndLeave"), static_cast<long>(source), 0, 0, 0, 0);
  }
  // Cleared before `drag` goes out of scope.
  g_dragSource = nullptr;
  XDestroyWindow(display, source);
  XCloseDisplay(display);
  return ok && accepted;
}

bool DismissStartupWizard(pid_t pid) {
  const unsigned long wizard = WaitForWindow(pid, "^Startup Wizard$");
  if (wizard == 0) return false;
  SendKeys(wizard, {"Escape"});
  return WaitForNoWindow(pid, "^Startup Wizard$");
}

// The order matters: Program Setup is closed first, and only then is the Startup Wizard waited
// for. False when either does not show up or does not go away in time.
bool DismissFirstRunWizards(pid_t pid) {
  const unsigned long setup = WaitForWindow(pid, "^Program Setup$");
  if (setup == 0) return false;
  SendKeys(setup, {"Escape"});
  return WaitForNoWindow(pid, "^Program Setup$") && DismissStartupWizard(pid);
}

std::vector<fs::path> ProgramLogFiles(const OfficeSandbox& box) {
  std::vector<fs::path> files;
  std::error_code ec;
  for (const auto& entry : fs::recursive_directory_iterator(box.Dir(), ec)) {
    const std::string name = entry.path().filename().string();
    // The suffix has 8 characters and something must stand before it: "a.log.txt" counts,
    // ".log.txt" alone does not.
    if (entry.is_regular_file() && name.size() > 8 && name.compare(name.size() - 8, 8, ".log.txt") == 0)
      files.push_back(entry.path());
  }
  return files;
}

// Joins the logs in the order the folders are walked, which is unspecified, so search the text
// rather than rely on the order of the files.
std::string ProgramLog(const OfficeSandbox& box) {
  std::string text;
  for (const fs::path& file : ProgramLogFiles(box)) text += testsupport::ReadFile(file);
  return text;
}

// The points are named from 101 and lie on a line: with points = 3 the last is 103 at 20, 10.
// Returns false at the first step that fails. The working folder is made beside the job file.
bool MakeJobFile(const fs::path& path, int points) {
  return WithTempFolder(path.parent_path() / "maker-tmp", [&] {
    office::KdrxDoc doc;
    if (!doc.OnNewDocument()) return false;
    kdx::USurveyDoc* survey = doc.GetSurveyDocument();
    for (int i = 0; i < points; ++i) {
      kdx::UDBPoint p(survey);
      p.SetName(U(std::to_string(101 + i)));
      p.SetPosition(10.0 * i, 5.0 * i);
      if (!p.Save(1)) return false;
    }
    return doc.SaveJobFile(U(path.string()), false);
  });
}

bool MakeParcelJobFile(const fs::path& path, const std::u16string& description) {
  return WithTempFolder(path.parent_path() / "maker-tmp", [&] {
    office::KdrxDoc doc;
    if (!doc.OnNewDocument()) return false;
    kdx::USurveyDoc* survey = doc.GetSurveyDocument();
    // An irregular lot of six corners, its boundary joined by lines, and a point in its middle.
    const double corners[][2] = {{0, 0}, {60, -8}, {95, 30}, {80, 85}, {25, 95}, {-10, 45}, {40, 40}};
    // The lines refer to their ends by id, and a point's id is read after its save.
    std::vector<kdx::ObjectId> ids;
    for (std::size_t i = 0; i < std::size(corners); ++i) {
      kdx::UDBPoint p(survey);
      p.SetName(U(std::to_string(101 + i)));
      p.SetPosition(corners[i][0], corners[i][1]);
      if (!p.Save(1)) return false;
      ids.push_back(p.GetId());
    }
    // Only the first six points form the boundary; the seventh stays free. The remainder closes
    // the ring: for i = 5 the line runs from point 106 back to 101.
    for (std::size_t i = 0; i < 6; ++i) {
      kdx::UDBLine line(survey);
      line.SetStartPoint(ids[i]);
      line.SetEndPoint(ids[(i + 1) % 6]);
      if (!line.Save(1)) return false;
    }
    // The details are read first and only the description is changed, so the other fields go back
    // as they were.
    kdx::UJobDetailsData details;
    doc.GetJobDetails(details);
    details.SetDescription(description);
    doc.UpdateJobDetails(details);
    return doc.SaveJobFile(U(path.string()), false);
  });
}

bool MakeLargeJobFile(const fs::path& path, int points, int networks) {
  return WithTempFolder(path.parent_path() / "maker-tmp", [&] {
    office::KdrxDoc doc;
    if (!doc.OnNewDocument()) return false;
    kdx::USurveyDoc* survey = doc.GetSurveyDocument();
    {
      // One transaction spans all the point saves, which spares SQLite a commit per point. It ends
      // with this block, before the networks are added.
      kdx::UDBSQLiteTransaction transaction(survey);
      for (int i = 0; i < points; ++i) {
        kdx::UDBPoint p(survey);
        p.SetName(U(std::to_string(101 + i)));
        // Each row of 1000 points runs along x, while y grows by 0.001 per point: i = 2500 lies at
        // 500, 2.5. No two points coincide.
        p.SetPosition(i % 1000, i / 1000.0);
        if (!p.Save(1)) return false;
      }
    }
    for (int i = 0; i < networks; ++i) {
      const std::u16string n = U(std::to_string(i));
      // Each pass adds one road, drain, sewer and trench, so networks = 3 makes twelve parts. The
      // first that can't be added ends the whole job with false.
      if (!doc.GetRoadDataContainer()->AddRoad(u"Road " + n) || !doc.GetDrainDataContainer()->AddDrain(u"Drain " + n) ||
          !doc.GetSewerDataContainer()->AddSewer(u"Sewer " + n) || !doc.GetTrenchDataContainer()->AddDocument(u"Trench " + n))
        return false;
    }
    doc.SetModified(1);
    return doc.SaveJobFile(U(path.string()), false);
  });
}

bool MakePlotWindowJobFile(const fs::path& path) {
  return WithTempFolder(path.parent_path() / "maker-tmp", [&] {
    office::KdrxDoc doc;
    if (!doc.OnNewDocument()) return false;
    kdx::UDBPoint point(doc.GetSurveyDocument());
    point.SetName(u"7");
    // This lies inside the area the plot window below covers, so that moving the point concerns
    // that window.
    point.SetPosition(10, 10);
    if (!point.Save(1)) return false;
    kdx::UDBAlignment road(doc.GetSurveyDocument());
    road.SetName(u"Main Road");
    road.SetHIPs({{{0, 0, 0}}, {{0, 300, 0}}});
    if (!road.Save(1)) return false;
    office::UPlotWndData window;
    window.m_dScale = 250;  // a sheet window of 0.4 x 0.2 covers 100 x 50 from the origin
    window.m_dWidth = 0.4;
    window.m_dHeight = 0.2;
    office::UDrawingDoc* sheet = doc.GetDrawingContainer()->CreateDrawingDoc(u"Sheet 1");
    if (!sheet || !office::SetStoredPlotWindow(sheet, u"Survey", window)) return false;
    doc.SetModified(1);
    return doc.SaveJobFile(U(path.string()), false);
  });
}

// Opens the job in this process and counts its points with a cursor. -1 means that the job did not
// open, which keeps it apart from 0 for a job without points.
int CountJobPoints(const fs::path& path) {
  return WithTempFolder(path.parent_path() / "reader-tmp", [&] {
    office::KdrxDoc doc;
    if (!doc.OnOpenDocument(U(path.string()))) return -1;
    kdx::UDBPoint cursor(doc.GetSurveyDocument());
    int count = 0;
    // Next returns 0 after the last point; if the enumeration does not start, the count stays 0.
    if (cursor.Enumerate(kdx::UWRect{}, 0x500000))
      while (cursor.Next() != 0) ++count;
    return count;
  });
}

}  // namespace officetest
