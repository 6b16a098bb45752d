// preview_host SCR ARGUMENT_FORMAT: the test's stand-in for Windows' screen saver settings
// dialog (Windows only). It makes a small window, the preview "monitor", starts the screen
// saver SCR with ARGUMENT_FORMAT's %llu replaced by that window's handle (for example
// "/p %llu" or "/P:%llu"), waits until the saver has drawn in the window (pixels that are not
// black), closes the window as the dialog does and waits for the saver to end.
// Prints "drawn N" (the pixels not black) and "ended STATUS", or why it could not go on; exit 0
// when the saver drew and then ended with status 0, each within its bound; 1 otherwise. The
// lines are written as they are said (no buffer), so that a run cut short still shows how far
// it came.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

constexpr int PreviewWidth = 152, PreviewHeight = 112;  // Windows' own preview monitor
constexpr DWORD DrawBoundMs = 30000, EndBoundMs = 15000;

void pump() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE) != 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

// The pixels of the window's client area, as the screen shows them, that are not black (0
// while the screen cannot be read).
int litPixels(HWND window) {
  POINT origin{0, 0};
  ClientToScreen(window, &origin);
  HDC screen = GetDC(nullptr);
  if (screen == nullptr) return 0;
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = PreviewWidth;
  info.bmiHeader.biHeight = -PreviewHeight;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (bitmap == nullptr || bits == nullptr) {
    if (bitmap != nullptr) DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return 0;
  }
  HGDIOBJ before = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, PreviewWidth, PreviewHeight, screen, origin.x, origin.y, SRCCOPY);
  GdiFlush();
  int lit = 0;
  const auto* pixels = static_cast<const DWORD*>(bits);
  for (int i = 0; i < PreviewWidth * PreviewHeight; ++i)
    if ((pixels[i] & 0xFFFFFF) != 0) ++lit;
  SelectObject(memory, before);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return lit;
}

bool ended(HANDLE process) {
  return WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
}

DWORD exitStatus(HANDLE process) {
  DWORD status = STILL_ACTIVE;
  GetExitCodeProcess(process, &status);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  if (argc != 3) {
    std::fprintf(stderr, "usage: preview_host SCR ARGUMENT_FORMAT\n");
    return 2;
  }
  WNDCLASSW type{};
  type.lpfnWndProc = DefWindowProcW;
  type.hInstance = GetModuleHandleW(nullptr);
  type.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  type.lpszClassName = L"PreviewMonitor";
  RegisterClassW(&type);
  RECT frame{0, 0, PreviewWidth, PreviewHeight};
  AdjustWindowRect(&frame, WS_OVERLAPPEDWINDOW, FALSE);
  HWND window = CreateWindowW(L"PreviewMonitor", L"Preview",
                              WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_CLIPCHILDREN, 40, 40,
                              frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr,
                              type.hInstance, nullptr);
  if (window == nullptr) {
    std::printf("no window: error %lu\n", GetLastError());
    return 1;
  }
  pump();

  char arguments[256];
  std::snprintf(arguments, sizeof arguments, argv[2],
                static_cast<unsigned long long>(reinterpret_cast<ULONG_PTR>(window)));
  std::string command = std::string("\"") + argv[1] + "\" " + arguments;
  STARTUPINFOA start{};
  start.cb = sizeof start;
  PROCESS_INFORMATION saver{};
  if (CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &start,
                     &saver) == 0) {
    std::printf("cannot start %s: error %lu\n", command.c_str(), GetLastError());
    return 1;
  }

  // Until the saver has drawn, or has ended without drawing.
  int lit = 0;
  for (const DWORD begun = GetTickCount();
       GetTickCount() - begun < DrawBoundMs && lit == 0 && !ended(saver.hProcess);) {
    pump();
    Sleep(100);
    lit = litPixels(window);
  }
  std::printf("drawn %d\n", lit);
  DestroyWindow(window);

  for (const DWORD begun = GetTickCount(); GetTickCount() - begun < EndBoundMs;) {
    pump();
    if (WaitForSingleObject(saver.hProcess, 50) == WAIT_OBJECT_0) break;
  }
  if (!ended(saver.hProcess)) {
    std::printf("ended never\n");
    TerminateProcess(saver.hProcess, 1);
    return 1;
  }
  const DWORD status = exitStatus(saver.hProcess);
  std::printf("ended %lu\n", status);
  return lit > 0 && status == 0 ? 0 : 1;
}
