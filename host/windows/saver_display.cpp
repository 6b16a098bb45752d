#include "host/windows/saver_display.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/picture/picture_fit.h"
#include "runtime/graphics.h"

namespace veltra::host {

namespace {

constexpr const wchar_t* SaverClass = L"VeltraScreenSaver";

// A 640x480 DIB of colour numbers, top row first, through the 16 colours of defaultPalette.
struct PaletteBitmap {
  BITMAPINFOHEADER header;
  RGBQUAD colours[256];
};

PaletteBitmap paletteBitmap() {
  PaletteBitmap bitmap{};
  bitmap.header.biSize = sizeof bitmap.header;
  bitmap.header.biWidth = ScreenWidth;
  bitmap.header.biHeight = -ScreenHeight;  // top-down
  bitmap.header.biPlanes = 1;
  bitmap.header.biBitCount = 8;
  bitmap.header.biCompression = BI_RGB;
  bitmap.header.biClrUsed = 16;
  for (std::size_t i = 0; i < defaultPalette.size(); ++i) {
    bitmap.colours[i].rgbRed = eightBitIntensity(defaultPalette[i].red);
    bitmap.colours[i].rgbGreen = eightBitIntensity(defaultPalette[i].green);
    bitmap.colours[i].rgbBlue = eightBitIntensity(defaultPalette[i].blue);
  }
  return bitmap;
}

}  // namespace

struct SaverDisplay::Parts {
  HWND preview;
  std::function<void()> end;
  HWND window = nullptr;
  std::vector<RECT> areas;  // where the picture goes, in the window's client coordinates
  PaletteBitmap bitmap = paletteBitmap();
  bool mouseSeen = false;
  POINT mouseAt{};
  bool ended = false;
  bool cursorHidden = false;

  Parts(std::uint64_t previewWindow, std::function<void()> endProgram)
      : preview(reinterpret_cast<HWND>(static_cast<ULONG_PTR>(previewWindow))),
        end(std::move(endProgram)) {}

  void askEnd() {
    if (ended) return;
    ended = true;
    end();
  }

  // Where the pointer rests when the saver starts; a move beyond the slack ends it. The
  // pointer's own position is read, not the message's: the system sends a move of its own
  // when the window appears (Wine's at the window's centre).
  void noteMouse() { mouseSeen = GetCursorPos(&mouseAt) != 0; }

  void mouseMoved() {
    POINT at;
    if (GetCursorPos(&at) == 0) return;
    if (!mouseSeen) {
      mouseSeen = true;
      mouseAt = at;
      return;
    }
    if (std::abs(at.x - mouseAt.x) > MouseSlack || std::abs(at.y - mouseAt.y) > MouseSlack)
      askEnd();
  }

  LRESULT handle(UINT message, WPARAM w, LPARAM l) {
    const bool fullScreen = preview == nullptr;
    switch (message) {
      case WM_KEYDOWN:
      case WM_SYSKEYDOWN:
      case WM_LBUTTONDOWN:
      case WM_RBUTTONDOWN:
      case WM_MBUTTONDOWN:
      case WM_XBUTTONDOWN:
        if (fullScreen) askEnd();
        return 0;
      case WM_MOUSEMOVE:
        if (fullScreen) mouseMoved();
        return 0;
      case WM_SETCURSOR:
        if (fullScreen) {
          SetCursor(nullptr);
          return TRUE;
        }
        break;
      case WM_SYSCOMMAND:
        // Another screen saver start, or the monitor's power saving, while this one runs.
        if ((w & 0xFFF0) == SC_SCREENSAVE) return 0;
        break;
      case WM_CLOSE:
      case WM_ENDSESSION:
        askEnd();
        return 0;
      case WM_DESTROY:
        // The preview window gone takes this one with it.
        window = nullptr;
        askEnd();
        return 0;
      case WM_ERASEBKGND:
        return 1;
      case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        FillRect(dc, &paint.rcPaint, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        EndPaint(window, &paint);
        return 0;
      }
      default:
        break;
    }
    return DefWindowProcW(window, message, w, l);
  }

  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
    if (message == WM_NCCREATE) {
      auto* parts = static_cast<Parts*>(reinterpret_cast<CREATESTRUCTW*>(l)->lpCreateParams);
      parts->window = window;
      SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(parts));
    }
    auto* parts = reinterpret_cast<Parts*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (parts == nullptr) return DefWindowProcW(window, message, w, l);
    return parts->handle(message, w, l);
  }

  bool open() {
    WNDCLASSW type{};
    type.lpfnWndProc = procedure;
    type.hInstance = GetModuleHandleW(nullptr);
    type.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    type.lpszClassName = SaverClass;
    RegisterClassW(&type);
    if (preview != nullptr) return openPreview(type.hInstance);
    return openFullScreen(type.hInstance);
  }

  // A hidden child of the preview window: it goes when that window goes, and says so.
  bool openPreview(HINSTANCE instance) {
    RECT client;
    if (IsWindow(preview) == 0 || GetClientRect(preview, &client) == 0) return false;
    CreateWindowExW(0, SaverClass, L"Veltra", WS_CHILD | WS_DISABLED, 0, 0, client.right,
                    client.bottom, preview, nullptr, instance, this);
    if (window == nullptr) return false;
    areas.push_back(client);
    return true;
  }

  static BOOL CALLBACK addMonitor(HMONITOR, HDC, LPRECT area, LPARAM list) {
    reinterpret_cast<std::vector<RECT>*>(list)->push_back(*area);
    return TRUE;
  }

  bool openFullScreen(HINSTANCE instance) {
    const int left = GetSystemMetrics(SM_XVIRTUALSCREEN), top = GetSystemMetrics(SM_YVIRTUALSCREEN);
    const int width = GetSystemMetrics(SM_CXVIRTUALSCREEN),
              height = GetSystemMetrics(SM_CYVIRTUALSCREEN);
    EnumDisplayMonitors(nullptr, nullptr, addMonitor, reinterpret_cast<LPARAM>(&areas));
    noteMouse();
    if (areas.empty()) areas.push_back(RECT{left, top, left + width, top + height});
    for (RECT& area : areas) OffsetRect(&area, -left, -top);
    CreateWindowExW(WS_EX_TOPMOST, SaverClass, L"Veltra", WS_POPUP | WS_VISIBLE, left, top, width,
                    height, nullptr, nullptr, instance, this);
    if (window == nullptr) return false;
    SetForegroundWindow(window);
    SetFocus(window);
    ShowCursor(FALSE);
    cursorHidden = true;
    return true;
  }

  void draw(const Screen& screen) {
    if (window == nullptr) return;
    // The preview is drawn in the window handed over itself: a window of another process's
    // tree shows what its own device context is given (Wine shows nothing drawn in a child
    // window whose parent belongs to another process).
    HWND target = preview != nullptr ? preview : window;
    HDC dc = GetDC(target);
    for (const RECT& area : areas) {
      const PictureFit fit = fitPicture(area.right - area.left, area.bottom - area.top);
      // Whole factors repeat pixels; a smaller picture is averaged, so that the spiral's thin
      // lines stay visible in the preview.
      SetStretchBltMode(dc, fit.width < ScreenWidth ? HALFTONE : COLORONCOLOR);
      SetBrushOrgEx(dc, 0, 0, nullptr);
      StretchDIBits(dc, area.left + fit.left, area.top + fit.top, fit.width, fit.height, 0, 0,
                    ScreenWidth, ScreenHeight, screen.pixels,
                    reinterpret_cast<const BITMAPINFO*>(&bitmap), DIB_RGB_COLORS, SRCCOPY);
    }
    ReleaseDC(target, dc);
  }

  void takeMessages() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE) != 0) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    if (preview != nullptr && IsWindow(preview) == 0) askEnd();
  }

  void close() {
    if (window != nullptr) {
      HWND gone = window;
      window = nullptr;
      SetWindowLongPtrW(gone, GWLP_USERDATA, 0);
      DestroyWindow(gone);
    }
    if (cursorHidden) ShowCursor(TRUE);
    cursorHidden = false;
  }
};

SaverDisplay::SaverDisplay(std::uint64_t preview, std::function<void()> end)
    : parts_(std::make_unique<Parts>(preview, std::move(end))) {}

SaverDisplay::~SaverDisplay() {
  parts_->close();
}

bool SaverDisplay::openGraphics() {
  return parts_->open();
}

void SaverDisplay::present(const Screen& screen, Moment) {
  parts_->draw(screen);
  parts_->takeMessages();
}

void SaverDisplay::closeGraphics(const Screen&) {
  parts_->close();
}

bool windowExists(std::uint64_t handle) {
  return IsWindow(reinterpret_cast<HWND>(static_cast<ULONG_PTR>(handle))) != 0;
}

}  // namespace veltra::host
