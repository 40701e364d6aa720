// Byte buffers, immutable and mutable, with whole-file reads and writes. An atomic write goes to a
// fresh file in the same folder that is then renamed over the target, so a reader (or a crash) never
// sees half a file.
#pragma once

#include "platform/runtime/Declare.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class NSError;
class NSString;

// How writeToFile replaces the target.
enum class WriteMode : uint8_t { InPlace, Atomically };

// The platform's base64 decoding option: skip characters outside the alphabet (white space, line breaks).
enum NSDataBase64DecodingOptions : unsigned long {
    NSDataBase64DecodingNone = 0,
    NSDataBase64DecodingIgnoreUnknownCharacters = 1,
};

class NSData : public rt::Object {
    RT_CLASS(NSData, rt::Object)
public:
    NSData() = default;
    explicit NSData(std::vector<uint8_t> bytes)
        : m_bytes { std::move(bytes) }
    {
    }

    static rt::Ref<NSData> data() { return rt::make<NSData>(); }
    static rt::Ref<NSData> dataWithBytes(std::span<const uint8_t> bytes);
    // The bytes of a UTF-8 text (no terminator).
    static rt::Ref<NSData> dataWithText(std::string_view bytes);
    // The whole file, or nothing when it cannot be read (missing, a folder, no permission).
    static rt::Ref<NSData> dataWithContentsOfFile(std::string_view path, rt::Ref<NSError>* error = nullptr);
    // Nothing when the text is not base64 (padding is required; see the options for other characters).
    static rt::Ref<NSData> dataWithBase64EncodedString(
        std::string_view text, NSDataBase64DecodingOptions options = NSDataBase64DecodingNone);

    size_t length() const { return m_bytes.size(); }
    std::span<const uint8_t> bytes() const { return m_bytes; }
    // The bytes as a byte string (for texts and comparisons).
    std::string_view view() const
    {
        return { reinterpret_cast<const char*>(m_bytes.data()), m_bytes.size() };
    }
    bool isEqualToData(const NSData* other) const { return other && other->m_bytes == m_bytes; }
    // The bytes in [location, location + length); raises NSRangeException when that leaves the data.
    rt::Ref<NSData> subdataWithRange(size_t location, size_t length) const;
    // Standard base64 with padding, on one line.
    std::string base64EncodedString() const;

    // Writes every byte to `path`; false (and the Cocoa file error) when it could not.
    bool writeToFile(std::string_view path, WriteMode mode, rt::Ref<NSError>* error = nullptr) const;

    virtual bool isMutable() const { return false; }
    rt::Ref<NSData> copy() const;
    rt::Ref<class NSMutableData> mutableCopy() const;

    size_t hash() const override;
    bool isEqual(const rt::Object* other) const override;
    // "{length = 5, bytes = 0x68656c6c 6f}": bytes in groups of four; beyond 24 bytes the first 16
    // and the last 8 with " ... " between them.
    std::string describe() const override;

protected:
    std::vector<uint8_t> m_bytes;
};

class NSMutableData final : public NSData {
    RT_CLASS(NSMutableData, NSData)
public:
    using NSData::NSData;
    static rt::Ref<NSMutableData> data() { return rt::make<NSMutableData>(); }
    // `length` zero bytes.
    static rt::Ref<NSMutableData> dataWithLength(size_t length);

    bool isMutable() const override { return true; }
    std::span<uint8_t> mutableBytes() { return m_bytes; }
    void appendBytes(std::span<const uint8_t> bytes);
    void appendData(const NSData* other);
    // Grows with zero bytes or cuts.
    void setLength(size_t length);
    // Replaces [location, location + length) with `bytes`; raises NSRangeException outside the data.
    void replaceBytesInRange(size_t location, size_t length, std::span<const uint8_t> bytes);
};

// Bytes bind directly: a method taking bytes reads the NSData it is given (nil or anything else is
// no bytes), one answering bytes answers a new NSData.
template <> struct rt::Encode<std::span<const uint8_t>> {
    using Storage = Object*;
    static std::string text() { return "@\"NSData\""; }
    static std::span<const uint8_t> load(void* slot)
    {
        const auto* data = dynamic_cast<const NSData*>(*static_cast<Object**>(slot));
        return data ? data->bytes() : std::span<const uint8_t>();
    }
    static void store(void* slot, std::span<const uint8_t> value)
    {
        *static_cast<Object**>(slot) = NSData::dataWithBytes(value).leakRef();
    }
};

namespace fileio {

// Writes `bytes` to `path` (created with mode 0666 less the umask, or keeping the mode of the file
// it replaces); on failure answers the errno and leaves any earlier file untouched when atomic.
int writeFile(std::string_view path, std::span<const uint8_t> bytes, WriteMode mode);
// Reads a whole file; answers the errno (0 on success).
int readFile(std::string_view path, std::vector<uint8_t>& out);

} // namespace fileio
