#include "platform/base/NSData.h"

#include "platform/base/NSError.h"
#include "platform/base/NSString.h"
#include "platform/runtime/Exception.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace fileio {

namespace {

int writeAll(int fd, std::span<const uint8_t> bytes)
{
    while (!bytes.empty()) {
        ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        bytes = bytes.subspan(static_cast<size_t>(written));
    }
    return 0;
}

// Closes and reports a late failure: on some file systems the write only fails at close.
int closeChecked(int fd, int earlier)
{
    if (::close(fd) != 0 && earlier == 0)
        return errno;
    return earlier;
}

std::string temporaryNameBeside(std::string_view path)
{
    thread_local std::mt19937_64 random { std::random_device {}() ^ static_cast<uint64_t>(::getpid()) };
    size_t slash = path.rfind('/');
    std::string_view folder
        = slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1);
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    // Keeps the temporary name within the 255-byte limit on one path component.
    if (name.size() > 200)
        name = name.substr(0, 200);
    char suffix[24];
    std::snprintf(suffix, sizeof suffix, ".tmp-%016llx", static_cast<unsigned long long>(random()));
    return std::string(folder) + "." + std::string(name) + suffix;
}

int writeAtomically(const std::string& target, std::span<const uint8_t> bytes)
{
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temporary = temporaryNameBeside(target);
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return errno;
    }
    if (fd < 0)
        return EEXIST;
    // A replaced file keeps its permissions, as an in-place write would.
    struct stat existing { };
    if (::stat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode))
        ::fchmod(fd, existing.st_mode & 07777);
    int result = closeChecked(fd, writeAll(fd, bytes));
    if (result == 0 && ::rename(temporary.c_str(), target.c_str()) != 0)
        result = errno;
    if (result != 0)
        ::unlink(temporary.c_str());
    return result;
}

} // namespace

int writeFile(std::string_view path, std::span<const uint8_t> bytes, WriteMode mode)
{
    std::string target(path);
    if (target.empty() || target.find('\0') != std::string::npos)
        return ENOENT;
    if (mode == WriteMode::Atomically)
        return writeAtomically(target, bytes);
    int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return errno;
    return closeChecked(fd, writeAll(fd, bytes));
}

int readFile(std::string_view path, std::vector<uint8_t>& out)
{
    out.clear();
    std::string source(path);
    if (source.empty() || source.find('\0') != std::string::npos)
        return ENOENT;
    int fd = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    struct stat info { };
    if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        int error = S_ISDIR(info.st_mode) ? EISDIR : errno;
        ::close(fd);
        return error;
    }
    // The size is only a hint (files grow, /proc files claim 0); reading runs until the end.
    if (info.st_size > 0 && static_cast<unsigned long long>(info.st_size) < (1ULL << 31))
        out.reserve(static_cast<size_t>(info.st_size));
    uint8_t chunk[65536];
    for (;;) {
        ssize_t count = ::read(fd, chunk, sizeof chunk);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            int error = errno;
            ::close(fd);
            out.clear();
            return error;
        }
        if (count == 0)
            break;
        out.insert(out.end(), chunk, chunk + count);
    }
    ::close(fd);
    return 0;
}

} // namespace fileio

namespace {

constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int base64Value(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

void appendHex(std::string& out, uint8_t byte)
{
    static constexpr char digits[] = "0123456789abcdef";
    out.push_back(digits[byte >> 4]);
    out.push_back(digits[byte & 15]);
}

// Bytes in groups of four, a space between groups.
void appendGroups(std::string& out, std::span<const uint8_t> bytes, size_t firstIndex)
{
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i && (firstIndex + i) % 4 == 0)
            out.push_back(' ');
        appendHex(out, bytes[i]);
    }
}

[[noreturn]] void raiseDataRange(std::string_view method, size_t location, size_t length, size_t size)
{
    throw rt::Exception("NSRangeException",
        "*** -[NSData " + std::string(method) + "]: range {" + std::to_string(location) + ", "
            + std::to_string(length) + "} exceeds data length " + std::to_string(size));
}

bool rangeFits(size_t location, size_t length, size_t size)
{
    return location <= size && length <= size - location;
}

} // namespace

rt::Ref<NSData> NSData::dataWithBytes(std::span<const uint8_t> bytes)
{
    return rt::make<NSData>(std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

rt::Ref<NSData> NSData::dataWithText(std::string_view bytes)
{
    return rt::make<NSData>(std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

rt::Ref<NSData> NSData::dataWithContentsOfFile(std::string_view path, rt::Ref<NSError>* error)
{
    std::vector<uint8_t> bytes;
    if (int failure = fileio::readFile(path, bytes)) {
        setError(error, NSError::fileError(failure, FileAccess::Read, path));
        return nullptr;
    }
    return rt::make<NSData>(std::move(bytes));
}

rt::Ref<NSData> NSData::dataWithBase64EncodedString(
    std::string_view text, NSDataBase64DecodingOptions options)
{
    std::vector<uint8_t> out;
    out.reserve(text.size() / 4 * 3);
    uint32_t accumulator = 0;
    unsigned bits = 0;
    size_t symbols = 0;
    size_t padding = 0;
    for (char c : text) {
        if (c == '=') {
            ++padding;
            continue;
        }
        int value = base64Value(c);
        if (value < 0) {
            if (options & NSDataBase64DecodingIgnoreUnknownCharacters)
                continue;
            return nullptr;
        }
        // Data after padding is malformed.
        if (padding)
            return nullptr;
        ++symbols;
        accumulator = (accumulator << 6) | static_cast<uint32_t>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<uint8_t>(accumulator >> bits));
            accumulator &= (1u << bits) - 1;
        }
    }
    // Whole quanta of four symbols, padding included, as the platform requires.
    if ((symbols + padding) % 4 != 0 || padding > 2 || (padding && (symbols % 4) + padding != 4))
        return nullptr;
    if (symbols % 4 == 1)
        return nullptr;
    return rt::make<NSData>(std::move(out));
}

rt::Ref<NSData> NSData::subdataWithRange(size_t location, size_t length) const
{
    if (!rangeFits(location, length, m_bytes.size()))
        raiseDataRange("subdataWithRange:", location, length, m_bytes.size());
    return dataWithBytes(bytes().subspan(location, length));
}

std::string NSData::base64EncodedString() const
{
    std::string out;
    out.reserve((m_bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= m_bytes.size(); i += 3) {
        uint32_t triple = (m_bytes[i] << 16) | (m_bytes[i + 1] << 8) | m_bytes[i + 2];
        out.push_back(kBase64Alphabet[triple >> 18]);
        out.push_back(kBase64Alphabet[(triple >> 12) & 63]);
        out.push_back(kBase64Alphabet[(triple >> 6) & 63]);
        out.push_back(kBase64Alphabet[triple & 63]);
    }
    size_t rest = m_bytes.size() - i;
    if (rest) {
        uint32_t triple = m_bytes[i] << 16;
        if (rest == 2)
            triple |= m_bytes[i + 1] << 8;
        out.push_back(kBase64Alphabet[triple >> 18]);
        out.push_back(kBase64Alphabet[(triple >> 12) & 63]);
        out.push_back(rest == 2 ? kBase64Alphabet[(triple >> 6) & 63] : '=');
        out.push_back('=');
    }
    return out;
}

bool NSData::writeToFile(std::string_view path, WriteMode mode, rt::Ref<NSError>* error) const
{
    if (int failure = fileio::writeFile(path, m_bytes, mode)) {
        setError(error, NSError::fileError(failure, FileAccess::Write, path));
        return false;
    }
    return true;
}

rt::Ref<NSData> NSData::copy() const
{
    if (!isMutable())
        return rt::Ref<NSData>(const_cast<NSData*>(this));
    return rt::make<NSData>(m_bytes);
}

rt::Ref<NSMutableData> NSData::mutableCopy() const
{
    return rt::make<NSMutableData>(m_bytes);
}

size_t NSData::hash() const
{
    // The platform hashes a prefix only; long buffers stay cheap to put in sets.
    return std::hash<std::string_view> {}(view().substr(0, 80)) ^ m_bytes.size();
}

bool NSData::isEqual(const rt::Object* other) const
{
    return other == this || isEqualToData(dynamic_cast<const NSData*>(other));
}

std::string NSData::describe() const
{
    std::string out = "{length = " + std::to_string(m_bytes.size()) + ", bytes = 0x";
    if (m_bytes.size() <= 24) {
        appendGroups(out, bytes(), 0);
    } else {
        appendGroups(out, bytes().first(16), 0);
        out += " ... ";
        appendGroups(out, bytes().last(8), 0);
    }
    return out + "}";
}

rt::Ref<NSMutableData> NSMutableData::dataWithLength(size_t length)
{
    return rt::make<NSMutableData>(std::vector<uint8_t>(length));
}

void NSMutableData::appendBytes(std::span<const uint8_t> bytes)
{
    m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
}

void NSMutableData::appendData(const NSData* other)
{
    if (!other)
        return;
    if (other == this) {
        std::vector<uint8_t> copy = m_bytes;
        appendBytes(copy);
        return;
    }
    appendBytes(other->bytes());
}

void NSMutableData::setLength(size_t length)
{
    m_bytes.resize(length);
}

void NSMutableData::replaceBytesInRange(size_t location, size_t length, std::span<const uint8_t> bytes)
{
    if (!rangeFits(location, length, m_bytes.size()))
        raiseDataRange("replaceBytesInRange:withBytes:", location, length, m_bytes.size());
    // The replacement may point into this buffer; copy it before the buffer moves.
    std::vector<uint8_t> replacement(bytes.begin(), bytes.end());
    auto at = m_bytes.begin() + static_cast<std::ptrdiff_t>(location);
    m_bytes.erase(at, at + static_cast<std::ptrdiff_t>(length));
    m_bytes.insert(
        m_bytes.begin() + static_cast<std::ptrdiff_t>(location), replacement.begin(), replacement.end());
}

namespace {
rt::Ref<NSData> contentsOfFile(rt::Class*, NSString* path)
{
    return path ? NSData::dataWithContentsOfFile(path->utf8()) : nullptr;
}
bool writeTo(NSData* self, NSString* path, bool atomically)
{
    return path && self->writeToFile(path->utf8(), atomically ? WriteMode::Atomically : WriteMode::InPlace);
}
rt::Ref<NSString> base64Of(NSData* self, unsigned long long)
{
    return nsstr(self->base64EncodedString());
}
} // namespace

RT_IMPLEMENT(NSData)
{
    cls.classMethod<&NSData::data>("data").classMethod<&contentsOfFile>("dataWithContentsOfFile:");
    cls.method<&NSData::length>("length")
        .method<&NSData::isEqualToData>("isEqualToData:")
        .method<&writeTo>("writeToFile:atomically:")
        .method<&base64Of>("base64EncodedStringWithOptions:")
        .method<&NSData::copy>("copy")
        .method<&NSData::mutableCopy>("mutableCopy");
}

RT_IMPLEMENT(NSMutableData)
{
    cls.classMethod<&NSMutableData::data>("data").classMethod<&NSMutableData::dataWithLength>(
        "dataWithLength:");
    cls.method<&NSMutableData::appendData>("appendData:").method<&NSMutableData::setLength>("setLength:");
}
