/*
 * Reads and writes the frame rate in the user's registry and runs the window that edits it. That
 * is an ordinary window with its own class, not a dialog template, so the message loop here
 * supplies the dialog keys and the modal behaviour. One Dialog on the stack of showSaverSettings
 * is shared with the window procedure through the window's user data. finish marks it done, which
 * ends the loop, and its saved flag decides the return value.
 */
#include "host/windows/saver_settings.h"

#include <windows.h>

#include <string>

namespace veltra::host {

namespace {

constexpr const wchar_t* SettingsKey = L"Software\\Veltra";
constexpr const wchar_t* FramesValue = L"ScreenSaverFramesPerSecond";
constexpr const wchar_t* DialogClass = L"VeltraSaverSettings";

constexpr int ChoiceId = 100;
constexpr int Width = 300, Height = 140;

struct Dialog {
  HWND window = nullptr;
  HWND choice = nullptr;
  bool done = false;
  // Starts true so that Cancel, which writes nothing, still returns 0; only a failed registry
  // write clears it.
  bool saved = true;
};

// Selects the last choice not above current, which relies on the choices being in ascending order:
// a registry value of 50 selects 30, and OK then stores 30.
void fillChoices(HWND box, int current) {
  int selected = 0;
  for (std::size_t i = 0; i < SaverFramesPerSecondChoices.size(); ++i) {
    const int fps = SaverFramesPerSecondChoices[i];
    const std::wstring label =
        std::to_wstring(fps) + (fps == DefaultSaverFramesPerSecond ? L" (default)" : L"");
    SendMessageW(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(label.c_str()));
    if (fps <= current) selected = static_cast<int>(i);
  }
  SendMessageW(box, CB_SETCURSEL, static_cast<WPARAM>(selected), 0);
}

HWND control(HWND parent, const wchar_t* type, const wchar_t* text, DWORD style, int x, int y,
             int w, int h, int id) {
  // For a child window the menu argument carries the control's id, which comes back in the low
  // word of WM_COMMAND.
  HWND made = CreateWindowExW(0, type, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent,
                              reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
  SendMessageW(made, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), TRUE);
  return made;
}

// Needs dialog.window, which WM_NCCREATE has filled in by the time CreateWindowExW returns.
void build(Dialog& dialog) {
  HWND w = dialog.window;
  control(w, L"STATIC", L"Frames per second:", SS_LEFT, 16, 20, 120, 20, -1);
  dialog.choice = control(w, L"COMBOBOX", nullptr, CBS_DROPDOWNLIST | WS_TABSTOP | WS_VSCROLL, 140,
                          16, 140, 200, ChoiceId);
  fillChoices(dialog.choice, savedFramesPerSecond());
  control(w, L"BUTTON", L"OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 110, 64, 80, 26, IDOK);
  control(w, L"BUTTON", L"Cancel", BS_PUSHBUTTON | WS_TABSTOP, 200, 64, 80, 26, IDCANCEL);
  SetFocus(dialog.choice);
}

void finish(Dialog& dialog, bool keep) {
  if (keep) {
    const LRESULT index = SendMessageW(dialog.choice, CB_GETCURSEL, 0, 0);
    // With nothing selected the index is CB_ERR (-1), and the stored value is left alone.
    if (index >= 0 && static_cast<std::size_t>(index) < SaverFramesPerSecondChoices.size())
      dialog.saved =
          saveFramesPerSecond(SaverFramesPerSecondChoices[static_cast<std::size_t>(index)]);
  }
  dialog.done = true;
  DestroyWindow(dialog.window);
}

LRESULT CALLBACK dialogProcedure(HWND window, UINT message, WPARAM w, LPARAM l) {
  // Null until WM_NCCREATE has stored the pointer; messages can arrive before that, hence the null
  // checks below.
  auto* dialog = reinterpret_cast<Dialog*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  switch (message) {
    case WM_NCCREATE: {
      auto* made = static_cast<Dialog*>(reinterpret_cast<CREATESTRUCTW*>(l)->lpCreateParams);
      made->window = window;
      SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(made));
      break;
    }
    case WM_COMMAND:
      if (dialog != nullptr && (LOWORD(w) == IDOK || LOWORD(w) == IDCANCEL)) {
        finish(*dialog, LOWORD(w) == IDOK);
        return 0;
      }
      break;
    case WM_CLOSE:
      if (dialog != nullptr) finish(*dialog, false);
      return 0;
    // IsDialogMessageW asks this when Enter is pressed; a window without the system's dialog
    // procedure must name its default button itself.
    case DM_GETDEFID:
      return MAKELRESULT(IDOK, DC_HASDEFID);
    default:
      break;
  }
  return DefWindowProcW(window, message, w, l);
}

}  // namespace

int savedFramesPerSecond() {
  DWORD value = 0, size = sizeof value;
  if (RegGetValueW(HKEY_CURRENT_USER, SettingsKey, FramesValue, RRF_RT_REG_DWORD, nullptr, &value,
                   &size) != ERROR_SUCCESS)
    return DefaultSaverFramesPerSecond;
  const auto fps = static_cast<int>(value);
  // The range test also relies on the ascending order. A value between two choices, such as 50, is
  // returned unchanged.
  if (value > 100000 || fps < SaverFramesPerSecondChoices.front() ||
      fps > SaverFramesPerSecondChoices.back())
    return DefaultSaverFramesPerSecond;
  return fps;
}

bool saveFramesPerSecond(int framesPerSecond) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, SettingsKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                      nullptr) != ERROR_SUCCESS)
    return false;
  const DWORD value = static_cast<DWORD>(framesPerSecond);
  const bool saved =
      RegSetValueExW(key, FramesValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                     sizeof value) == ERROR_SUCCESS;
  RegCloseKey(key);
  return saved;
}

int showSaverSettings(std::uint64_t owner) {
  WNDCLASSW type{};
  type.lpfnWndProc = dialogProcedure;
  type.hInstance = GetModuleHandleW(nullptr);
  type.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  type.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  type.lpszClassName = DialogClass;
  RegisterClassW(&type);

  HWND ownerWindow = reinterpret_cast<HWND>(static_cast<ULONG_PTR>(owner));
  // A handle whose window has gone is treated as no owner.
  if (ownerWindow != nullptr && IsWindow(ownerWindow) == 0) ownerWindow = nullptr;
  Dialog dialog;
  // The client area is 300 by 100; AdjustWindowRectEx widens it to the outer size, moving left and
  // top below zero, so the size is taken from differences.
  RECT frame{0, 0, Width, Height - 40};
  const DWORD style = WS_CAPTION | WS_SYSMENU | WS_POPUP | WS_VISIBLE;
  AdjustWindowRectEx(&frame, style, FALSE, WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT);
  const int w = frame.right - frame.left, h = frame.bottom - frame.top;
  const int x = (GetSystemMetrics(SM_CXSCREEN) - w) / 2,
            y = (GetSystemMetrics(SM_CYSCREEN) - h) / 2;
  if (CreateWindowExW(WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT, DialogClass,
                      L"Veltra screen saver", style, x, y, w, h, ownerWindow, nullptr,
                      type.hInstance, &dialog) == nullptr)
    return 1;
  build(dialog);
  // Disabling the owner makes the window modal; it is enabled again after the loop.
  if (ownerWindow != nullptr) EnableWindow(ownerWindow, FALSE);
  MSG message;
  // done is tested first, so the loop does not wait for another message once the window is
  // destroyed.
  while (!dialog.done && GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (IsDialogMessageW(dialog.window, &message) != 0) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  if (ownerWindow != nullptr) {
    EnableWindow(ownerWindow, TRUE);
    SetForegroundWindow(ownerWindow);
  }
  return dialog.saved ? 0 : 1;
}

}  // namespace veltra::host
