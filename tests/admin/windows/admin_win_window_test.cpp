// TressikAdm.exe driven from outside under Wine, as a person would: the window's look and
// layout, Add, Delete, Save, the close question on every route, verification, files held
// by another process, and the hourglass during a long digest. What the session decides is
// checked without a window (tests/admin/admin_session_test.cpp, also under Wine). Each test runs
// its own copy of the program from a fresh temporary folder and compares the saved list byte for
// byte.

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <thread>

#include "AdmDriver.h"
// After the driver, which brings windows.h.
#include <commctrl.h>

namespace tressik::test::win {
namespace {

const std::wstring kCaption = L"Orvalde Backup files check administration";
const std::wstring kTitle = L"Tressikadm";  // the application title of TressikAdm.exe
// RFC 1321's own examples: the digests of "abc" and "message digest".
const std::string kAbc = "abc";
const std::wstring kAbcDigest = L"900150983CD24FB0D6963F7D28E17F72";
const std::string kMessageDigest = "message digest";
const std::wstring kMessageDigestDigest = L"F96B697D7CB7938D525A2F31AAF161D0";

std::string Crlf(const std::vector<std::wstring>& lines) {
  std::string bytes;
  for (const std::wstring& line : lines) bytes += Narrow(line) + "\r\n";
  return bytes;
}

// A box of the program with this title, its text, icon and buttons as expected.
void ExpectBox(const TBox& box, const std::wstring& text, bool icon,
               const std::vector<std::wstring>& buttons) {
  ASSERT_TRUE(box);
  EXPECT_EQ(box.Text(), text);
  EXPECT_EQ(box.HasIcon(), icon);
  EXPECT_EQ(box.Buttons(), buttons);
}

// The questions and the information box stand in the middle of the screen, wherever the
// window is.
void ExpectCentredOnScreen(HWND box) {
  RECT outer;
  GetWindowRect(box, &outer);
  const int width = GetSystemMetrics(SM_CXSCREEN);
  const int height = GetSystemMetrics(SM_CYSCREEN);
  RECT area;
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  EXPECT_LE(std::abs(outer.left + outer.right - width), 2);
  EXPECT_LE(std::abs(outer.top + outer.bottom - height), 2);
}

// A file of this size that holds nothing yet: sparse, so it is made in no time, while its
// digest takes seconds.
void WriteSparseFile(const std::wstring& path, LONGLONG size) {
  const HANDLE file =
      CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  LARGE_INTEGER end;
  end.QuadPart = size;
  const bool moved = SetFilePointerEx(file, end, nullptr, FILE_BEGIN) != 0;
  const bool ended = moved && SetEndOfFile(file) != 0;
  CloseHandle(file);
  ASSERT_TRUE(moved);
  ASSERT_TRUE(ended);
}

// The first control within the window, in the system's order, for which test holds; null
// when there is none.
HWND FirstChildWhere(HWND window, const std::function<bool(HWND)>& test) {
  struct TFind {
    const std::function<bool(HWND)>& test;
    HWND found = nullptr;
  } find{test};
  EnumChildWindows(
      window,
      [](HWND child, LPARAM param) -> BOOL {
        auto& f = *reinterpret_cast<TFind*>(param);
        if (!f.test(child)) return TRUE;
        f.found = child;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&find));
  return find.found;
}

// A control of the window's own, found by its class among those that show now.
HWND VisibleChildOfClass(HWND window, const std::wstring& className) {
  return FirstChildWhere(
      window, [&](HWND child) { return ClassOf(child) == className && IsWindowVisible(child); });
}

// Deletes a line of a list of two, answering the question Yes: one line is left, no box
// shows, and the window holds a change to save.
void DeleteLineOfTwo(const TAdmRun& run, int line) {
  run.Select(line);
  run.Click(L"Delete hash code");
  run.WaitBox(L"Confirm").Press(L"&Yes");
  ASSERT_TRUE(WaitUntil([&] { return run.Lines().size() == 1; }));
  ASSERT_TRUE(WaitUntil([&] { return !run.AnyBox(); }));
}

class AdmWindow : public ::testing::Test {
 protected:
  // Starts the program on a list of these lines (none: no list file).
  TAdmRun& Start(std::optional<std::vector<std::wstring>> lines = std::nullopt) {
    std::optional<std::string> bytes;
    if (lines) bytes = Crlf(*lines);
    FRun = std::make_unique<TAdmRun>(bytes);
    FRun->Start();
    EXPECT_TRUE(WaitUntil([&] { return IsWindowVisible(FRun->Form()) != 0; }));
    return *FRun;
  }

  std::unique_ptr<TAdmRun> FRun;
};

TEST_F(AdmWindow, LooksAndIsLaidOutAsGivenAt96Dpi) {
  // More lines than the list shows, one longer than it is wide.
  std::vector<std::wstring> lines(40, L"C:\\data\\file.txt=900150983CD24FB0D6963F7D28E17F72");
  lines[3] = std::wstring(400, L'x') + L"=1";
  TAdmRun& run = Start(lines);
  const HWND form = run.Form();
  EXPECT_EQ(TextOf(form), kCaption);
  RECT client;
  GetClientRect(form, &client);
  EXPECT_EQ(client.right, 635);
  EXPECT_EQ(client.bottom, 299);
  const LONG style = GetWindowLongW(form, GWL_STYLE);
  for (const LONG part : {WS_THICKFRAME, WS_SYSMENU, WS_MINIMIZEBOX, WS_MAXIMIZEBOX, WS_CAPTION}) {
    EXPECT_EQ(style & part, part);
  }
  EXPECT_EQ(GetWindow(form, GW_OWNER), nullptr);  // a task bar button of its own

  // Centred on the work area (of the one screen under Xvfb).
  RECT area;
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  RECT outer;
  GetWindowRect(form, &outer);
  EXPECT_LE(std::abs((outer.left - area.left) - (area.right - outer.right)), 1);
  EXPECT_LE(std::abs((outer.top - area.top) - (area.bottom - outer.bottom)), 1);

  struct TPlace {
    HWND control;
    RECT rect;  // left, top, right, bottom in the window's client area
  };
  const HWND list = run.List();
  const TPlace places[] = {
      {list, {2, 15, 633, 264}},
      {run.Control(L"Add file"), {0, 266, 75, 299}},
      {run.Control(L"Delete hash code"), {75, 266, 185, 299}},
      {run.Control(L"Verify hash codes"), {185, 266, 292, 299}},
      {run.Control(L"Save"), {485, 266, 560, 299}},
      {run.Control(L"Close"), {560, 266, 635, 299}},
  };
  for (const TPlace& place : places) {
    ASSERT_NE(place.control, nullptr);
    const RECT at = PlaceInParent(place.control);
    EXPECT_EQ(at.left, place.rect.left) << Narrow(TextOf(place.control));
    EXPECT_EQ(at.top, place.rect.top) << Narrow(TextOf(place.control));
    EXPECT_EQ(at.right, place.rect.right) << Narrow(TextOf(place.control));
    EXPECT_EQ(at.bottom, place.rect.bottom) << Narrow(TextOf(place.control));
    // Plain push buttons: none is the default button.
    if (place.control != list) {
      EXPECT_EQ(GetWindowLongW(place.control, GWL_STYLE) & BS_TYPEMASK, BS_PUSHBUTTON);
    }
  }
  // The group box: no caption, the client area above the bar.
  const HWND group = FirstChildWhere(form, [](HWND child) {
    return (GetWindowLongW(child, GWL_STYLE) & BS_TYPEMASK) == BS_GROUPBOX &&
           ClassOf(child) == L"Button";
  });
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(TextOf(group), L"");
  const RECT groupAt = PlaceInParent(group);
  EXPECT_EQ(groupAt.left, 0);
  EXPECT_EQ(groupAt.top, 0);
  EXPECT_EQ(groupAt.right, 635);
  EXPECT_EQ(groupAt.bottom, 266);

  // The list: one selection, unsorted, item height 13, a vertical scroll bar only.
  ASSERT_EQ(run.Lines(), lines);
  const LONG listStyle = GetWindowLongW(list, GWL_STYLE);
  EXPECT_EQ(listStyle & (LBS_SORT | LBS_MULTIPLESEL | LBS_EXTENDEDSEL | WS_HSCROLL), 0);
  EXPECT_EQ(listStyle & WS_VSCROLL, WS_VSCROLL);
  EXPECT_EQ(SendMessageW(list, LB_GETITEMHEIGHT, 0, 0), 13);

  // Tahoma 8 pt, the button face behind everything, the focus in the list.
  const TProbeBlock probe = run.Probe(list);
  EXPECT_STREQ(probe.fontFace, L"Tahoma");
  EXPECT_EQ(probe.fontHeight, -11);
  EXPECT_EQ(probe.fontCharSet, DEFAULT_CHARSET);
  EXPECT_EQ(probe.classBackground, COLOR_BTNFACE + 1);
  EXPECT_TRUE(WaitUntil([&] { return run.Focus() == list; }));
}

std::string Hex(COLORREF colour) {
  char text[16];
  std::snprintf(text, sizeof(text), "#%02X%02X%02X", GetRValue(colour), GetGValue(colour),
                GetBValue(colour));
  return text;
}

TEST_F(AdmWindow, PaintsEveryPixelAndTheGroupBoxIsAPlainFrameOnTheButtonFace) {
  TAdmRun& run = Start(std::vector<std::wstring>{L"C:\\data\\file.txt=1"});
  const TCapture capture = run.RepaintAndCapture();
  ASSERT_EQ(capture.width, 635);
  ASSERT_EQ(capture.height, 299);

  // Whatever no control and not the window itself paints keeps the poison.
  int unpainted = 0;
  POINT first{-1, -1};
  for (LONG y = 0; y < capture.height; ++y) {
    for (LONG x = 0; x < capture.width; ++x) {
      if (capture.At(x, y) != kPoisonColour) continue;
      if (unpainted++ == 0) first = {x, y};
    }
  }
  EXPECT_EQ(unpainted, 0) << "the first at " << first.x << "," << first.y;

  // The band between the group box's top and the list: across the box's inner width each
  // row is of one colour, a line of the frame or the button face, and the face everywhere
  // but on the frame's (etched: at most two) lines. The corners, which a theme may round,
  // are left out.
  const LONG listTop = PlaceInParent(run.List()).top;
  ASSERT_EQ(listTop, 15);
  int faceRows = 0;
  for (LONG y = 0; y < listTop; ++y) {
    const COLORREF row = capture.At(8, y);
    for (LONG x = 8; x < capture.width - 8; ++x) {
      if (capture.At(x, y) != row) {
        ADD_FAILURE() << "row " << y << " is " << Hex(row) << " at x 8 but "
                      << Hex(capture.At(x, y)) << " at x " << x;
        break;
      }
    }
    if (row == capture.face) ++faceRows;
  }
  EXPECT_GE(faceRows, listTop - 2) << "the button face is " << Hex(capture.face);
}

TEST_F(AdmWindow, ResizingKeepsTheBarAndStretchesTheList) {
  TAdmRun& run = Start();
  RECT outer;
  GetWindowRect(run.Form(), &outer);
  SetWindowPos(run.Form(), nullptr, 0, 0, outer.right - outer.left + 100,
               outer.bottom - outer.top + 50, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  ASSERT_TRUE(WaitUntil([&] { return PlaceInParent(run.Control(L"Close")).right == 735; }));
  const RECT list = PlaceInParent(run.List());
  EXPECT_EQ(list.right, 733);
  EXPECT_EQ(list.bottom, 314);
  const RECT save = PlaceInParent(run.Control(L"Save"));
  EXPECT_EQ(save.left, 585);
  EXPECT_EQ(save.top, 316);
  EXPECT_EQ(save.bottom - save.top, 33);
  EXPECT_EQ(PlaceInParent(run.Control(L"Verify hash codes")).left, 185);
}

TEST_F(AdmWindow, TabGoesThroughTheListAndTheButtonsInTheirOrderAndEnterAndEscDoNothing) {
  TAdmRun& run = Start(std::vector<std::wstring>{L"x=1"});
  ASSERT_TRUE(WaitUntil([&] { return run.Focus() == run.List(); }));
  const std::wstring order[] = {L"Close", L"Delete hash code", L"Add file", L"Save",
                                L"Verify hash codes"};
  for (const std::wstring& caption : order) {
    run.PostKey(WM_KEYDOWN, VK_TAB);
    run.Probe();  // the key has been handled
    EXPECT_EQ(run.Focus(), run.Control(caption)) << Narrow(caption);
  }
  run.PostKey(WM_KEYDOWN, VK_TAB);
  run.Probe();
  EXPECT_EQ(run.Focus(), run.List());

  // Enter and Esc on a button and on the list: no default or cancel button answers.
  for (const HWND target : {run.Control(L"Close"), run.List()}) {
    for (const WPARAM key : {VK_RETURN, VK_ESCAPE}) {
      PostMessageW(target, WM_KEYDOWN, key, 1);
      PostMessageW(target, WM_CHAR, key == VK_RETURN ? L'\r' : 0x1B, 1);
      PostMessageW(target, WM_KEYUP, key, 0xC0000001);
    }
  }
  run.Probe();
  EXPECT_FALSE(run.AnyBox());
  EXPECT_TRUE(run.Answers());
  EXPECT_EQ(run.Lines(), std::vector<std::wstring>{L"x=1"});
}

// Made as small as it will go, the window keeps the five buttons side by side.
TEST_F(AdmWindow, AMinimumSizeKeepsTheButtonsApart) {
  TAdmRun& run = Start();
  SetWindowPos(run.Form(), nullptr, 0, 0, 60, 40, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  RECT client{};
  ASSERT_TRUE(WaitUntil([&] {
    GetClientRect(run.Form(), &client);
    return client.right == 442 && client.bottom == 67;
  })) << client.right
      << " x " << client.bottom;
  const std::wstring inOrder[] = {L"Add file", L"Delete hash code", L"Verify hash codes", L"Save",
                                  L"Close"};
  for (size_t i = 1; i < std::size(inOrder); ++i) {
    EXPECT_LE(PlaceInParent(run.Control(inOrder[i - 1])).right,
              PlaceInParent(run.Control(inOrder[i])).left)
        << Narrow(inOrder[i]);
  }
  EXPECT_EQ(PlaceInParent(run.Control(L"Close")).right, 442);
}

// Widened, the band between the group box's frame and the list is repainted whole: no
// corner of the narrower frame stays behind in it.
TEST_F(AdmWindow, WideningRepaintsTheBandAboveTheList) {
  TAdmRun& run = Start();
  const TCapture capture = run.ResizeAndCapture(835, 299);
  ASSERT_EQ(capture.width, 835);
  const LONG listTop = PlaceInParent(run.List()).top;
  int unpainted = 0;
  POINT first{-1, -1};
  for (LONG y = 0; y < listTop; ++y) {
    for (LONG x = 0; x < capture.width; ++x) {
      if (capture.At(x, y) != kPoisonColour) continue;
      if (unpainted++ == 0) first = {x, y};
    }
  }
  EXPECT_EQ(unpainted, 0) << "the first at " << first.x << "," << first.y;
}

TEST_F(AdmWindow, AddSaveAndTheDialogOffersTheLastPickAgain) {
  TAdmRun& run = Start();
  const std::wstring abc = run.PathIn(L"abc.txt");
  WriteBytes(abc, kAbc);

  run.Click(L"Add file");
  const TBox dialog = run.WaitBox(L"Open");
  ASSERT_TRUE(dialog);
  run.PickInDialog(abc);
  const std::wstring line = abc + L"=" + kAbcDigest;
  ASSERT_TRUE(WaitUntil([&] { return run.Lines().size() == 1; }));
  EXPECT_EQ(run.Lines().front(), line);
  EXPECT_EQ(SendMessageW(run.List(), LB_GETCURSEL, 0, 0), LB_ERR);  // no selection

  // The same file again: a second line; the dialog starts from the last pick.
  run.Click(L"Add file");
  const TBox again = run.WaitBox(L"Open");
  ASSERT_TRUE(again);
  const HWND name = VisibleChildOfClass(again.window, L"Edit");
  const std::wstring offered = name == nullptr ? std::wstring() : TextOf(name);
  EXPECT_NE(offered.find(L"abc.txt"), std::wstring::npos) << Narrow(offered);
  run.PickInDialog(abc);
  ASSERT_TRUE(WaitUntil([&] { return run.Lines().size() == 2; }));
  EXPECT_EQ(run.Lines().back(), line);

  // Cancel in the dialog: nothing changes.
  run.Click(L"Add file");
  const TBox cancelled = run.WaitBox(L"Open");
  ASSERT_TRUE(cancelled);
  cancelled.Press(L"Cancel");
  ASSERT_TRUE(WaitUntil([&] { return cancelled.Closed(); }));
  run.Probe();
  EXPECT_EQ(run.Lines().size(), 2u);

  // Save writes the list beside the program: no list was loaded, so the ANSI code page
  // without a mark, every line ended by CR LF.
  run.Click(L"Save");
  EXPECT_TRUE(WaitUntil([&] { return FileHolds(run.ListPath(), Crlf({line, line})); }));
  // Saved: closing asks nothing.
  run.Click(L"Close");
  EXPECT_TRUE(run.Ended());
}

// On a list longer than the window shows, the added line is scrolled into sight, and the
// selection stays on its line.
TEST_F(AdmWindow, AddScrollsTheNewLineIntoSight) {
  std::vector<std::wstring> lines;
  for (int i = 0; i < 60; ++i) lines.push_back(L"C:\\listed-" + std::to_wstring(i) + L"=1");
  TAdmRun& run = Start(lines);
  ASSERT_TRUE(WaitUntil([&] { return run.Lines().size() == 60; }));
  run.Select(0);
  const std::wstring abc = run.PathIn(L"abc.txt");
  WriteBytes(abc, kAbc);
  run.Click(L"Add file");
  ASSERT_TRUE(run.WaitBox(L"Open"));
  run.PickInDialog(abc);
  ASSERT_TRUE(WaitUntil([&] { return run.Lines().size() == 61; }));
  RECT item{};
  RECT client{};
  ASSERT_NE(SendMessageW(run.List(), LB_GETITEMRECT, 60, reinterpret_cast<LPARAM>(&item)), LB_ERR);
  GetClientRect(run.List(), &client);
  EXPECT_GE(item.top, 0);
  EXPECT_LE(item.bottom, client.bottom);
  EXPECT_GT(SendMessageW(run.List(), LB_GETTOPINDEX, 0, 0), 0);
  EXPECT_EQ(SendMessageW(run.List(), LB_GETCURSEL, 0, 0), 0);
}

TEST_F(AdmWindow, ATypedNameThatDoesNotExistShowsTheOpenErrorAndAddsNothing) {
  TAdmRun& run = Start();
  const std::wstring missing = run.PathIn(L"no such file.txt");
  run.Click(L"Add file");
  run.PickInDialog(missing);
  const TBox box = run.WaitBox(kTitle);
  ASSERT_TRUE(box);
  const std::wstring text = box.Text();
  const std::wstring head = L"Cannot open file \"" + missing + L"\". ";
  EXPECT_EQ(text.substr(0, head.size()), head) << Narrow(text);
  EXPECT_GT(text.size(), head.size() + 1);
  EXPECT_EQ(text.back(), L'.');
  EXPECT_NE(text.substr(text.size() - 2), L"..");
  EXPECT_TRUE(box.HasIcon());
  EXPECT_EQ(box.Buttons(), std::vector<std::wstring>{L"OK"});
  box.Press(L"OK");
  ASSERT_TRUE(WaitUntil([&] { return box.Closed(); }));
  EXPECT_TRUE(run.Lines().empty());
  // Nothing was added: closing asks nothing.
  run.Click(L"Close");
  EXPECT_TRUE(run.Ended());
}

// UTF-8 by the system's own converter, for the bytes a saved list must hold.
std::string Utf8(const std::wstring& text) {
  const int length = static_cast<int>(text.size());
  const int size =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), length, bytes.data(), size, nullptr, nullptr);
  return bytes;
}

// "Add file" refuses a name holding "=" (its path part would end there) with the open
// error, and adds nothing. Names the ANSI code page lacks go into the list as they are,
// and the save writes the list in UTF-8 with its mark, never "?" or a look-alike ("L" for
// "\u0141"), which would name another file.
TEST_F(AdmWindow, AddRefusesAnEqualsSignAndNamesTheCodePageLacksSaveInUtf8WithItsMark) {
  TAdmRun& run = Start();
  const std::wstring equals = run.PathIn(L"a=b.txt");
  WriteBytes(equals, kAbc);
  run.Click(L"Add file");
  run.PickInDialog(equals);
  const TBox box = run.WaitBox(kTitle);
  ASSERT_TRUE(box);
  EXPECT_EQ(box.Text(),
            L"Cannot open file \"" + equals + L"\". The file name holds an equals sign.");
  box.Press(L"OK");
  ASSERT_TRUE(WaitUntil([&] { return box.Closed(); }));
  run.Probe();
  EXPECT_TRUE(run.Lines().empty());

  const std::vector<std::wstring> names = {run.PathIn(L"\u0141\u00F3d\u017A.txt"),
                                           run.PathIn(L"\u5831\u544A.txt")};
  std::vector<std::wstring> lines;
  for (const std::wstring& name : names) {
    WriteBytes(name, kAbc);
    run.Click(L"Add file");
    ASSERT_TRUE(run.WaitBox(L"Open"));
    run.PickInDialog(name);
    lines.push_back(name + L"=" + kAbcDigest);
    ASSERT_TRUE(WaitUntil([&] { return run.Lines().size() == lines.size(); }));
  }
  EXPECT_EQ(run.Lines(), lines);
  run.Click(L"Save");
  EXPECT_TRUE(WaitUntil([&] {
    return FileHolds(run.ListPath(),
                     "\xEF\xBB\xBF" + Utf8(lines[0] + L"\r\n" + lines[1] + L"\r\n"));
  }));
  run.Click(L"Close");
  EXPECT_TRUE(run.Ended());
}

// Notepad and PowerShell 7 save UTF-8 without a mark: such a list is shown as UTF-8 and
// saved back so, without a mark, byte for byte.
TEST_F(AdmWindow, AListInUtf8WithoutAMarkIsReadAsUtf8AndSavedBackSo) {
  const std::string listed =
      "C:\\Data\\caf\xC3\xA9.txt=1\r\nC:\\\xE6\x97\xA5\xE6\x9C\xAC\\\xE5\xA0\xB1.txt=2\r\n";
  auto run = std::make_unique<TAdmRun>(listed);
  run->Start();
  ASSERT_TRUE(WaitUntil([&] { return run->Lines().size() == 2; }));
  EXPECT_EQ(run->Lines(), (std::vector<std::wstring>{L"C:\\Data\\caf\u00E9.txt=1",
                                                     L"C:\\\u65E5\u672C\\\u5831.txt=2"}));
  const std::wstring abc = run->PathIn(L"abc.txt");
  WriteBytes(abc, kAbc);
  run->Click(L"Add file");
  ASSERT_TRUE(run->WaitBox(L"Open"));
  run->PickInDialog(abc);
  ASSERT_TRUE(WaitUntil([&] { return run->Lines().size() == 3; }));
  run->Click(L"Save");
  EXPECT_TRUE(WaitUntil([&] {
    return FileHolds(run->ListPath(), listed + Utf8(abc + L"=" + kAbcDigest + L"\r\n"));
  }));
  run->Click(L"Close");
  EXPECT_TRUE(run->Ended());
}

TEST_F(AdmWindow, DeleteAsksAndNoKeepsTheLineYesDeletesItAndSaveKeepsTheMark) {
  // A list with a UTF-8 mark keeps it through load and save.
  auto run = std::make_unique<TAdmRun>("\xEF\xBB\xBF" + Crlf({L"a=1", L"b=2", L"c=3"}));
  run->Start();
  ASSERT_TRUE(WaitUntil([&] { return run->Lines().size() == 3; }));

  // Nothing selected: no question.
  run->Click(L"Delete hash code");
  run->Probe();
  EXPECT_FALSE(run->AnyBox());

  // The window in a corner: the box still stands in the middle of the screen.
  SetWindowPos(run->Form(), nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  run->Select(1);
  run->Click(L"Delete hash code");
  TBox question = run->WaitBox(L"Confirm");
  ExpectBox(question, L"Delete hash?", true, {L"&Yes", L"&No"});
  EXPECT_EQ(run->IconOf(question), kQuestionIcon);
  EXPECT_EQ(question.DefaultButton(), L"&Yes");
  ExpectCentredOnScreen(question.window);
  question.Press(L"&No");
  ASSERT_TRUE(WaitUntil([&] { return question.Closed(); }));
  run->Probe();
  EXPECT_EQ(run->Lines(), (std::vector<std::wstring>{L"a=1", L"b=2", L"c=3"}));

  run->Click(L"Delete hash code");
  question = run->WaitBox(L"Confirm");
  ASSERT_TRUE(question);
  question.Press(L"&Yes");
  ASSERT_TRUE(WaitUntil([&] { return run->Lines().size() == 2; }));
  EXPECT_EQ(run->Lines(), (std::vector<std::wstring>{L"a=1", L"c=3"}));
  EXPECT_EQ(SendMessageW(run->List(), LB_GETCURSEL, 0, 0), LB_ERR);

  run->Click(L"Save");
  ASSERT_TRUE(WaitUntil([&] {
    return FileHolds(run->ListPath(), "\xEF\xBB\xBF" + Crlf({L"a=1", L"c=3"}));
  }));
  run->Click(L"Close");
  EXPECT_TRUE(run->Ended());
}

// Every route of a close request with unsaved changes: the question, Cancel keeps the
// window, and the final answer decides what reaches the file.
struct TCloseRoute {
  const char* name;
  void (*request)(const TAdmRun&);
};

const TCloseRoute kCloseRoutes[] = {
    {"CloseButton", [](const TAdmRun& run) { run.Click(L"Close"); }},
    {"TitleBarBox",
     [](const TAdmRun& run) { PostMessageW(run.Form(), WM_SYSCOMMAND, SC_CLOSE, 0); }},
    {"AltF4",
     [](const TAdmRun& run) {
       run.PostKey(WM_SYSKEYDOWN, VK_F4, static_cast<LPARAM>(KF_ALTDOWN) << 16);
     }},
    {"WmClose", [](const TAdmRun& run) { PostMessageW(run.Form(), WM_CLOSE, 0, 0); }},
};

class AdmClose : public AdmWindow, public ::testing::WithParamInterface<TCloseRoute> {};

TEST_P(AdmClose, CancelKeepsTheWindowNoClosesWithoutSaving) {
  TAdmRun& run = Start(std::vector<std::wstring>{L"a=1", L"b=2"});
  const std::string before = ReadBytes(run.ListPath());
  ASSERT_NO_FATAL_FAILURE(DeleteLineOfTwo(run, 0));
  SetWindowPos(run.Form(), nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);

  GetParam().request(run);
  TBox question = run.WaitBox(L"Confirm");
  ExpectBox(question, L"Save modification?", true, {L"&Yes", L"&No", L"Cancel"});
  EXPECT_EQ(run.IconOf(question), kQuestionIcon);
  EXPECT_EQ(question.DefaultButton(), L"&Yes");
  ExpectCentredOnScreen(question.window);
  question.Press(L"Cancel");
  ASSERT_TRUE(WaitUntil([&] { return question.Closed(); }));
  EXPECT_FALSE(run.Ended(200ms));
  EXPECT_TRUE(run.Answers());
  EXPECT_EQ(run.Lines(), std::vector<std::wstring>{L"b=2"});

  GetParam().request(run);
  question = run.WaitBox(L"Confirm");
  ASSERT_TRUE(question);
  question.Press(L"&No");
  EXPECT_TRUE(run.Ended());
  EXPECT_EQ(ReadBytes(run.ListPath()), before);
}

INSTANTIATE_TEST_SUITE_P(Routes, AdmClose, ::testing::ValuesIn(kCloseRoutes),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AdmWindow, CloseQuestionYesSavesAndCloses) {
  TAdmRun& run = Start(std::vector<std::wstring>{L"a=1", L"b=2"});
  ASSERT_NO_FATAL_FAILURE(DeleteLineOfTwo(run, 1));
  run.Click(L"Close");
  run.WaitBox(L"Confirm").Press(L"&Yes");
  EXPECT_TRUE(run.Ended());
  EXPECT_EQ(ReadBytes(run.ListPath()), Crlf({L"a=1"}));
}

TEST_F(AdmWindow, LogOffAsksTheCloseQuestionAndCancelRefusesIt) {
  TAdmRun& run = Start(std::vector<std::wstring>{L"a=1", L"b=2"});
  // Unchanged: the log-off goes ahead without a question.
  DWORD_PTR answer = 0;
  ASSERT_TRUE(
      SendMessageTimeoutW(run.Form(), WM_QUERYENDSESSION, 0, 0, SMTO_NORMAL, 10000, &answer));
  EXPECT_EQ(answer, static_cast<DWORD_PTR>(TRUE));

  ASSERT_NO_FATAL_FAILURE(DeleteLineOfTwo(run, 0));

  // The query waits for the answer: asked from a thread of its own.
  for (const auto& [button, goesAhead] : {std::pair{L"Cancel", false}, std::pair{L"&No", true}}) {
    DWORD_PTR result = 12345;
    std::thread query([&] {
      SendMessageTimeoutW(run.Form(), WM_QUERYENDSESSION, 0, 0, SMTO_NORMAL, 30000, &result);
    });
    const TBox question = run.WaitBox(L"Confirm");
    if (question) {
      EXPECT_EQ(question.Text(), L"Save modification?");
      question.Press(button);
    }
    query.join();
    ASSERT_TRUE(question);
    EXPECT_EQ(result, static_cast<DWORD_PTR>(goesAhead ? TRUE : FALSE)) << Narrow(button);
    EXPECT_TRUE(run.Answers());
  }
  // No saved nothing.
  EXPECT_EQ(ReadBytes(run.ListPath()), Crlf({L"a=1", L"b=2"}));
}

// Enter on the question about another program's change presses its default, No: the
// other program's list stays, and the edits stay unsaved.
TEST_F(AdmWindow, EnterOnTheChangedListQuestionWritesNothing) {
  TAdmRun& run = Start(std::vector<std::wstring>{L"a=1", L"b=2"});
  const std::string theirs = Crlf({L"a=1", L"b=2", L"c=3"});
  WriteBytes(run.ListPath(), theirs);
  ASSERT_NO_FATAL_FAILURE(DeleteLineOfTwo(run, 0));

  run.Click(L"Save");
  const TBox question = run.WaitBox(L"Confirm");
  ASSERT_TRUE(question);
  EXPECT_EQ(question.Text(),
            L"File changed by another program: \r\n" + run.ListPath() + L"\r\nSave anyway?");
  EXPECT_EQ(question.DefaultButton(), L"&No");
  EXPECT_EQ(run.IconOf(question), kQuestionIcon);
  // Enter, as the keyboard gives it to the box's focused control.
  GUITHREADINFO thread{};
  thread.cbSize = sizeof(thread);
  ASSERT_TRUE(WaitUntil([&] {
    return GetGUIThreadInfo(GetWindowThreadProcessId(question.window, nullptr), &thread) &&
           thread.hwndFocus != nullptr && IsChild(question.window, thread.hwndFocus);
  }));
  PostMessageW(thread.hwndFocus, WM_KEYDOWN, VK_RETURN, 1);
  PostMessageW(thread.hwndFocus, WM_KEYUP, VK_RETURN, 1 | (3u << 30));
  ASSERT_TRUE(WaitUntil([&] { return question.Closed(); }));
  run.Probe();
  EXPECT_FALSE(run.AnyBox());
  EXPECT_EQ(ReadBytes(run.ListPath()), theirs);
  EXPECT_EQ(run.Lines(), std::vector<std::wstring>{L"b=2"});
  // Still unsaved: closing asks.
  run.Click(L"Close");
  EXPECT_EQ(run.WaitBox(L"Confirm").Text(), L"Save modification?");
}

TEST_F(AdmWindow, ASaveThatFailsOnYesKeepsTheWindowOpen) {
  TAdmRun& run = Start(std::vector<std::wstring>{L"a=1", L"b=2"});
  ASSERT_NO_FATAL_FAILURE(DeleteLineOfTwo(run, 0));

  // Another program holds the list with no sharing at all.
  const HANDLE held = CreateFileW(run.ListPath().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  run.Click(L"Close");
  run.WaitBox(L"Confirm").Press(L"&Yes");
  const TBox error = run.WaitBox(kTitle);
  ASSERT_TRUE(error);
  const std::wstring head = L"Cannot create file \"" + run.ListPath() + L"\". ";
  EXPECT_EQ(error.Text().substr(0, head.size()), head) << Narrow(error.Text());
  EXPECT_TRUE(error.HasIcon());
  EXPECT_EQ(run.IconOf(error), kErrorIcon);
  error.Press(L"OK");
  ASSERT_TRUE(WaitUntil([&] { return error.Closed(); }));
  EXPECT_FALSE(run.Ended(200ms));
  EXPECT_TRUE(run.Answers());
  CloseHandle(held);
  EXPECT_EQ(ReadBytes(run.ListPath()), Crlf({L"a=1", L"b=2"}));

  // Still modified: the question comes again, and now the save goes through.
  run.Click(L"Close");
  run.WaitBox(L"Confirm").Press(L"&Yes");
  EXPECT_TRUE(run.Ended());
  EXPECT_EQ(ReadBytes(run.ListPath()), Crlf({L"b=2"}));
}

TEST_F(AdmWindow, VerificationAsksAboutAMismatchAndAMissingFileAndRepairsTheList) {
  auto run = std::make_unique<TAdmRun>();
  const std::wstring changed = run->PathIn(L"changed.txt");
  const std::wstring missing = run->PathIn(L"missing.txt");
  const std::wstring same = run->PathIn(L"same.txt");
  WriteBytes(changed, kMessageDigest);
  WriteBytes(same, kAbc);
  WriteBytes(run->ListPath(), Crlf({changed + L"=" + kAbcDigest, missing + L"=" + kAbcDigest,
                                    same + L"=" + kAbcDigest}));
  run->Start();
  ASSERT_TRUE(WaitUntil([&] { return run->Lines().size() == 3; }));
  SetWindowPos(run->Form(), nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  run->Select(0);

  run->Click(L"Verify hash codes");
  TBox question = run->WaitBox(L"Confirm");
  ExpectBox(question, L"Hash sum mismatch: \r\n" + changed + L"\r\nRecalculate ?", true,
            {L"&Yes", L"&No"});
  EXPECT_EQ(run->IconOf(question), kQuestionIcon);
  question.Press(L"&Yes");
  question = WaitUntil([&] {
    const TBox box = run->WaitBox(L"Confirm");
    return box && box.window != question.window ? box : TBox{};
  });
  ASSERT_TRUE(question);
  EXPECT_EQ(question.Text(), L"File not found: \r\n" + missing + L"\r\nDelete hash sum?");
  question.Press(L"&Yes");
  // The new pass finds the recalculated line equal: no mismatch in the pass that ended.
  const TBox info = run->WaitBox(kTitle);
  ExpectBox(info, L"No mismatch found", true, {L"OK"});
  EXPECT_EQ(run->IconOf(info), kInformationIcon);
  ExpectCentredOnScreen(info.window);
  info.Press(L"OK");
  ASSERT_TRUE(WaitUntil([&] { return info.Closed(); }));
  EXPECT_EQ(run->Lines(), (std::vector<std::wstring>{changed + L"=" + kMessageDigestDigest,
                                                     same + L"=" + kAbcDigest}));
  EXPECT_EQ(SendMessageW(run->List(), LB_GETCURSEL, 0, 0), 0);  // the selection stayed

  run->Click(L"Save");
  ASSERT_TRUE(WaitUntil([&] {
    return FileHolds(run->ListPath(),
                     Crlf({changed + L"=" + kMessageDigestDigest, same + L"=" + kAbcDigest}));
  }));
}

TEST_F(AdmWindow, AFileHeldForWritingByAnotherProgramGivesTheOpenError) {
  auto run = std::make_unique<TAdmRun>();
  const std::wstring held = run->PathIn(L"held.txt");
  WriteBytes(held, kAbc);
  WriteBytes(run->ListPath(), Crlf({held + L"=" + kAbcDigest}));
  run->Start();
  ASSERT_TRUE(WaitUntil([&] { return run->Lines().size() == 1; }));
  // This driver is the other program: it writes the file, and lets others read and write.
  const HANDLE writer = CreateFileW(held.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  const std::wstring head = L"Cannot open file \"" + held + L"\". ";

  // Verification stops with the error box.
  run->Click(L"Verify hash codes");
  TBox error = run->WaitBox(kTitle);
  ASSERT_TRUE(error);
  EXPECT_EQ(error.Text().substr(0, head.size()), head) << Narrow(error.Text());
  EXPECT_TRUE(error.HasIcon());
  EXPECT_EQ(run->IconOf(error), kErrorIcon);
  error.Press(L"OK");
  ASSERT_TRUE(WaitUntil([&] { return error.Closed(); }));

  // Add stops with it too, and adds nothing.
  run->Click(L"Add file");
  run->PickInDialog(held);
  error = run->WaitBox(kTitle);
  ASSERT_TRUE(error);
  EXPECT_EQ(error.Text().substr(0, head.size()), head) << Narrow(error.Text());
  error.Press(L"OK");
  ASSERT_TRUE(WaitUntil([&] { return error.Closed(); }));
  EXPECT_EQ(run->Lines().size(), 1u);
  // The failed digest put the hourglass down again: the arrow is back.
  const TProbeBlock after = run->Probe();
  EXPECT_FALSE(after.cursorIsWait);
  EXPECT_TRUE(after.cursorIsArrow);
  CloseHandle(writer);

  // Nothing changed: the window closes without a question.
  run->Click(L"Close");
  EXPECT_TRUE(run->Ended());
}

TEST_F(AdmWindow, AListHeldByAnotherProgramAtStartShowsTheErrorBeforeTheWindow) {
  TAdmRun run(Crlf({L"a=1"}));
  // Another program writes the list: the load, which locks writers out, cannot open it.
  const HANDLE writer =
      CreateFileW(run.ListPath().c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  run.Start();
  const TBox error = run.WaitBox(kTitle);
  ASSERT_TRUE(error);
  const std::wstring head = L"Cannot open file \"" + run.ListPath() + L"\". ";
  EXPECT_EQ(error.Text().substr(0, head.size()), head) << Narrow(error.Text());
  EXPECT_EQ(error.Text().back(), L'.');
  EXPECT_TRUE(error.HasIcon());
  EXPECT_FALSE(IsWindowVisible(run.Form()));
  error.Press(L"OK");
  CloseHandle(writer);
  // Then the window, with an empty list and nothing to save.
  ASSERT_TRUE(WaitUntil([&] { return IsWindowVisible(run.Form()) != 0; }));
  EXPECT_TRUE(run.Lines().empty());
  run.Click(L"Close");
  EXPECT_TRUE(run.Ended());
  EXPECT_EQ(ReadBytes(run.ListPath()), Crlf({L"a=1"}));
}

TEST_F(AdmWindow, TheBoxesAreTitledAfterTheProgramFileEvenWhenRenamed) {
  TAdmRun run(std::nullopt, L"ABC.Tool.exe");
  run.Start();
  ASSERT_TRUE(WaitUntil([&] { return IsWindowVisible(run.Form()) != 0; }));
  run.Click(L"Verify hash codes");
  const TBox info = run.WaitBox(L"Abc");
  ExpectBox(info, L"No mismatch found", true, {L"OK"});
  EXPECT_EQ(run.IconOf(info), kInformationIcon);
  info.Press(L"OK");
  ASSERT_TRUE(WaitUntil([&] { return info.Closed(); }));
}

TEST_F(AdmWindow, ALongDigestShowsTheHourglassKeepsTheWindowAliveAndTakesNoInput) {
  auto run = std::make_unique<TAdmRun>();
  // A large file whose digest takes seconds.
  const std::wstring large = run->PathIn(L"large.bin");
  ASSERT_NO_FATAL_FAILURE(WriteSparseFile(large, 3LL << 30));
  run->Start();
  ASSERT_TRUE(WaitUntil([&] { return IsWindowVisible(run->Form()) != 0; }));
  EXPECT_FALSE(run->Probe().cursorIsWait);

  run->Click(L"Add file");
  run->PickInDialog(large);
  ASSERT_TRUE(WaitUntil([&] { return run->Probe().cursorIsWait != 0; }, 10s))
      << "the hourglass never showed";
  // Meanwhile the window answers, and input and close requests change nothing.
  EXPECT_TRUE(run->Answers());
  PostMessageW(run->Form(), WM_CLOSE, 0, 0);
  PostMessageW(run->Form(), WM_SYSCOMMAND, SC_CLOSE, 0);
  run->PostKey(WM_SYSKEYDOWN, VK_F4, static_cast<LPARAM>(KF_ALTDOWN) << 16);
  run->Click(L"Verify hash codes");
  const TProbeBlock during = run->Probe();
  EXPECT_TRUE(during.cursorIsWait) << "the digest ended too soon to tell";

  // The digest ends: the line is there, the hourglass is gone, no box came up.
  ASSERT_TRUE(WaitUntil([&] { return run->Lines().size() == 1; }, 120s));
  const TProbeBlock after = run->Probe();
  EXPECT_FALSE(after.cursorIsWait);
  EXPECT_TRUE(after.cursorIsArrow);
  EXPECT_FALSE(run->AnyBox());
  EXPECT_FALSE(run->Ended(0ms));
  EXPECT_EQ(run->Lines().front().substr(0, large.size() + 1), large + L"=");
}

// A long digest shows, after about a second, a bar and the file's name in the empty
// stretch between "Verify hash codes" and "Save", and nothing there once it is over. No
// part of the area is a tab stop.
TEST_F(AdmWindow, ALongDigestShowsItsFileAndABarInTheButtonBarThenNothing) {
  auto run = std::make_unique<TAdmRun>();
  const std::wstring large = run->PathIn(L"large.bin");
  ASSERT_NO_FATAL_FAILURE(WriteSparseFile(large, 3LL << 30));
  run->Start();
  ASSERT_TRUE(WaitUntil([&] { return IsWindowVisible(run->Form()) != 0; }));
  EXPECT_EQ(VisibleChildOfClass(run->Form(), L"msctls_progress32"), nullptr);

  run->Click(L"Add file");
  run->PickInDialog(large);
  const HWND bar =
      WaitUntil([&] { return VisibleChildOfClass(run->Form(), L"msctls_progress32"); }, 30s);
  ASSERT_NE(bar, nullptr) << "the progress never showed";
  EXPECT_EQ(GetWindowLongW(bar, GWL_STYLE) & WS_TABSTOP, 0);
  const RECT place = PlaceInParent(bar);
  EXPECT_GT(place.left, PlaceInParent(run->Control(L"Verify hash codes")).right);
  EXPECT_LT(place.right, PlaceInParent(run->Control(L"Save")).left);
  const LRESULT position = SendMessageW(bar, PBM_GETPOS, 0, 0);
  EXPECT_GE(position, 0);
  EXPECT_LE(position, 100);
  // The text above the bar names the file.
  const HWND label = VisibleChildOfClass(run->Form(), L"Static");
  const std::wstring text = label == nullptr ? std::wstring() : TextOf(label);
  EXPECT_NE(text.find(L"large.bin"), std::wstring::npos) << Narrow(text);

  ASSERT_TRUE(WaitUntil([&] { return run->Lines().size() == 1; }, 120s));
  EXPECT_TRUE(WaitUntil([&] { return !IsWindowVisible(bar); }));
  EXPECT_EQ(VisibleChildOfClass(run->Form(), L"Static"), nullptr);
}

TEST(AdmProgramFile, CarriesItsVersionRecordManifestAndIcon) {
  const std::wstring exe = WindowsPath(_wgetenv(L"TRESSIK_ADM_EXE"));
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(exe.c_str(), &ignored);
  ASSERT_GT(size, 0u);
  std::vector<char> record(size);
  ASSERT_TRUE(GetFileVersionInfoW(exe.c_str(), 0, size, record.data()));
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(record.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);     // 1.0
  EXPECT_EQ(fixed->dwFileVersionLS, 0x00010000u);     // .1.0
  EXPECT_EQ(fixed->dwProductVersionMS, 0x00010000u);  // 1.0.0.0
  EXPECT_EQ(fixed->dwProductVersionLS, 0u);

  const HMODULE image = LoadLibraryExW(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(image, nullptr);
  const HRSRC manifest = FindResourceW(image, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
  ASSERT_NE(manifest, nullptr);
  const char* text = static_cast<const char*>(LockResource(LoadResource(image, manifest)));
  const std::string xml(text, SizeofResource(image, manifest));
  for (const char* part : {"level=\"asInvoker\"", "Microsoft.Windows.Common-Controls",
                           "version=\"6.0.0.0\"", "PerMonitorV2", "true/pm"}) {
    EXPECT_NE(xml.find(part), std::string::npos) << part;
  }
  EXPECT_NE(FindResourceW(image, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(14)), nullptr);  // icon
  FreeLibrary(image);
}

}  // namespace
}  // namespace tressik::test::win
