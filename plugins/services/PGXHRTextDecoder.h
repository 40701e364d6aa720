// Decoding an XMLHttpRequest body as text while it arrives. The body only grows; each update
// decodes just the bytes that came since the last one, so a body of n bytes costs O(n) in all,
// and the text is always what decoding the whole body so far would give:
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

    // Starts over for a new body in `encoding`.
    void start(PGXHRTextEncoding encoding);
    PGXHRTextEncoding encoding() const { return m_encoding; }
    // Decodes what `body` holds beyond what the earlier updates saw.
    void update(std::string_view body);
    // Whether the whole body so far decodes.
    bool decodes() const { return !m_broken && m_tail == 0; }
    // The text of the body so far as UTF-8 (meaningful when it decodes).
    std::string_view text(std::string_view body) const;

private:
    void updateUTF8(std::string_view body);
    void updateGB18030(std::string_view body);

    PGXHRTextEncoding m_encoding { PGXHRTextEncoding::UTF8 };
    // Bytes of the body already decoded, and bytes after them that begin a character not yet complete.
    size_t m_done { 0 };
    size_t m_tail { 0 };
    bool m_broken { false };
    std::string m_converted;
    void* m_iconv { nullptr };
};

// Appends `text` to `out` as the body of a JSON string (without the quotes), escaped as the
// platform's JSON writer escapes it with unescaped slashes.
void appendJSONStringBody(std::string& out, std::string_view text);
