#include "runtime/lifetime.h"

#include <chrono>
#include <string_view>

#include "runtime/runtime.h"

namespace veltra {

[[noreturn]] void raiseError(std::uint16_t n) {
  throw ProgramEnd{EndKind::Error, n};
}
[[noreturn]] void endProgram() {
  throw ProgramEnd{EndKind::Orderly, 0};
}

namespace {

// Message numbers of the pieces this unit writes.
constexpr std::uint16_t ExitPromptMessage = 0x8007;
constexpr std::uint16_t InMessage = 0x8008;
constexpr std::uint16_t OfMessage = 0x8009;
constexpr std::uint16_t LineMessage = 0x800A;
constexpr std::uint16_t ModuleMessage = 0x800B;
constexpr std::uint16_t AtAddressMessage = 0x800C;
constexpr std::uint16_t NoLineNumberMessage = 0x9400;

// The address of every failure lies in this code segment; see failureOffset.
constexpr std::uint16_t CodeSegment = 0x1000;

// The time the keyboard is left to settle after the exit prompt is written, before the keys
// typed so far are discarded.
constexpr std::chrono::milliseconds PromptSettleTime{20};

struct Message {
  std::uint16_t number;
  std::string_view text;
};

// The message table: every text this program can show, by message number.
constexpr Message MessageTable[] = {
    {errorMessageNumber(IllegalFunctionCall), "Illegal function call"},
    {errorMessageNumber(Overflow), "Overflow"},
    {errorMessageNumber(SubscriptOutOfRange), "Subscript out of range"},
    {errorMessageNumber(DivisionByZero), "Division by zero"},
    {errorMessageNumber(DeviceTimeout), "Device timeout"},
    {errorMessageNumber(DeviceFault), "Device fault"},
    {errorMessageNumber(OutOfPaper), "Out of paper"},
    {errorMessageNumber(DeviceIoError), "Device I/O error"},
    {errorMessageNumber(DeviceUnavailable), "Device unavailable"},
    {errorMessageNumber(PermissionDenied), "Permission denied"},
    {errorMessageNumber(DiskNotReady), "Disk not ready"},
    {errorMessageNumber(DiskMediaError), "Disk-media error"},
    {ExitPromptMessage, "Hit any key to return to system"},
    {InMessage, " in "},
    {OfMessage, " of "},
    {LineMessage, "line "},
    {ModuleMessage, "module "},
    {AtAddressMessage, " at address "},
    {BreakCode, "*Break*"},
    {NoLineNumberMessage, "No line number in "},
    {RequiresDosCode, "Requires DOS 2.10 or later"},
    {MemoryArenaErrorCode, "DOS memory-arena error"},
    {FarHeapCorruptCode, "Far heap corrupt"},
};

// The text of a message number; other numbers have no text.
std::string_view messageText(std::uint16_t number) {
  for (const Message& message : MessageTable)
    if (message.number == number) return message.text;
  return "";
}

// The message of an errorCode: that of run-time error n below 8000h, the code itself from 8000h.
std::uint16_t messageNumberOf(std::uint16_t code) {
  return code < 0x8000 ? static_cast<std::uint16_t>(ErrorMessageBase + code) : code;
}

// The offset of a failure at program line `line`: the line's decimal digits read as hex
// digits, so that line 30 fails at 1000:0030. Stable from run to run, and the address names the
// line at a glance.
std::uint16_t failureOffset(std::uint8_t line) {
  return static_cast<std::uint16_t>((line / 100) << 8 | (line / 10 % 10) << 4 | line % 10);
}

// Appends to a fixed buffer, silently cut at its end.
struct ReportWriter {
  std::span<char, ReportCapacity> out;
  std::size_t size = 0;

  void text(std::string_view piece) {
    for (const char c : piece)
      if (size < out.size()) out[size++] = c;
  }
  void message(std::uint16_t number) { text(messageText(number)); }
  void crLf() { text("\r\n"); }
  void decimal(unsigned value) {
    char digits[8];
    std::size_t count = 0;
    do {
      digits[count++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value != 0);
    while (count > 0) text(std::string_view(&digits[--count], 1));
  }
  void hex4(std::uint16_t value) {
    constexpr std::string_view HexDigits = "0123456789ABCDEF";
    for (int shift = 12; shift >= 0; shift -= 4) text(HexDigits.substr(value >> shift & 0xF, 1));
  }
};

// " in " and the line, or the form of a failure before the first numbered line, which writes
// "No line number in " with no "line " piece before it.
void composeLine(ReportWriter& w, std::uint8_t line) {
  w.message(InMessage);
  if (line >= FirstNumberedLine) {
    w.message(LineMessage);
    w.decimal(LineNumberOfFirstNumberedLine);
    w.message(OfMessage);
  } else {
    w.message(NoLineNumberMessage);
  }
}

void composeLocation(ReportWriter& w, std::uint16_t code, std::uint8_t line) {
  if (code < NoLocationLineCode) composeLine(w, line);
  w.message(ModuleMessage);
  w.text(std::string_view(ModuleName, 8));
  w.message(AtAddressMessage);
  w.hex4(CodeSegment);
  w.text(":");
  w.hex4(failureOffset(line));
}

bool graphicsScreenUp(const Runtime& rt) {
  return rt.graphics.screenMode == GraphicsMode12;
}

// Console text: to standard output and, while the graphics screen is up and standard output is
// the console, onto that screen at the text cursor, as the PC's console does in graphics mode.
void writeConsole(Runtime& rt, std::string_view text) {
  rt.host.console->writeOutput(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  if (rt.lifetime.outputRedirected || !graphicsScreenUp(rt)) return;
  for (const char c : text) drawConsoleByte(rt, static_cast<std::uint8_t>(c));
}

void writeMessage(Runtime& rt, std::uint16_t number) {
  writeConsole(rt, messageText(number));
}

void writeCrLf(Runtime& rt) {
  writeConsole(rt, "\r\n");
}

// Every key waiting, in the host's buffer and in the look-ahead slot, is thrown away.
void discardTypeAhead(Runtime& rt) {
  rt.host.keys->discardAll();
  rt.keyboard.haveLookAhead = false;
}

void recordStartScreen(Runtime& rt) {
  rt.lifetime.startScreen = {rt.graphics.screenMode, rt.graphics.textColumns, rt.graphics.textRows};
  rt.lifetime.takenOver.startScreen = true;
}

// The host form of start-up: what has a meaning here is the numeric unit (reset, initialised
// from the environment, reset again), the start screen and the redirection flags.
void startupSequence(Runtime& rt, std::span<const char* const> environment) {
  rt.lifetime.errorCode = 0;
  resetNumerics(rt.numeric);
  initNumerics(rt.numeric, environment, *rt.host.console);
  rt.lifetime.takenOver.numerics = true;
  recordStartScreen(rt);
  rt.lifetime.outputRedirected = !rt.host.console->outputIsConsole();
  rt.lifetime.inputRedirected = !rt.host.console->inputIsConsole();
  resetNumerics(rt.numeric);
}

void reportError(Runtime& rt) {
  char buffer[ReportCapacity];
  const std::size_t size = composeReport(rt.lifetime.errorCode, rt.lifetime.currentLine, buffer);
  writeConsole(rt, std::string_view(buffer, size));
}

bool exitPromptDue(const Runtime& rt) {
  const std::uint16_t code = rt.lifetime.errorCode;
  return code != 0 && code < StartupFailureCode && !rt.lifetime.inputRedirected &&
         !rt.lifetime.outputRedirected;
}

// The prompt, the settling delay, the discard of the keys typed so far and the wait for one
// key, not echoed. The keyboard hook is still installed, so Ctrl+Break and Ctrl+NumLock are
// swallowed and do not end the wait; an end asked for from outside does.
void showExitPrompt(Runtime& rt) {
  writeCrLf(rt);
  writeMessage(rt, ExitPromptMessage);
  if (rt.host.delay) rt.host.delay->pause(PromptSettleTime);
  discardTypeAhead(rt);
  if (graphicsScreenUp(rt))
    rt.host.display->present(rt.graphics.screen, host::Display::Moment::KeyWait);
  try {
    rt.host.keys->waitForKey();
  } catch (const ProgramEnd&) {
  }
  writeCrLf(rt);
}

// The display goes back to the screen of the start; on this host that closes the window.
void giveBackScreen(Runtime& rt) {
  if (!rt.lifetime.screenUsed || !rt.lifetime.takenOver.startScreen) return;
  if (graphicsScreenUp(rt)) rt.host.display->closeGraphics(rt.graphics.screen);
  rt.graphics.screenMode = rt.lifetime.startScreen.mode;
  rt.graphics.textColumns = rt.lifetime.startScreen.columns;
  rt.graphics.textRows = rt.lifetime.startScreen.rows;
  rt.lifetime.takenOver.startScreen = false;
}

int exitProgram(Runtime& rt) {
  if (exitPromptDue(rt)) showExitPrompt(rt);
  rt.keyboard.hookInstalled.store(false);
  giveBackScreen(rt);
  if (rt.lifetime.takenOver.numerics) {
    releaseNumerics(rt.numeric);
    rt.lifetime.takenOver.numerics = false;
  }
  return 0;
}

// The end that unwound to the entry point, taken: the report of a run-time error is written
// here, after the numeric unit is reset.
void takeEnd(Runtime& rt, const ProgramEnd& end) {
  switch (end.kind) {
    case EndKind::Orderly:
      rt.lifetime.errorCode = 0;
      break;
    case EndKind::Break:
      break;
    case EndKind::Error:
      rt.lifetime.errorCode = end.errorCode;
      resetNumerics(rt.numeric);
      reportError(rt);
      break;
  }
}

void printByte(Runtime& rt, std::uint8_t byte) {
  if (rt.host.printer == nullptr) raiseError(DeviceUnavailable);
  if (const std::uint16_t error = rt.host.printer->write(&byte, 1); error != 0) raiseError(error);
}

}  // namespace

std::size_t composeReport(std::uint16_t code, std::uint8_t line,
                          std::span<char, ReportCapacity> out) {
  ReportWriter w{out};
  w.crLf();
  w.message(messageNumberOf(code));
  if (code < StartupFailureCode) composeLocation(w, code, line);
  w.crLf();
  return w.size;
}

void serviceLineCheck(Runtime& rt) {
  LifetimeState& life = rt.lifetime;
  for (;;) {
    // The event is taken (which clears eventPending) before the end request is read: a request
    // that comes in between still finds eventPending set afterwards, or is seen here. Read
    // first, a request between the two would be cleared unseen and the program run on.
    const KeyboardEvent event = takeKeyboardEvent(rt.keyboard);
    if (life.endRequested.load()) endProgram();
    if (event == KeyboardEvent::EchoToggle) {
      life.printerEcho = !life.printerEcho;
    } else if (event == KeyboardEvent::PauseToggle) {
      life.paused = !life.paused;
    } else if (event == KeyboardEvent::Break) {
      life.breakPending = true;
      life.paused = false;
      break;
    } else if (!life.paused) {
      break;
    } else {
      // Held at this line: sleep until the hook (or an end request) marks something pending.
      rt.keyboard.eventPending.wait(0);
    }
  }
  if (life.lineObserver != nullptr) [[unlikely]] {
    life.lineObserver->lineChecked(rt, life.currentLine);
    rt.keyboard.eventPending.store(1);  // the next line check comes here too
  }
  if (life.breakPending) {
    life.breakPending = false;
    breakEnd(rt);
  }
}

bool requestOrderlyEnd(Runtime& rt) {
  if (rt.lifetime.endRequested.exchange(true)) return false;
  rt.keyboard.eventPending.store(1);
  rt.keyboard.eventPending.notify_all();
  if (rt.host.keys != nullptr) rt.host.keys->requestEnd();
  if (rt.host.console != nullptr) rt.host.console->requestEnd();
  if (rt.host.display != nullptr) rt.host.display->requestEnd();
  return true;
}

void requestBreak(Runtime& rt) {
  // Ctrl+Scroll Lock, as the keyboard sends Ctrl+Break.
  keyboardHook(rt.keyboard, RawKey{scan::ScrollLock, true, false, false});
  rt.keyboard.eventPending.notify_all();
}

void breakEnd(Runtime& rt) {
  discardTypeAhead(rt);
  rt.lifetime.errorCode = BreakCode;
  writeMessage(rt, BreakCode);
  throw ProgramEnd{EndKind::Break, BreakCode};
}

void echoToPrinter(Runtime& rt, std::uint8_t byte) {
  if (!rt.lifetime.printerEcho) return;
  printByte(rt, byte);
  if (byte == '\r') printByte(rt, '\n');
}

int runToEnd(Runtime& rt, std::span<const char* const> environment, const ProgramEntry& program) {
  try {
    startupSequence(rt, environment);
    program(rt);
  } catch (const ProgramEnd& end) {
    takeEnd(rt, end);
  }
  return exitProgram(rt);
}

}  // namespace veltra
