// The platform's string encodings by number, and strict decoding of bytes in one of them (what
// `-[NSString initWithData:encoding:]` and `+[NSString stringWithCString:encoding:]` do): any byte
// sequence the encoding does not define fails the whole decoding.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

using NSStringEncoding = unsigned long;

constexpr NSStringEncoding NSASCIIStringEncoding = 1;
constexpr NSStringEncoding NSJapaneseEUCStringEncoding = 3;
constexpr NSStringEncoding NSUTF8StringEncoding = 4;
constexpr NSStringEncoding NSISOLatin1StringEncoding = 5;
constexpr NSStringEncoding NSShiftJISStringEncoding = 8;
constexpr NSStringEncoding NSISOLatin2StringEncoding = 9;
constexpr NSStringEncoding NSUnicodeStringEncoding = 10; // UTF-16, byte order from a BOM, else big-endian
constexpr NSStringEncoding NSWindowsCP1251StringEncoding = 11;
constexpr NSStringEncoding NSWindowsCP1252StringEncoding = 12;
constexpr NSStringEncoding NSUTF16BigEndianStringEncoding = 0x90000100;
constexpr NSStringEncoding NSUTF16LittleEndianStringEncoding = 0x94000100;
constexpr NSStringEncoding NSUTF32StringEncoding = 0x8c000100;
constexpr NSStringEncoding NSUTF32BigEndianStringEncoding = 0x98000100;
constexpr NSStringEncoding NSUTF32LittleEndianStringEncoding = 0x9c000100;

// Core Foundation's numbers for the encodings that have no constant of their own above.
using CFStringEncoding = uint32_t;
constexpr CFStringEncoding kCFStringEncodingGB_2312_80 = 0x0630;
constexpr CFStringEncoding kCFStringEncodingGBK_95 = 0x0631;
constexpr CFStringEncoding kCFStringEncodingGB_18030_2000 = 0x0632;
constexpr CFStringEncoding kCFStringEncodingBig5 = 0x0A03;
constexpr CFStringEncoding kCFStringEncodingEUC_KR = 0x0940;

// The platform's mapping: a Core Foundation encoding number with the high bit set.
constexpr NSStringEncoding CFStringConvertEncodingToNSStringEncoding(CFStringEncoding encoding)
{
    return 0x80000000UL | encoding;
}

// The iconv name of an encoding, or nothing for a number the platform does not know.
const char* NSStringEncodingCharset(NSStringEncoding encoding);

// The text of `bytes` in `encoding` (UTF-16), or nothing when the encoding is unknown or the bytes
// are not a valid text in it.
std::optional<std::u16string> NSStringDecodeStrict(std::span<const uint8_t> bytes, NSStringEncoding encoding);
// The same for an encoding named as iconv names it ("MACINTOSH", "CP437" …); nothing for a name
// iconv does not know.
std::optional<std::u16string> NSStringDecodeStrictCharset(
    std::span<const uint8_t> bytes, const char* charset);
