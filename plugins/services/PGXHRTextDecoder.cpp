#include "plugins/services/PGXHRTextDecoder.h"

#include <cerrno>
#include <cstring>
#include <iconv.h>

namespace {

// The length of the valid character at `at`, 0 when the bytes there are no valid character, and
// -1 when they are a valid beginning that the body cut off.
int utf8Character(std::string_view body, size_t at)
{
    auto byte = [&](size_t i) { return static_cast<unsigned char>(body[i]); };
    unsigned char first = byte(at);
    if (first < 0x80)
        return 1;
    int length;
    unsigned char low = 0x80, high = 0xBF;
    if (first >= 0xC2 && first <= 0xDF) {
        length = 2;
    } else if (first >= 0xE0 && first <= 0xEF) {
        length = 3;
        if (first == 0xE0)
            low = 0xA0; // no overlong forms
        else if (first == 0xED)
            high = 0x9F; // no surrogates
    } else if (first >= 0xF0 && first <= 0xF4) {
        length = 4;
        if (first == 0xF0)
            low = 0x90;
        else if (first == 0xF4)
            high = 0x8F; // nothing above U+10FFFF
    } else {
        return 0;
    }
    for (int i = 1; i < length; ++i) {
        if (at + static_cast<size_t>(i) >= body.size())
            return -1;
        unsigned char next = byte(at + static_cast<size_t>(i));
        unsigned char min = i == 1 ? low : 0x80, max = i == 1 ? high : 0xBF;
        if (next < min || next > max)
            return 0;
    }
    return length;
}

} // namespace

PGXHRTextDecoder::~PGXHRTextDecoder()
{
    if (m_iconv)
        iconv_close(static_cast<iconv_t>(m_iconv));
}

void PGXHRTextDecoder::start(PGXHRTextEncoding encoding)
{
    m_encoding = encoding;
    m_done = 0;
    m_tail = 0;
    m_broken = false;
    m_converted.clear();
    if (m_iconv) {
        iconv_close(static_cast<iconv_t>(m_iconv));
        m_iconv = nullptr;
    }
    if (encoding == PGXHRTextEncoding::GB18030) {
        iconv_t converter = iconv_open("UTF-8", "GB18030");
        if (converter == reinterpret_cast<iconv_t>(-1))
            m_broken = true;
        else
            m_iconv = converter;
    }
}

void PGXHRTextDecoder::update(std::string_view body)
{
    if (m_broken || body.size() <= m_done)
        return;
    if (m_encoding == PGXHRTextEncoding::UTF8)
        updateUTF8(body);
    else
        updateGB18030(body);
}

void PGXHRTextDecoder::updateUTF8(std::string_view body)
{
    size_t at = m_done;
    size_t size = body.size();
    const char* data = body.data();
    while (at < size) {
        // Eight ASCII bytes at a time: most bodies are mostly ASCII.
        while (at + 8 <= size) {
            uint64_t word;
            std::memcpy(&word, data + at, 8);
            if (word & 0x8080808080808080ull)
                break;
            at += 8;
        }
        if (at >= size)
            break;
        int length = utf8Character(body, at);
        if (length == 0) {
            m_broken = true;
            return;
        }
        if (length < 0)
            break;
        at += static_cast<size_t>(length);
    }
    m_done = at;
    m_tail = size - at;
}

void PGXHRTextDecoder::updateGB18030(std::string_view body)
{
    auto converter = static_cast<iconv_t>(m_iconv);
    char* in = const_cast<char*>(body.data() + m_done);
    size_t left = body.size() - m_done;
    char buffer[16384];
    while (left > 0) {
        char* out = buffer;
        size_t room = sizeof buffer;
        size_t result = iconv(converter, &in, &left, &out, &room);
        m_converted.append(buffer, static_cast<size_t>(out - buffer));
        if (result != static_cast<size_t>(-1))
            continue;
        if (errno == E2BIG)
            continue;
        if (errno == EINVAL)
            break; // a character cut at the end: the rest may still come
        m_broken = true;
        return;
    }
    m_done = body.size() - left;
    m_tail = left;
}

std::string_view PGXHRTextDecoder::text(std::string_view body) const
{
    if (m_encoding == PGXHRTextEncoding::UTF8)
        return body.substr(0, m_done);
    return m_converted;
}

void appendJSONStringBody(std::string& out, std::string_view text)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    size_t run = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        out.append(text.data() + run, i - run);
        run = i + 1;
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            out += "\\u00";
            out += kDigits[c >> 4];
            out += kDigits[c & 0xF];
        }
    }
    out.append(text.data() + run, text.size() - run);
}
