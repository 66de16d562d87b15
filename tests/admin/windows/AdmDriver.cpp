#include "AdmDriver.h"

#include <cstdlib>
#include <stdexcept>

namespace tressik::test::win {

namespace {

// An unset variable and an empty one both throw, so the returned path is never empty.
std::wstring EnvironmentPath(const wchar_t* name) {
  const wchar_t* value = _wgetenv(name);
  if (value == nullptr || *value == L'\0') {
    throw std::runtime_error("the test needs the environment variable " +
                             Narrow(std::wstring(name)));
  }
  return WindowsPath(value);
}

HMODULE ProbeLibrary() {
  // Loaded on the first call and kept for the life of the driver, so later runs hook with the same
  // module. If the load throws, the static stays unset and the next call tries again.
  static const HMODULE library = [] {
    const HMODULE loaded = LoadLibraryW(EnvironmentPath(L"TRESSIK_ADM_PROBE").c_str());
    if (loaded == nullptr) throw std::runtime_error("AdmProbe.dll could not be loaded");
    return loaded;
  }();
  return library;
}

// Works depth first, because RemoveDirectoryW takes only an empty folder. Failures are not
// reported, and a folder that does not exist is no error, which the TAdmRun constructor relies on.
void RemoveTree(const std::wstring& folder) {
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = found.cFileName;
      // Following these two entries would recurse into the same folder without end, or climb into
      // its parent.
      if (name == L"." || name == L"..") continue;
      const std::wstring path = folder + L"\\" + name;
      // DeleteFileW refuses a file with the read-only attribute, so the attributes are reset
      // first.
      SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveTree(path);
      } else {
        DeleteFileW(path.c_str());
      }
    } while (FindNextFileW(search, &found));
    // Closed before the folder is removed, since an open search can keep the directory in use.
    FindClose(search);
  }
  RemoveDirectoryW(folder.c_str());
}

struct TFindTopLevel {
  DWORD processId;
  std::wstring className;
  std::wstring title;  // empty: any
  bool visibleOnly;
  HWND found = nullptr;
};

// TRUE goes on to the next window, FALSE stops at the first match. The title comes last because
// TextOf has to send messages to the other process, which can take seconds if it hangs.
BOOL CALLBACK FindTopLevelProc(HWND window, LPARAM param) {
  auto& find = *reinterpret_cast<TFindTopLevel*>(param);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner != find.processId) return TRUE;
  if (find.visibleOnly && !IsWindowVisible(window)) return TRUE;
  if (ClassOf(window) != find.className) return TRUE;
  if (!find.title.empty() && TextOf(window) != find.title) return TRUE;
  find.found = window;
  return FALSE;
}

HWND FindTopLevel(DWORD processId, const std::wstring& className, const std::wstring& title,
                  bool visibleOnly) {
  TFindTopLevel find{processId, className, title, visibleOnly};
  // The return value says nothing useful here: it is FALSE both after a failure and after the
  // callback stopped at a match. Only find.found counts.
  EnumWindows(&FindTopLevelProc, reinterpret_cast<LPARAM>(&find));
  return find.found;
}

// EnumChildWindows goes down through all levels, not just direct children. PickInDialog needs that
// to reach the edit inside the combo box.
std::vector<HWND> Children(HWND parent) {
  std::vector<HWND> children;
  EnumChildWindows(
      parent,
      [](HWND child, LPARAM param) -> BOOL {
        reinterpret_cast<std::vector<HWND>*>(param)->push_back(child);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&children));
  return children;
}

}  // namespace

std::wstring ClassOf(HWND window) {
  // Zeroed, so a window that no longer exists gives an empty name, which matches no class.
  wchar_t name[256] = {};
  GetClassNameW(window, name, 256);
  return name;
}

std::wstring TextOf(HWND window) {
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000, &length)) {
    return std::wstring();
  }
  // A window that went away meanwhile may answer anything.
  if (length > (1u << 20)) return std::wstring();
  // One place more for the terminator, which WM_GETTEXT counts in the buffer size but not in its
  // answer. For "Yes" the length is 3, the buffer 4 and copied 3.
  std::wstring text(length + 1, L'\0');
  DWORD_PTR copied = 0;
  if (!SendMessageTimeoutW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()),
                           SMTO_ABORTIFHUNG, 5000, &copied)) {
    return std::wstring();
  }
  // Cut to what was really copied, since the text may have become shorter between the two
  // messages.
  text.resize(copied);
  return text;
}

RECT PlaceInParent(HWND child) {
  RECT rect;
  GetWindowRect(child, &rect);
  // A null source window means screen coordinates. The RECT is converted as two points, its top
  // left and bottom right corners.
  MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

// "/tmp/a.exe" becomes "Z:\tmp\a.exe"; a path that does not start with a slash comes back
// unchanged.
std::wstring WindowsPath(std::wstring path) {
  if (path.empty() || path.front() != L'/') return path;
  for (wchar_t& c : path) {
    if (c == L'/') c = L'\\';
  }
  return L"Z:" + path;
}

// Sharing only for reading means the open fails while another process has the file open for
// writing, and that no other process can open it for writing until CloseHandle. No value means it
// could not be opened; an empty file gives an empty string.
std::optional<std::string> TryReadBytes(const std::wstring& path) {
  const HANDLE file =
      CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  std::string bytes;
  char buffer[65536];
  DWORD got = 0;
  while (ReadFile(file, buffer, sizeof(buffer), &got, nullptr) && got > 0)
    bytes.append(buffer, got);
  CloseHandle(file);
  return bytes;
}

std::string ReadBytes(const std::wstring& path) {
  std::optional<std::string> bytes = TryReadBytes(path);
  if (!bytes) throw std::runtime_error("cannot read " + Narrow(path));
  return *bytes;
}

bool FileHolds(const std::wstring& path, const std::string& bytes) {
  // Measured without an open until the size is right: a save shares the list with nobody,
  // so a read that met the program's save would make that save fail.
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return false;
  const uint64_t size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  if (size != bytes.size()) return false;
  // The open can still fail if the file has just been taken. That counts as "not yet", so the
  // function can serve as a WaitUntil condition.
  const std::optional<std::string> held = TryReadBytes(path);
  return held && *held == bytes;
}

void WriteBytes(const std::wstring& path, const std::string& bytes) {
  const HANDLE file =
      CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot write " + Narrow(path));
  DWORD written = 0;
  const BOOL ok =
      WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  // Closed before the result is checked, so that the throw below leaves no open handle.
  CloseHandle(file);
  if (!ok || written != bytes.size()) throw std::runtime_error("short write to " + Narrow(path));
}

// Meant for error messages: each wchar_t from 128 up becomes one question mark, so the result
// cannot be turned back into a path.
std::string Narrow(const std::wstring& ascii) {
  std::string text;
  for (const wchar_t c : ascii) text += c < 128 ? static_cast<char>(c) : '?';
  return text;
}

std::wstring TBox::Title() const {
  return TextOf(window);
}

std::wstring TBox::Text() const {
  std::wstring text;
  for (const HWND child : Children(window)) {
    if (ClassOf(child) != L"Static" || !IsWindowVisible(child)) continue;
    // The type is a number in the low bits of the style, not a flag. SS_ICON is 3, so a plain bit
    // test would also hit SS_CENTER (1) and SS_RIGHT (2).
    if ((GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) continue;
    text += TextOf(child);
  }
  return text;
}

bool TBox::HasIcon() const {
  for (const HWND child : Children(window)) {
    if (ClassOf(child) != L"Static" || !IsWindowVisible(child) ||
        (GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) != SS_ICON) {
      continue;
    }
    // A box without an icon may still keep an empty icon label.
    DWORD_PTR icon = 0;
    if (SendMessageTimeoutW(child, STM_GETICON, 0, 0, SMTO_ABORTIFHUNG, 5000, &icon) && icon != 0) {
      return true;
    }
  }
  return false;
}

std::vector<std::wstring> TBox::Buttons() const {
  std::vector<std::wstring> captions;
  for (const HWND child : Children(window)) {
    // Check boxes, radio buttons and group boxes have the class "Button" as well; only the masked
    // type tells push buttons from them.
    const LONG type = GetWindowLongW(child, GWL_STYLE) & BS_TYPEMASK;
    if (ClassOf(child) == L"Button" && IsWindowVisible(child) &&
        (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON)) {
      captions.push_back(TextOf(child));
    }
  }
  return captions;
}

// In a dialog the default style moves to the push button that gets the focus, so this is the
// default at the time of the call. Empty when there is none.
std::wstring TBox::DefaultButton() const {
  for (const HWND child : Children(window)) {
    if (ClassOf(child) == L"Button" && IsWindowVisible(child) &&
        (GetWindowLongW(child, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON) {
      return TextOf(child);
    }
  }
  return std::wstring();
}

// The caption must match in full, with any ampersand that marks an access key: "&Yes" is not found
// as "Yes".
HWND TBox::Button(const std::wstring& caption) const {
  for (const HWND child : Children(window)) {
    if (ClassOf(child) == L"Button" && IsWindowVisible(child) && TextOf(child) == caption) {
      return child;
    }
  }
  return nullptr;
}

void TBox::Press(const std::wstring& caption) const {
  const HWND button = Button(caption);
  if (button == nullptr) throw std::runtime_error("no button " + Narrow(caption));
  // Posted, since a sent click would return only after the button's handler had run.
  PostMessageW(button, BM_CLICK, 0, 0);
  if (!WaitUntil([&] { return Closed(); })) {
    throw std::runtime_error("the box stayed after " + Narrow(caption));
  }
}

// A TBox without a window counts as closed too, because IsWindow is false for null.
bool TBox::Closed() const {
  // Destroyed, not only hidden: the box's own message loop has ended too, so a click
  // posted now reaches the window's loop and not a handler that is still running.
  return !IsWindow(window);
}

TAdmRun::TAdmRun(std::optional<std::string> listBytes, std::wstring exeName)
    : FExeName(std::move(exeName)) {
  static int made = 0;
  wchar_t temp[MAX_PATH + 1] = {};
  GetTempPathW(MAX_PATH + 1, temp);
  // The process id keeps driver processes apart and the counter the runs within one: the second
  // run of process 1234 gets "tressik-adm-1234-2".
  FFolder = std::wstring(temp) + L"tressik-adm-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
            std::to_wstring(++made);
  // Process ids are used again, so an earlier process may have left a folder of this name.
  RemoveTree(FFolder);
  if (!CreateDirectoryW(FFolder.c_str(), nullptr)) {
    throw std::runtime_error("cannot make " + Narrow(FFolder));
  }
  if (!CopyFileW(EnvironmentPath(L"TRESSIK_ADM_EXE").c_str(), PathIn(FExeName).c_str(), FALSE)) {
    throw std::runtime_error("cannot copy TressikAdm.exe");
  }
  // Without listBytes there is no list file at all; an empty string gives an empty file.
  if (listBytes) WriteBytes(ListPath(), *listBytes);
}

// Copes with a run that was never started or whose Start threw halfway, as each handle is tested
// first. The folder goes last, because the program file cannot be deleted while it runs.
TAdmRun::~TAdmRun() {
  if (FHook != nullptr) UnhookWindowsHookEx(FHook);
  if (FProcess.hProcess != nullptr) {
    if (WaitForSingleObject(FProcess.hProcess, 0) == WAIT_TIMEOUT) {
      TerminateProcess(FProcess.hProcess, 99);
      // TerminateProcess only begins the ending, so the process has to be waited for before its
      // files are removed.
      WaitForSingleObject(FProcess.hProcess, 10000);
    }
    CloseHandle(FProcess.hThread);
    CloseHandle(FProcess.hProcess);
  }
  if (FProbe != nullptr) UnmapViewOfFile(FProbe);
  if (FProbeMapping != nullptr) CloseHandle(FProbeMapping);
  RemoveTree(FFolder);
}

std::wstring TAdmRun::ListPath() const {
  // Only the last extension is replaced: "a.b.exe" gives "a.b.ini". Without a dot rfind returns
  // npos and substr keeps the whole name.
  const size_t dot = FExeName.rfind(L'.');
  return PathIn(FExeName.substr(0, dot) + L".ini");
}

void TAdmRun::Start() {
  const std::wstring exe = PathIn(FExeName);
  // Quoted because the temporary path may contain spaces, and held in a writable string because
  // CreateProcessW may change the buffer.
  std::wstring commandLine = L"\"" + exe + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  if (!CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      FFolder.c_str(), &startup, &FProcess)) {
    throw std::runtime_error("cannot start TressikAdm.exe");
  }
  // The form need not be visible yet and may have any title; its class and process are enough.
  FForm = WaitUntil([&] { return FindTopLevel(FProcess.dwProcessId, L"TForm1", L"", false); });
  if (FForm == nullptr) throw std::runtime_error("the main window did not appear");

  // Backed by the paging file and zeroed when created, so answered starts at 0 and cannot match
  // the first request, which is 1. It must exist before a probe is posted, as the hook only opens
  // it.
  FProbeMapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                     static_cast<DWORD>(kProbeBytes),
                                     ProbeBlockName(GetCurrentProcessId()).c_str());
  FProbe =
      static_cast<TProbeBlock*>(MapViewOfFile(FProbeMapping, FILE_MAP_WRITE, 0, 0, kProbeBytes));
  const HMODULE probe = ProbeLibrary();
  const auto hook = reinterpret_cast<HOOKPROC>(
      reinterpret_cast<void (*)()>(GetProcAddress(probe, "AdmProbeHook")));
  // Hooks just the program's first thread, so the form has to belong to that thread for its probes
  // to be seen.
  FHook = SetWindowsHookExW(WH_GETMESSAGE, hook, probe, FProcess.dwThreadId);
  if (FProbe == nullptr || FHook == nullptr) throw std::runtime_error("cannot set up the probe");
}

// Unlike TBox::Button this does not ask for visibility, so a hidden button is returned too.
HWND TAdmRun::Control(const std::wstring& caption) const {
  for (const HWND child : Children(FForm)) {
    if (ClassOf(child) == L"Button" && TextOf(child) == caption) return child;
  }
  return nullptr;
}

HWND TAdmRun::List() const {
  for (const HWND child : Children(FForm)) {
    if (ClassOf(child) == L"ListBox") return child;
  }
  return nullptr;
}

std::vector<std::wstring> TAdmRun::Lines() const {
  const HWND list = List();
  std::vector<std::wstring> lines;
  DWORD_PTR count = 0;
  SendMessageTimeoutW(list, LB_GETCOUNT, 0, 0, SMTO_ABORTIFHUNG, 5000, &count);
  for (DWORD_PTR i = 0; i < count; ++i) {
    DWORD_PTR length = 0;
    SendMessageTimeoutW(list, LB_GETTEXTLEN, i, 0, SMTO_ABORTIFHUNG, 5000, &length);
    // LB_ERR is -1 and arrives as a huge unsigned number, hence the signed test. It comes up when
    // the list has shrunk since it was counted; the lines read so far are returned.
    if (static_cast<LRESULT>(length) < 0 || length > (1u << 20)) break;
    std::wstring line(length + 1, L'\0');
    // LB_GETTEXT takes no buffer size, so the room must come from the length asked just before.
    // The system carries the text across processes for this message.
    SendMessageTimeoutW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(line.data()),
                        SMTO_ABORTIFHUNG, 5000, &length);
    line.resize(length);
    lines.push_back(line);
  }
  return lines;
}

// LB_SETCURSEL sends the parent no LBN_SELCHANGE, so the program is not told of the change. A line
// of -1 clears the selection.
void TAdmRun::Select(int line) const {
  DWORD_PTR ignored = 0;
  SendMessageTimeoutW(List(), LB_SETCURSEL, static_cast<WPARAM>(line), 0, SMTO_ABORTIFHUNG, 5000,
                      &ignored);
}

void TAdmRun::Click(const std::wstring& caption) const {
  const HWND button = Control(caption);
  if (button == nullptr) throw std::runtime_error("no button " + Narrow(caption));
  // Posted: the click's handler may open a box, which waits for this driver.
  PostMessageW(button, BM_CLICK, 0, 0);
}

// "#32770" is the system's class for dialogs, so the title has to tell one box from another. A box
// that does not appear is no exception here: the caller has to test the TBox.
TBox TAdmRun::WaitBox(const std::wstring& title, std::chrono::milliseconds limit) const {
  return TBox{
      WaitUntil([&] { return FindTopLevel(FProcess.dwProcessId, L"#32770", title, true); }, limit)};
}

TBox TAdmRun::AnyBox() const {
  // Hidden ones too: a box that has been answered but whose loop has not ended yet.
  return TBox{FindTopLevel(FProcess.dwProcessId, L"#32770", L"", false)};
}

void TAdmRun::PickInDialog(const std::wstring& typed) const {
  const TBox dialog = WaitBox(L"Open");
  if (!dialog) throw std::runtime_error("the file-open dialog did not appear");
  HWND nameBox = nullptr;
  HWND open = nullptr;
  for (const HWND child : Children(dialog.window)) {
    const int id = GetDlgCtrlID(child);
    const std::wstring className = ClassOf(child);
    // The name box: the edit of the name combo box (cmb13), or the plain edit edt1.
    if (className == L"Edit" && (id == 0x480 || GetDlgCtrlID(GetParent(child)) == 0x47c)) {
      nameBox = child;
    }
    if (className == L"Button" && id == IDOK) open = child;
  }
  if (nameBox == nullptr || open == nullptr) throw std::runtime_error("no name box or Open");
  DWORD_PTR ignored = 0;
  // Sent, not posted: the name is in the edit before the click below is queued, so the dialog
  // reads the new text.
  SendMessageTimeoutW(nameBox, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(typed.c_str()),
                      SMTO_ABORTIFHUNG, 5000, &ignored);
  PostMessageW(open, BM_CLICK, 0, 0);
  if (!WaitUntil([&] { return dialog.Closed(); })) {
    throw std::runtime_error("the file-open dialog stayed open");
  }
}

// A limit of zero just looks at the present state. A wait that fails is false, like one that runs
// out.
bool TAdmRun::Ended(std::chrono::milliseconds limit) const {
  return WaitForSingleObject(FProcess.hProcess, static_cast<DWORD>(limit.count())) == WAIT_OBJECT_0;
}

// WM_NULL does nothing, so an answer shows only that the thread is still handling messages.
bool TAdmRun::Answers() const {
  DWORD_PTR ignored = 0;
  return IsWindow(FForm) &&
         SendMessageTimeoutW(FForm, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 2000, &ignored) != 0;
}

HWND TAdmRun::Focus() const {
  // GetFocus knows only the calling thread's focus, so the program's thread is asked about by its
  // id.
  GUITHREADINFO info{};
  info.cbSize = sizeof(info);
  if (!GetGUIThreadInfo(FProcess.dwThreadId, &info)) return nullptr;
  return info.hwndFocus;
}

void TAdmRun::PostKey(UINT message, WPARAM key, LPARAM flags) const {
  // Without a window manager the window may not have been activated: the list stands in
  // for the focus then.
  const HWND focus = Focus();
  // The low bits of lParam hold the repeat count, here 1. For a key release flags would be
  // 0xC0000000, giving 0xC0000001. Posted keys do not change the key state that GetKeyState
  // reports.
  PostMessageW(focus != nullptr ? focus : List(), message, key, 1 | flags);
}

TProbeBlock TAdmRun::Probe(HWND fontOf) const {
  return Ask(fontOf, 0);
}

TProbeBlock TAdmRun::Ask(HWND fontOf, LONG capture, LONG width, LONG height) const {
  static const UINT probe = RegisterWindowMessageW(kProbeMessageName);
  const LONG request = ++FRequest;
  FProbe->request = request;
  FProbe->capture = capture;
  FProbe->resizeWidth = width;
  FProbe->resizeHeight = height;
  PostMessageW(FForm, probe, GetCurrentProcessId(), reinterpret_cast<LPARAM>(fontOf));
  if (!WaitUntil([&] { return InterlockedCompareExchange(&FProbe->answered, 0, 0) == request; })) {
    throw std::runtime_error("the program did not answer the probe");
  }
  return *FProbe;
}

TCapture TAdmRun::Captured(const TProbeBlock& answer) const {
  if (answer.captureWidth == 0)
    throw std::runtime_error("the program could not capture its window");
  TCapture capture;
  capture.width = answer.captureWidth;
  capture.height = answer.captureHeight;
  const COLORREF* pixels = CapturePixels(FProbe);
  capture.pixels.assign(pixels, pixels + capture.width * capture.height);
  capture.face = answer.faceColour;
  return capture;
}

TCapture TAdmRun::RepaintAndCapture() const {
  return Captured(Ask(nullptr, kCaptureRepaint));
}

TCapture TAdmRun::ResizeAndCapture(LONG width, LONG height) const {
  return Captured(Ask(nullptr, kCaptureResize, width, height));
}

TBoxIcon TAdmRun::IconOf(const TBox& box) const {
  return static_cast<TBoxIcon>(Ask(box.window, 0).boxIcon);
}

}  // namespace tressik::test::win
