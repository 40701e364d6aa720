#include "platform/base/NSStringEncoding.h"

#include "platform/base/Unicode.h"

#include <cerrno>
#include <iconv.h>
#include <string_view>

const char* NSStringEncodingCharset(NSStringEncoding encoding)
{
    switch (encoding) {
    case NSASCIIStringEncoding:
        return "ASCII";
    case NSJapaneseEUCStringEncoding:
        return "EUC-JP";
    case NSUTF8StringEncoding:
        return "UTF-8";
    case NSISOLatin1StringEncoding:
        return "ISO-8859-1";
    case NSShiftJISStringEncoding:
        return "SHIFT_JIS";
    case NSISOLatin2StringEncoding:
        return "ISO-8859-2";
    case NSUnicodeStringEncoding:
        return "UTF-16";
    case NSWindowsCP1251StringEncoding:
        return "CP1251";
    case NSWindowsCP1252StringEncoding:
        return "CP1252";
    case NSUTF16BigEndianStringEncoding:
        return "UTF-16BE";
    case NSUTF16LittleEndianStringEncoding:
        return "UTF-16LE";
    case NSUTF32StringEncoding:
        return "UTF-32";
    case NSUTF32BigEndianStringEncoding:
        return "UTF-32BE";
    case NSUTF32LittleEndianStringEncoding:
        return "UTF-32LE";
    case CFStringConvertEncodingToNSStringEncoding(kCFStringEncodingGB_2312_80):
        return "GB2312";
    case CFStringConvertEncodingToNSStringEncoding(kCFStringEncodingGBK_95):
        return "GBK";
    case CFStringConvertEncodingToNSStringEncoding(kCFStringEncodingGB_18030_2000):
        return "GB18030";
    case CFStringConvertEncodingToNSStringEncoding(kCFStringEncodingBig5):
        return "BIG5";
    case CFStringConvertEncodingToNSStringEncoding(kCFStringEncodingEUC_KR):
        return "EUC-KR";
    default:
        return nullptr;
    }
}

std::optional<std::u16string> NSStringDecodeStrict(std::span<const uint8_t> bytes, NSStringEncoding encoding)
{
    if (encoding == NSUTF8StringEncoding)
        return unicode::utf8ToUtf16(
            std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    const char* charset = NSStringEncodingCharset(encoding);
    if (!charset)
        return std::nullopt;
    return NSStringDecodeStrictCharset(bytes, charset);
}

std::optional<std::u16string> NSStringDecodeStrictCharset(std::span<const uint8_t> bytes, const char* charset)
{
    if (!charset)
        return std::nullopt;
    iconv_t converter = iconv_open("UTF-16LE", charset);
    if (converter == reinterpret_cast<iconv_t>(-1))
        return std::nullopt;
    std::u16string out;
    // Every encoding here takes at least one byte per UTF-16 unit, except the 4-byte forms.
    out.resize(bytes.size() + 8);
    char* in = const_cast<char*>(reinterpret_cast<const char*>(bytes.data()));
    size_t inLeft = bytes.size();
    size_t written = 0;
    bool ok = true;
    while (inLeft > 0) {
        char* to = reinterpret_cast<char*>(out.data() + written);
        size_t outLeft = (out.size() - written) * 2;
        size_t before = outLeft;
        size_t answer = iconv(converter, &in, &inLeft, &to, &outLeft);
        written += (before - outLeft) / 2;
        if (answer != static_cast<size_t>(-1))
            break;
        if (errno != E2BIG) {
            ok = false; // an invalid or a cut-off sequence
            break;
        }
        out.resize(out.size() * 2);
    }
    iconv_close(converter);
    if (!ok)
        return std::nullopt;
    out.resize(written);
    return out;
}
