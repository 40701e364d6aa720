#include "plugins/services/PGXHRTextDecoder.h"

#include <algorithm>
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
    m_carryLength = 0;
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

PGXHRTextDecoder::Text PGXHRTextDecoder::update(std::string_view chunk)
{
    if (m_broken || chunk.empty())
        return {};
    return m_encoding == PGXHRTextEncoding::UTF8 ? updateUTF8(chunk) : updateGB18030(chunk);
}

PGXHRTextDecoder::Text PGXHRTextDecoder::updateUTF8(std::string_view chunk)
{
    Text text;
    if (m_carryLength > 0) {
        // The character the last chunk began takes the rest of its bytes from this one.
        char joined[8];
        size_t take = std::min(chunk.size(), 4 - m_carryLength);
        std::memcpy(joined, m_carry, m_carryLength);
        std::memcpy(joined + m_carryLength, chunk.data(), take);
        int length = utf8Character(std::string_view(joined, m_carryLength + take), 0);
        if (length == 0) {
            m_broken = true;
            return {};
        }
        if (length < 0) {
            // Still cut: the whole chunk joined the character.
            std::memcpy(m_carry, joined, m_carryLength + take);
            m_carryLength += take;
            return {};
        }
        std::memcpy(m_character, joined, static_cast<size_t>(length));
        text.first = std::string_view(m_character, static_cast<size_t>(length));
        chunk.remove_prefix(static_cast<size_t>(length) - m_carryLength);
        m_carryLength = 0;
    }
    size_t at = 0;
    size_t size = chunk.size();
    const char* data = chunk.data();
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
        int length = utf8Character(chunk, at);
        if (length == 0) {
            m_broken = true;
            return {};
        }
        if (length < 0)
            break;
        at += static_cast<size_t>(length);
    }
    // What is left is the beginning of one character: at most three bytes.
    m_carryLength = size - at;
    std::memcpy(m_carry, data + at, m_carryLength);
    text.second = chunk.substr(0, at);
    return text;
}

PGXHRTextDecoder::Text PGXHRTextDecoder::updateGB18030(std::string_view chunk)
{
    std::string joined;
    std::string_view input = chunk;
    if (m_carryLength > 0) {
        joined.reserve(m_carryLength + chunk.size());
        joined.append(m_carry, m_carryLength);
        joined.append(chunk);
        input = joined;
        m_carryLength = 0;
    }
    m_converted.clear();
    auto converter = static_cast<iconv_t>(m_iconv);
    char* in = const_cast<char*>(input.data());
    size_t left = input.size();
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
        // A character cut at the end (no GB18030 character is longer than four bytes): the rest may
        // still come.
        if (errno == EINVAL && left < 4)
            break;
        m_broken = true;
        return {};
    }
    m_carryLength = left;
    std::memcpy(m_carry, in, left);
    return { {}, m_converted };
}
