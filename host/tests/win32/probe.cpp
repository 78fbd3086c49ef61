// What the Windows tests ask of the desktop that the program runs on, from a program under the
// same Wine: one question per start, its answer on one line of the standard output.
//   probe window <title>      the top-level window with that title: "visible=<0|1>
//                             minimised=<0|1> foreground=<0|1> client=<w>x<h>
//                             origin=<x>,<y> (of the client area on the screen) menu=<0|1>
//                             (a menu bar) dpi=<n> class=<class>", or "none"
//   probe messagebox <title>  the message box with that title: its text (line breaks as
//                             "\n"), then the box is answered with OK; or "none"
//   probe rect <class>        the visible top-level window of that class (the notification
//                             area's is Shell_TrayWnd, a popup menu's #32768): "<x> <y> <w>
//                             <h>" on the screen, or "none"
//   probe close <title>       asks the window with that title to close, as its close button
//                             does: "closing", or "none"
//   probe cover               shows a window of its own in the foreground and keeps it until
//                             ended
//   probe small-icon          the size of small icons, as the notification area draws them
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

std::string narrow(const std::wstring& text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size > 0 ? size - 1 : 0), '\0');
  if (size > 1)
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, out.data(), size, nullptr, nullptr);
  return out;
}

std::wstring textOf(HWND hwnd) {
  wchar_t text[2048] = L"";
  GetWindowTextW(hwnd, text, 2048);
  return text;
}

std::wstring classOf(HWND hwnd) {
  wchar_t name[256] = L"";
  GetClassNameW(hwnd, name, 256);
  return name;
}

HWND programWindow(const wchar_t* title) {
  // The program's window, not another of the same title (a message box's owner has none).
  struct Search {
    const wchar_t* title;
    HWND found;
  } search{title, nullptr};
  EnumWindows(
      [](HWND hwnd, LPARAM data) -> BOOL {
        auto* s = reinterpret_cast<Search*>(data);
        if (textOf(hwnd) == s->title && classOf(hwnd) != L"#32770" &&
            classOf(hwnd) != L"OrvellaDriveTray") {
          s->found = hwnd;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

int window(const wchar_t* title) {
  HWND found = programWindow(title);
  if (found == nullptr) {
    std::puts("none");
    return 0;
  }
  RECT client{};
  GetClientRect(found, &client);
  POINT origin{0, 0};
  ClientToScreen(found, &origin);
  std::printf(
      "visible=%d minimised=%d foreground=%d client=%ldx%ld origin=%ld,%ld menu=%d dpi=%u "
      "class=%s\n",
      IsWindowVisible(found) ? 1 : 0, IsIconic(found) ? 1 : 0,
      GetForegroundWindow() == found ? 1 : 0, client.right, client.bottom, origin.x, origin.y,
      GetMenu(found) != nullptr ? 1 : 0, GetDpiForWindow(found), narrow(classOf(found)).c_str());
  return 0;
}

int close(const wchar_t* title) {
  HWND found = programWindow(title);
  if (found == nullptr) {
    std::puts("none");
    return 0;
  }
  PostMessageW(found, WM_CLOSE, 0, 0);
  std::puts("closing");
  return 0;
}

int messageBox(const wchar_t* title) {
  HWND box = FindWindowW(L"#32770", title);
  if (box == nullptr) {
    std::puts("none");
    return 0;
  }
  std::wstring longest;
  EnumChildWindows(
      box,
      [](HWND child, LPARAM data) -> BOOL {
        auto* best = reinterpret_cast<std::wstring*>(data);
        if (classOf(child) == L"Static") {
          const std::wstring text = textOf(child);
          if (text.size() > best->size()) *best = text;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&longest));
  std::string line;
  for (const char c : narrow(longest)) {
    if (c == '\n') {
      line += "\\n";
    } else if (c != '\r') {
      line += c;
    }
  }
  std::printf("%s\n", line.c_str());
  PostMessageW(box, WM_COMMAND, IDOK, 0);
  return 0;
}

int rect(const wchar_t* type) {
  struct Search {
    const wchar_t* type;
    HWND found;
  } search{type, nullptr};
  EnumWindows(
      [](HWND hwnd, LPARAM data) -> BOOL {
        auto* s = reinterpret_cast<Search*>(data);
        if (classOf(hwnd) == s->type && IsWindowVisible(hwnd)) {
          s->found = hwnd;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  if (search.found == nullptr) {
    std::puts("none");
    return 0;
  }
  RECT at{};
  GetWindowRect(search.found, &at);
  std::printf("%ld %ld %ld %ld\n", at.left, at.top, at.right - at.left, at.bottom - at.top);
  return 0;
}

int cover() {
  WNDCLASSW type{};
  type.lpfnWndProc = DefWindowProcW;
  type.hInstance = GetModuleHandleW(nullptr);
  // Dark, so that a screenshot tells it from the program's window.
  type.hbrBackground = static_cast<HBRUSH>(GetStockObject(DKGRAY_BRUSH));
  type.lpszClassName = L"OrvellaProbeCover";
  RegisterClassW(&type);
  // Over the middle of the screen, clear of the notification area at its top left.
  HWND hwnd = CreateWindowW(type.lpszClassName, L"Cover", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 320,
                            240, 640, 400, nullptr, nullptr, type.hInstance, nullptr);
  SetForegroundWindow(hwnd);
  std::puts("covering");
  std::fflush(stdout);
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
  const std::wstring question = argc > 1 ? argv[1] : L"";
  if (question == L"window" && argc > 2) return window(argv[2]);
  if (question == L"messagebox" && argc > 2) return messageBox(argv[2]);
  if (question == L"rect" && argc > 2) return rect(argv[2]);
  if (question == L"close" && argc > 2) return close(argv[2]);
  if (question == L"cover") return cover();
  if (question == L"small-icon") {
    std::printf("%d\n", GetSystemMetrics(SM_CXSMICON));
    return 0;
  }
  std::fputs("usage: probe window|messagebox|rect|cover|small-icon [argument]\n", stderr);
  return 2;
}
