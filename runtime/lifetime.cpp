#include "runtime/lifetime.h"

#include <cstdio>
#include <string_view>

#include "runtime/runtime.h"

namespace veltra {

[[noreturn]] void raiseError(std::uint16_t n) { throw ProgramEnd{EndKind::Error, n}; }
[[noreturn]] void endProgram() { throw ProgramEnd{EndKind::Orderly, 0}; }

namespace {

std::string_view messageText(std::uint16_t number) {
  switch (number) {
    case 0x1005: return "Illegal function call";
    case 0x1006: return "Overflow";
    case 0x1009: return "Subscript out of range";
    case 0x100B: return "Division by zero";
    case 0x1018: return "Device timeout";
    case 0x1019: return "Device fault";
    case 0x101B: return "Out of paper";
    case 0x1039: return "Device I/O error";
    case 0x1044: return "Device unavailable";
    case 0x1046: return "Permission denied";
    case 0x1047: return "Disk not ready";
    case 0x1048: return "Disk-media error";
    case 0x8007: return "Hit any key to return to system";
    case 0x8008: return " in ";
    case 0x8009: return " of ";
    case 0x800A: return "line ";
    case 0x800B: return "module ";
    case 0x800C: return " at address ";
    case 0x800D: return "*Break*";
    case 0x9400: return "No line number in ";
    case 0x9800: return "Requires DOS 2.10 or later";
    case 0x9803: return "DOS memory-arena error";
    case 0x9804: return "Far heap corrupt";
    default: return "";
  }
}

void writeConsole(Runtime& rt, std::string_view text) {
  rt.host.console->writeOutput(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

void writeMessage(Runtime& rt, std::uint16_t number) { writeConsole(rt, messageText(number)); }

void writeCrLf(Runtime& rt) { writeConsole(rt, "\r\n"); }

void startupSequence(Runtime& rt, std::span<const char* const> environment) {
  resetNumerics(rt.numeric);
  initNumerics(rt.numeric, environment, *rt.host.console);
  rt.lifetime.outputRedirected = !rt.host.console->outputIsConsole();
  rt.lifetime.inputRedirected = !rt.host.console->inputIsConsole();
  resetNumerics(rt.numeric);
}

// The address of a failure: the code segment and the failing program line as the offset.
void writeAddress(Runtime& rt) {
  char address[10];
  std::snprintf(address, sizeof address, "%04X:%04X", 0x1000u, unsigned{rt.lifetime.currentLine});
  writeConsole(rt, address);
}

void writeLocation(Runtime& rt) {
  if (rt.lifetime.errorCode < 0x9400) {
    writeMessage(rt, 0x8008);
    if (rt.lifetime.currentLine >= FirstNumberedLine) {
      writeMessage(rt, 0x800A);
      char number[8];
      std::snprintf(number, sizeof number, "%u", unsigned{LineNumberOfFirstNumberedLine});
      writeConsole(rt, number);
      writeMessage(rt, 0x8009);
    } else {
      writeMessage(rt, 0x9400);
    }
  }
  writeMessage(rt, 0x800B);
  writeConsole(rt, std::string_view(ModuleName, 8));
  writeMessage(rt, 0x800C);
  writeAddress(rt);
}

void reportError(Runtime& rt) {
  const std::uint16_t code = rt.lifetime.errorCode;
  writeCrLf(rt);
  writeMessage(rt, code < 0x8000 ? static_cast<std::uint16_t>(0x1000 + code) : code);
  if (code < 0x9800) writeLocation(rt);
  writeCrLf(rt);
}

int exitProgram(Runtime& rt) {
  if (rt.lifetime.screenUsed && rt.graphics.screenMode != rt.lifetime.startMode) {
    rt.host.display->closeGraphics(rt.graphics.screen);
    rt.graphics.screenMode = rt.lifetime.startMode;
  }
  releaseNumerics(rt.numeric);
  return 0;
}

}  // namespace

void serviceLineCheck(Runtime& rt) {
  for (;;) {
    if (rt.lifetime.endRequested.load()) endProgram();
    const KeyboardEvent event = takeKeyboardEvent(rt.keyboard);
    if (event == KeyboardEvent::EchoToggle) {
      rt.lifetime.printerEcho = !rt.lifetime.printerEcho;
    } else if (event == KeyboardEvent::PauseToggle) {
      rt.lifetime.paused = !rt.lifetime.paused;
    } else if (event == KeyboardEvent::Break) {
      rt.lifetime.breakPending = true;
      rt.lifetime.paused = false;
      break;
    } else if (!rt.lifetime.paused) {
      break;
    } else {
      rt.keyboard.eventPending.wait(0);
    }
  }
  if (rt.lifetime.breakPending) {
    rt.lifetime.breakPending = false;
    breakEnd(rt);
  }
}

void requestOrderlyEnd(Runtime& rt) {
  rt.lifetime.endRequested.store(true);
  rt.keyboard.eventPending.store(1);
  rt.keyboard.eventPending.notify_all();
}

void breakEnd(Runtime& rt) {
  rt.host.keys->discardAll();
  rt.lifetime.errorCode = BreakCode;
  writeMessage(rt, BreakCode);
  throw ProgramEnd{EndKind::Break, BreakCode};
}

int runToEnd(Runtime& rt, std::span<const char* const> environment, const ProgramEntry& program) {
  try {
    startupSequence(rt, environment);
    program(rt);
  } catch (const ProgramEnd& end) {
    if (end.kind == EndKind::Error) {
      rt.lifetime.errorCode = end.errorCode;
      resetNumerics(rt.numeric);
      reportError(rt);
    } else if (end.kind == EndKind::Orderly) {
      rt.lifetime.errorCode = 0;
    }
  }
  return exitProgram(rt);
}

}  // namespace veltra
