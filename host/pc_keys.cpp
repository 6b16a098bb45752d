/*
 * Turns the press or release of a PC key into the two things a program can see of it: the raw
 * bytes of the keyboard, and a BIOS record in the key buffer. deliverPcKey sends the raw bytes
 * first, and only a press whose deciding byte was passed on goes through biosKeyFor into the
 * buffer. The records come from one table built at compile time. A second table is derived from it
 * for the opposite direction, from a character to the key and modifiers that type it, so a changed
 * row changes both directions.
 */
#include "host/pc_keys.h"

#include <array>
#include <string_view>

#include "host/key_buffer.h"

namespace veltra::host {

namespace {

// A BIOS record as the BIOS returns it in AX: the scan code in the high byte, the character in
// the low byte. NoRecord: the BIOS buffers nothing for that combination.
constexpr std::uint16_t NoRecord = 0xFFFF;

struct BiosRow {
  std::uint16_t normal, shifted, ctrl, alt;
};

// The character byte follows from ASCII: capitals lie 20h below the small letters, control
// characters 60h below. For q with make code 10h the row is 1071h, 1051h, 1011h and 1000h. `lower`
// must be a small letter.
constexpr BiosRow letterRow(std::uint8_t scan, char lower) {
  const auto s = static_cast<std::uint16_t>(scan << 8);
  return {static_cast<std::uint16_t>(s | static_cast<std::uint8_t>(lower)),
          static_cast<std::uint16_t>(s | static_cast<std::uint8_t>(lower - 0x20)),
          static_cast<std::uint16_t>(s | static_cast<std::uint8_t>(lower - 0x60)), s};
}

// Function keys have no character, so the low byte stays 0 and the scan code alone tells the
// combinations apart.
constexpr BiosRow functionRow(std::uint8_t normal, std::uint8_t shifted, std::uint8_t ctrl,
                              std::uint8_t alt) {
  return {static_cast<std::uint16_t>(normal << 8), static_cast<std::uint16_t>(shifted << 8),
          static_cast<std::uint16_t>(ctrl << 8), static_cast<std::uint16_t>(alt << 8)};
}

// The rows of a row of letter keys, the first of which has make code `scan`.
constexpr void putLetterRows(std::array<BiosRow, 0x59>& rows, std::uint8_t scan,
                             std::string_view letters) {
  // Each letter takes the next make code, so the string must list the keys in keyboard order
  // without a gap.
  for (const char letter : letters) {
    rows[scan] = letterRow(scan, letter);
    ++scan;
  }
}

// The rows of the keys without an E0h prefix, by make code 00h to 58h.
constexpr std::array<BiosRow, 0x59> makeMainRows() {
  std::array<BiosRow, 0x59> rows{};
  // A zeroed row would not mean "no key": 0000h is the record of Break, which empties the buffer.
  // Make codes that get no row below therefore have to say NoRecord.
  for (auto& row : rows) row = {NoRecord, NoRecord, NoRecord, NoRecord};
  rows[0x01] = {0x011B, 0x011B, 0x011B, 0x0100};
  rows[0x02] = {0x0231, 0x0221, NoRecord, 0x7800};
  // Ctrl+2 types character 0, but its scan code 03h keeps the record different from the 0000h of
  // Break.
  rows[0x03] = {0x0332, 0x0340, 0x0300, 0x7900};
  rows[0x04] = {0x0433, 0x0423, NoRecord, 0x7A00};
  rows[0x05] = {0x0534, 0x0524, NoRecord, 0x7B00};
  rows[0x06] = {0x0635, 0x0625, NoRecord, 0x7C00};
  rows[0x07] = {0x0736, 0x075E, 0x071E, 0x7D00};
  rows[0x08] = {0x0837, 0x0826, NoRecord, 0x7E00};
  rows[0x09] = {0x0938, 0x092A, NoRecord, 0x7F00};
  rows[0x0A] = {0x0A39, 0x0A28, NoRecord, 0x8000};
  rows[0x0B] = {0x0B30, 0x0B29, NoRecord, 0x8100};
  rows[0x0C] = {0x0C2D, 0x0C5F, 0x0C1F, 0x8200};
  rows[0x0D] = {0x0D3D, 0x0D2B, NoRecord, 0x8300};
  rows[0x0E] = {0x0E08, 0x0E08, 0x0E7F, 0x0E00};
  rows[0x0F] = {0x0F09, 0x0F00, 0x9400, 0xA500};
  putLetterRows(rows, 0x10, "qwertyuiop");
  putLetterRows(rows, 0x1E, "asdfghjkl");
  putLetterRows(rows, 0x2C, "zxcvbnm");
  rows[0x1A] = {0x1A5B, 0x1A7B, 0x1A1B, 0x1A00};
  rows[0x1B] = {0x1B5D, 0x1B7D, 0x1B1D, 0x1B00};
  rows[0x1C] = {0x1C0D, 0x1C0D, 0x1C0A, 0x1C00};
  rows[0x27] = {0x273B, 0x273A, NoRecord, 0x2700};
  rows[0x28] = {0x2827, 0x2822, NoRecord, 0x2800};
  rows[0x29] = {0x2960, 0x297E, NoRecord, 0x2900};
  rows[0x2B] = {0x2B5C, 0x2B7C, 0x2B1C, 0x2B00};
  rows[0x33] = {0x332C, 0x333C, NoRecord, 0x3300};
  rows[0x34] = {0x342E, 0x343E, NoRecord, 0x3400};
  rows[0x35] = {0x352F, 0x353F, NoRecord, 0x3500};
  rows[0x37] = {0x372A, 0x372A, 0x9600, 0x3700};
  rows[0x39] = {0x3920, 0x3920, 0x3920, 0x3920};
  // F1 to F10: make codes 3Bh to 44h; with Shift, Ctrl and Alt the scan codes run on from 54h,
  // 5Eh and 68h.
  for (std::uint8_t key = 0; key < 10; ++key) {
    const std::uint8_t scan = 0x3B + key;
    // F1 gives 3B00h, 5400h, 5E00h and 6800h; F10, with key = 9, gives 4400h, 5D00h, 6700h and
    // 7100h.
    rows[scan] = functionRow(scan, 0x54 + key, 0x5E + key, 0x68 + key);
  }
  // The keypad without NumLock; its "shifted" column holds the digits. Alt with keypad digits
  // composes a character code, which no single key press gives.
  rows[0x47] = {0x4700, 0x4737, 0x7700, NoRecord};
  rows[0x48] = {0x4800, 0x4838, 0x8D00, NoRecord};
  rows[0x49] = {0x4900, 0x4939, 0x8400, NoRecord};
  rows[0x4A] = {0x4A2D, 0x4A2D, 0x8E00, 0x4A00};
  rows[0x4B] = {0x4B00, 0x4B34, 0x7300, NoRecord};
  rows[0x4C] = {0x4C00, 0x4C35, 0x8F00, NoRecord};
  rows[0x4D] = {0x4D00, 0x4D36, 0x7400, NoRecord};
  rows[0x4E] = {0x4E2B, 0x4E2B, 0x9000, 0x4E00};
  rows[0x4F] = {0x4F00, 0x4F31, 0x7500, NoRecord};
  rows[0x50] = {0x5000, 0x5032, 0x9100, NoRecord};
  rows[0x51] = {0x5100, 0x5133, 0x7600, NoRecord};
  rows[0x52] = {0x5200, 0x5230, 0x9200, NoRecord};
  rows[0x53] = {0x5300, 0x532E, 0x9300, NoRecord};
  // This key types the same two characters as 2Bh. makePrintable keeps the first key it finds for
  // a character, so backslash and bar stay with 2Bh.
  rows[0x56] = {0x565C, 0x567C, NoRecord, NoRecord};
  rows[0x57] = functionRow(0x85, 0x87, 0x89, 0x8B);
  rows[0x58] = functionRow(0x86, 0x88, 0x8A, 0x8C);
  return rows;
}
constexpr std::array<BiosRow, 0x59> MainRows = makeMainRows();

// The grey keys: character E0h beside the keypad twin's code (the keyboard unit reads them as
// that code); with Alt the BIOS gives codes of their own.
constexpr BiosRow greyRow(std::uint8_t scan, std::uint8_t ctrl, std::uint8_t alt) {
  const auto s = static_cast<std::uint16_t>(scan << 8 | 0xE0);
  return {s, s, static_cast<std::uint16_t>(ctrl << 8 | 0xE0), static_cast<std::uint16_t>(alt << 8)};
}

std::optional<BiosRow> prefixedRow(PcKey key) {
  switch (key) {
    case PcKey::KeypadEnter:
      return BiosRow{0xE00D, 0xE00D, 0xE00A, 0xA600};
    case PcKey::KeypadDivide:
      return BiosRow{0xE02F, 0xE02F, 0x9500, 0xA400};
    case PcKey::PrintScreen:
      return BiosRow{NoRecord, NoRecord, 0x7200, NoRecord};
    case PcKey::Home:
      return greyRow(0x47, 0x77, 0x97);
    case PcKey::Up:
      return greyRow(0x48, 0x8D, 0x98);
    case PcKey::PageUp:
      return greyRow(0x49, 0x84, 0x99);
    case PcKey::Left:
      return greyRow(0x4B, 0x73, 0x9B);
    case PcKey::Right:
      return greyRow(0x4D, 0x74, 0x9D);
    case PcKey::End:
      return greyRow(0x4F, 0x75, 0x9F);
    case PcKey::Down:
      return greyRow(0x50, 0x91, 0xA0);
    case PcKey::PageDown:
      return greyRow(0x51, 0x76, 0xA1);
    case PcKey::Insert:
      return greyRow(0x52, 0x92, 0xA2);
    case PcKey::Delete:
      return greyRow(0x53, 0x93, 0xA3);
    default:
      return std::nullopt;
  }
}

// Keys without a prefix index the table directly by make code. The bounds test also keeps the
// larger codes, such as those with E0h in the high byte, from indexing past its end.
std::optional<BiosRow> rowOf(PcKey key) {
  const auto code = static_cast<std::uint16_t>(key);
  if (code < MainRows.size()) return MainRows[code];
  return prefixedRow(key);
}

// These ranges must match the three putLetterRows calls: ten letters from 10h, nine from 1Eh,
// seven from 2Ch. They select the keys that Caps Lock affects.
bool isLetter(std::uint16_t code) {
  return (code >= 0x10 && code <= 0x19) || (code >= 0x1E && code <= 0x26) ||
         (code >= 0x2C && code <= 0x32);
}

// The keypad's minus (4Ah) and plus (4Eh) lie inside the range but type the same with or without
// NumLock. The period key, 53h, counts as a digit here.
bool isKeypadDigit(std::uint16_t code) {
  return code >= 0x47 && code <= 0x53 && code != 0x4A && code != 0x4E;
}

bool isBreak(PcKey key, Modifiers mods) {
  return mods.ctrl && (key == PcKey::Pause || key == PcKey::ScrollLock);
}

// Ctrl+Alt+Del restarts a PC: the BIOS buffers nothing for it (and this host restarts nothing).
bool isRestart(PcKey key, Modifiers mods) {
  return mods.ctrl && mods.alt && (key == PcKey::Delete || key == PcKey::KeypadPeriod);
}

}  // namespace

// Break and restart are decided before the table is consulted, as neither has a row entry of its
// own. Nothing is returned where the BIOS would buffer nothing, which is different from the record
// 0, 0 of Break.
std::optional<KeyRecord> biosKeyFor(PcKey key, Modifiers mods) {
  if (isBreak(key, mods)) return KeyRecord{0, 0};
  if (isRestart(key, mods)) return std::nullopt;
  const std::optional<BiosRow> row = rowOf(key);
  if (!row) return std::nullopt;
  const auto code = static_cast<std::uint16_t>(key);
  std::uint16_t ax;
  // Alt outranks Ctrl, and Ctrl outranks Shift; the locks count only when neither Alt nor Ctrl is
  // down.
  if (mods.alt) {
    ax = row->alt;
  } else if (mods.ctrl) {
    ax = row->ctrl;
  } else if (isLetter(code)) {
    // Shift and Caps Lock cancel each other: with both on, the letter is small again.
    ax = mods.shift != mods.capsLock ? row->shifted : row->normal;
  } else if (isKeypadDigit(code)) {
    // Key 48h gives the digit record 4838h when exactly one of Shift and NumLock is on, otherwise
    // the cursor record 4800h.
    ax = mods.shift != mods.numLock ? row->shifted : row->normal;
  } else {
    ax = mods.shift ? row->shifted : row->normal;
  }
  if (ax == NoRecord) return std::nullopt;
  return KeyRecord{static_cast<std::uint8_t>(ax & 0xFF), static_cast<std::uint8_t>(ax >> 8)};
}

namespace {

// Ctrl is passed apart from the other modifiers because the Pause sequence presses and releases a
// Ctrl of its own on the way.
RawKey rawByte(std::uint8_t byte, bool ctrl, const Modifiers& mods) {
  return RawKey{byte, ctrl, mods.alt, mods.shift};
}

// There is no bounds check: `bytes` must hold the longest sequence built below, the six bytes of
// Pause.
void append(RawSequence& sequence, RawKey byte) {
  sequence.bytes[sequence.count++] = byte;
}

}  // namespace

// `main` is the index of the byte that stands for the key itself, as opposed to prefixes and the
// bytes around it; hookPassesKey takes its answer from that byte.
RawSequence rawBytesFor(PcKey key, bool press, Modifiers mods) {
  RawSequence sequence;
  const std::uint8_t release = press ? std::uint8_t{0} : scan::ReleaseBit;
  if (key == PcKey::Pause && !mods.ctrl) {
    // The Pause key is a Ctrl press and a NumLock press and their releases, all on the press.
    if (!press) return sequence;
    // Each byte carries the Ctrl state from before it takes effect: the Ctrl press still goes out
    // with Ctrl up, its release with Ctrl down.
    append(sequence, rawByte(scan::PrefixE1, mods.ctrl, mods));
    append(sequence, rawByte(scan::Ctrl, mods.ctrl, mods));
    sequence.main = sequence.count;
    append(sequence, rawByte(scan::NumLock, true, mods));
    append(sequence, rawByte(scan::PrefixE1, true, mods));
    append(sequence, rawByte(scan::Ctrl | scan::ReleaseBit, true, mods));
    append(sequence, rawByte(scan::NumLock | scan::ReleaseBit, mods.ctrl, mods));
    return sequence;
  }
  std::uint16_t code = static_cast<std::uint16_t>(key);
  if (key == PcKey::Pause) code = scan::PrefixE0 << 8 | scan::ScrollLock;  // Ctrl+Pause is Break
  if (key == PcKey::PrintScreen && mods.alt) code = 0x54;                  // Alt+PrtSc is SysRq
  // The prefix is the same for press and release; only the make code after it gets the release
  // bit.
  if (code >> 8 == scan::PrefixE0) append(sequence, rawByte(scan::PrefixE0, mods.ctrl, mods));
  sequence.main = sequence.count;
  append(sequence, rawByte(static_cast<std::uint8_t>((code & 0x7F) | release), mods.ctrl, mods));
  return sequence;
}

// All bytes are delivered even if an early one is not passed on, so that the keyboard sees press
// and release complete. An empty sequence, as for the release of Pause, gives false.
bool hookPassesKey(veltra::KeyboardState& keyboard, PcKey key, bool press, Modifiers mods) {
  const RawSequence sequence = rawBytesFor(key, press, mods);
  bool passed = false;
  for (std::uint8_t i = 0; i < sequence.count; ++i) {
    const bool byteReached = deliverRawKey(keyboard, sequence.bytes[i]);
    if (i == sequence.main) passed = byteReached;
  }
  return passed;
}

bool storeBiosKey(KeyBuffer& buffer, KeyRecord record) {
  // Break discards the keys typed before it, which also makes room for its own record when the
  // buffer was full.
  if (record.character == 0 && record.scan == 0) buffer.discardAll();
  return buffer.push(record);
}

// The result tells whether the key got past the hook, not whether it was stored: a press without a
// record, or one lost to a full buffer, still gives true.
bool deliverPcKey(veltra::KeyboardState& keyboard, KeyBuffer& buffer, PcKey key, bool press,
                  Modifiers mods) {
  if (!hookPassesKey(keyboard, key, press, mods)) return false;
  if (press) {
    if (const std::optional<KeyRecord> record = biosKeyFor(key, mods))
      storeBiosKey(buffer, *record);
  }
  return true;
}

namespace {

// The US layout's characters 20h to 7Eh: the key, and whether Shift types it.
struct Typing {
  std::uint8_t scan;
  bool shift;
};

constexpr std::array<Typing, 0x5F> makePrintable() {
  std::array<Typing, 0x5F> table{};
  // Rows are taken in ascending order and the first key for a character wins.
  for (int r = 0; r < 0x59; ++r) {
    const std::uint16_t normal = MainRows[r].normal, shifted = MainRows[r].shifted;
    const bool typesPrintable = r != 0x37 && !(r >= 0x47 && r <= 0x53);  // not the keypad
    if (!typesPrintable) continue;
    const auto put = [&](std::uint16_t ax, bool shift) {
      const auto c = static_cast<std::uint8_t>(ax & 0xFF);  // the character byte
      // Scan 0 marks a character that has no key yet. That works because row 0 holds only NoRecord
      // and so never enters the table. Space has the same character in both columns and keeps the
      // unshifted entry.
      if (ax != NoRecord && c >= 0x20 && c <= 0x7E && table[c - 0x20].scan == 0)
        table[c - 0x20] = {static_cast<std::uint8_t>(r), shift};
    };
    put(normal, false);
    put(shifted, true);
  }
  return table;
}
constexpr std::array<Typing, 0x5F> Printable = makePrintable();

}  // namespace

// The reverse of biosKeyFor with the locks off: 41h, a capital A, gives key 1Eh with Shift. What
// is not printable starts out with Ctrl down, and the exceptions take it back.
TypedKey keyTyping(std::uint8_t c) {
  TypedKey typed;
  if (c >= 0x20 && c <= 0x7E) {
    typed.key = static_cast<PcKey>(Printable[c - 0x20].scan);
    typed.mods.shift = Printable[c - 0x20].shift;
    return typed;
  }
  typed.mods.ctrl = true;
  switch (c) {
    case 0x00:
      typed.key = PcKey::Digit2;
      return typed;
    case 0x1B:
      // Ctrl+[ would type 1Bh as well; the Escape key is chosen, with a fresh value since `typed`
      // already has Ctrl set.
      return TypedKey{PcKey::Escape, {}};
    case 0x1C:
      typed.key = PcKey::Backslash;
      return typed;
    case 0x1D:
      typed.key = PcKey::RightBracket;
      return typed;
    case 0x1E:
      typed.key = PcKey::Digit6;
      return typed;
    case 0x1F:
      typed.key = PcKey::Minus;
      return typed;
    case 0x7F:
      typed.key = PcKey::Backspace;
      return typed;
    default:
      break;
  }
  // For 03h the letter is 'a' + 3 - 1 = 'c', key 2Eh, and letterRow's Ctrl column leads back to
  // 03h. 0Ah stays Ctrl+J and does not become Ctrl+Enter.
  if (c >= 0x01 && c <= 0x1A) {
    // Ctrl+A to Ctrl+Z, except the four that have keys of their own.
    typed.mods.ctrl = c != 0x08 && c != 0x09 && c != 0x0D;
    if (c == 0x08)
      typed.key = PcKey::Backspace;
    else if (c == 0x09)
      typed.key = PcKey::Tab;
    else if (c == 0x0D)
      typed.key = PcKey::Enter;
    else
      typed.key = static_cast<PcKey>(Printable['a' + c - 1 - 0x20].scan);
    return typed;
  }
  // Only bytes 80h to FFh get here, for which the US layout has no key.
  return TypedKey{};
}

namespace {

// The Unicode characters of code-page 437 bytes 80h to FFh.
constexpr char16_t Cp437UpperHalf[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

}  // namespace

// The position in the table gives the byte: U+00E9 stands at index 2 and becomes 82h. Characters
// below 80h are not in the table, so an empty result for them does not mean that no key types
// them.
std::optional<std::uint8_t> cp437FromUnicode(char32_t c) {
  if (c < 0x80) return std::nullopt;
  for (int i = 0; i < 128; ++i)
    if (Cp437UpperHalf[i] == c) return static_cast<std::uint8_t>(0x80 + i);
  return std::nullopt;
}

}  // namespace veltra::host
