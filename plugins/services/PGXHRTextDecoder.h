// Decoding an XMLHttpRequest body as text while it arrives. Each update takes the bytes that came
// since the last one and gives the text they complete, so a body of n bytes costs O(n) in all and
// the texts of the updates, joined, are always what decoding the whole body so far would give:
//
//   - it "decodes" when every byte so far belongs to a complete, valid character; a character cut
//     at the end of what has arrived makes the body not decode until the rest arrives, and a bad
//     sequence makes it never decode again;
//   - UTF-8 is checked strictly (no overlong forms, no surrogates, nothing above U+10FFFF), and its
//     text is the body itself; GB18030 (which covers GBK and GB2312) is converted to UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The values of the connection's `textEncoding` field.
enum class PGXHRTextEncoding : int { GB18030 = 0, UTF8 = 1 };

class PGXHRTextDecoder final {
public:
    PGXHRTextDecoder() = default;
    ~PGXHRTextDecoder();
    PGXHRTextDecoder(const PGXHRTextDecoder&) = delete;
    PGXHRTextDecoder& operator=(const PGXHRTextDecoder&) = delete;

    // The UTF-8 text an update completes, in two pieces that follow each other; they stay valid
    // until the next update or start (the second one may point into the chunk given).
    struct Text {
        std::string_view first;
        std::string_view second;
    };

    // Starts over for a new body in `encoding`.
    void start(PGXHRTextEncoding encoding);
    PGXHRTextEncoding encoding() const { return m_encoding; }
    // Decodes `chunk`, the bytes that follow what the earlier updates saw; nothing once the body
    // stopped decoding for good.
    Text update(std::string_view chunk);
    // Whether the whole body so far decodes.
    bool decodes() const { return !m_broken && m_carryLength == 0; }
    // Whether the body can never decode again (a bad sequence came).
    bool broken() const { return m_broken; }

private:
    Text updateUTF8(std::string_view chunk);
    Text updateGB18030(std::string_view chunk);

    PGXHRTextEncoding m_encoding { PGXHRTextEncoding::UTF8 };
    // The bytes of a character that the last chunk began and did not end (at most three in UTF-8,
    // three in GB18030), kept for the next chunk.
    char m_carry[8] {};
    size_t m_carryLength { 0 };
    bool m_broken { false };
    // What the current update made that is not in its chunk: a completed character, converted text.
    char m_character[8] {};
    std::string m_converted;
    void* m_iconv { nullptr };
};
