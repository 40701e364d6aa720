// Reading, writing and cutting file contents.
#include "plugins/services/PGFile.h"

#include "platform/kivbase/JZDataHelpers.h"
#include "platform/kivbase/PGPluginParamHelper.h"
#include "plugins/services/PGFileSupport.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <limits>
#include <new>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace pgfile;

namespace {

// Bytes moved per step when a range is moved to the front of its file.
constexpr size_t kMoveChunk = 1 << 20;

// Closes a descriptor when it goes out of scope.
class FileDescriptor final {
public:
    explicit FileDescriptor(int fd)
        : m_fd { fd }
    {
    }
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(FileDescriptor&& other) noexcept
        : m_fd { std::exchange(other.m_fd, -1) }
    {
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return m_fd; }
    bool isOpen() const { return m_fd >= 0; }

private:
    int m_fd { -1 };
};

// Opens a regular file; never waits on a pipe or a device that a path might name.
FileDescriptor openRegular(const std::string& path, int flags)
{
    FileDescriptor fd(::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK));
    struct stat info { };
    if (!fd.isOpen() || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return FileDescriptor(-1);
    return fd;
}

// The number of bytes read (fewer than asked only at the end of the file), nothing on an error.
std::optional<size_t> readFully(int fd, uint8_t* out, size_t length, off_t offset)
{
    size_t total = 0;
    while (total < length) {
        ssize_t got = ::pread(fd, out + total, length - total, offset + static_cast<off_t>(total));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            break;
        total += static_cast<size_t>(got);
    }
    return total;
}

bool writeFully(int fd, const uint8_t* bytes, size_t length, off_t offset)
{
    while (length > 0) {
        ssize_t put = ::pwrite(fd, bytes, length, offset);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        bytes += put;
        length -= static_cast<size_t>(put);
        offset += put;
    }
    return true;
}

// A whole number from a script value: nothing for what is no number or no finite number.
std::optional<long long> wholeNumber(const rt::Id& value)
{
    auto number = rt::dynamicCast<NSNumber>(value);
    if (!number || !std::isfinite(number->doubleValue()))
        return std::nullopt;
    return PGPluginParamHelper::getIntValue(number.get(), 0);
}

} // namespace

void PGFile::readAsText(PGMethod* method)
{
    read(method, ReadAs::Text);
}

void PGFile::readAsDataURL(PGMethod* method)
{
    read(method, ReadAs::DataURL);
}

void PGFile::readAsBase64(PGMethod* method)
{
    read(method, ReadAs::Base64);
}

void PGFile::read(PGMethod* method, ReadAs as)
{
    if (!hasArguments(method))
        return;
    auto callbackId = callbackOf(method);
    auto parameters = parametersOf(method);
    auto given = rt::dynamicCast<NSString>(parameters->objectAtIndexOrNil(0));
    // readAsText has an encoding second; the range follows it.
    size_t rangeAt = as == ReadAs::Text ? 2 : 1;
    if (!given) {
        answerError(callbackId, as == ReadAs::Text ? PGFileError::NotFound : PGFileError::Syntax);
        return;
    }
    auto readable = allowRead(given->utf8());
    if (!readable) {
        answerError(callbackId, PGFileError::NotReadable);
        return;
    }
    std::optional<std::string> mimeType;
    if (as != ReadAs::Text) {
        mimeType = PTPathUtil::getMimeTypeFromPath(*readable);
        if (!mimeType) {
            answerError(callbackId, PGFileError::Encoding);
            return;
        }
    }
    FileDescriptor fd = openRegular(*readable, O_RDONLY);
    struct stat info { };
    if (!fd.isOpen() || ::fstat(fd.get(), &info) != 0) {
        answerError(callbackId, PGFileError::NotFound);
        return;
    }
    auto size = static_cast<unsigned long long>(info.st_size);
    unsigned long long start = 0;
    unsigned long long length = size;
    auto first = wholeNumber(parameters->objectAtIndexOrNil(rangeAt));
    auto last = wholeNumber(parameters->objectAtIndexOrNil(rangeAt + 1));
    if (first && last) {
        // The range is inclusive; it is kept within the file, and one ending before it starts is empty.
        long long from = std::max(0LL, *first);
        long long to = *last;
        start = static_cast<unsigned long long>(from);
        length = to < from || start >= size
            ? 0
            : std::min(static_cast<unsigned long long>(to - from) + 1, size - start);
    }
    std::string bytes;
    try {
        bytes.resize(length);
    } catch (const std::bad_alloc&) {
        answerError(callbackId, PGFileError::Execution);
        return;
    }
    auto got = readFully(
        fd.get(), reinterpret_cast<uint8_t*>(bytes.data()), bytes.size(), static_cast<off_t>(start));
    if (!got) {
        answerError(callbackId, PGFileError::NotFound);
        return;
    }
    bytes.resize(*got);
    switch (as) {
    case ReadAs::Text: {
        auto text = NSString::stringWithUTF8(bytes);
        if (!text) {
            answerError(callbackId, PGFileError::Encoding);
            return;
        }
        answerOK(callbackId, text);
        return;
    }
    case ReadAs::DataURL:
        answerOK(callbackId,
            nsstr("data:" + *mimeType + ";base64,"
                + JZDataHelpers::jz_base64EncodedString(
                    std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()))));
        return;
    case ReadAs::Base64:
        answerOK(callbackId,
            nsstr(JZDataHelpers::jz_base64EncodedString(
                std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()))));
        return;
    }
}

void PGFile::write(PGMethod* method)
{
    writeCommon(method, WriteAs::Text);
}

void PGFile::writeAsBinary(PGMethod* method)
{
    writeCommon(method, WriteAs::Base64);
}

void PGFile::writeCommon(PGMethod* method, WriteAs as)
{
    if (!hasArguments(method))
        return;
    auto callbackId = callbackOf(method);
    auto parameters = parametersOf(method);
    auto data = rt::dynamicCast<NSString>(parameters->objectAtIndexOrNil(1));
    if (!data) {
        answerError(callbackId, PGFileError::TypeMismatch);
        return;
    }
    std::vector<uint8_t> bytes;
    if (as == WriteAs::Base64) {
        auto decoded = JZDataHelpers::jz_dataFromBase64String(data->utf8());
        if (!decoded) {
            answerError(callbackId, PGFileError::TypeMismatch);
            return;
        }
        bytes = std::move(*decoded);
    } else {
        // Lone surrogates become U+FFFD: the text is written as well as UTF-8 can hold it.
        std::string text = data->utf8();
        bytes.assign(text.begin(), text.end());
    }
    long long position = 0;
    rt::Id positionValue = parameters->objectAtIndexOrNil(2);
    if (positionValue && !isNull(positionValue.get())) {
        auto given = wholeNumber(positionValue);
        if (!given || *given < 0) {
            answerError(callbackId, PGFileError::InvalidModification);
            return;
        }
        position = *given;
    }
    auto path = rt::dynamicCast<NSString>(parameters->objectAtIndexOrNil(0));
    if (!path) {
        answerError(callbackId, PGFileError::NotFound);
        return;
    }
    auto writable = allowWrite(path->utf8());
    if (!writable) {
        answerError(callbackId, PGFileError::NoModificationAllowed);
        return;
    }
    writeToFile(*writable, bytes, position, callbackId);
}

void PGFile::writeToFile(const std::string& path, std::span<const uint8_t> bytes, long long position,
    const rt::Ref<NSString>& callbackId)
{
    // Writing never creates a file: scripts make one with getFile first.
    FileDescriptor fd = openRegular(path, O_WRONLY);
    if (!fd.isOpen()) {
        answerError(callbackId, PGFileError::InvalidModification);
        return;
    }
    // What stood after the position goes, even beyond the new bytes: the writer's contract.
    bool written = ::ftruncate(fd.get(), static_cast<off_t>(position)) == 0
        && writeFully(fd.get(), bytes.data(), bytes.size(), static_cast<off_t>(position))
        && ::fsync(fd.get()) == 0;
    if (!written) {
        answerError(callbackId, PGFileError::Execution);
        return;
    }
    toCallback(callbackId,
        QNDPluginResult::resultWithStatusMessageAsInt(
            PGCommandStatus::OK, static_cast<long long>(bytes.size())));
}

void PGFile::truncate(PGMethod* method)
{
    if (!hasArguments(method))
        return;
    auto callbackId = callbackOf(method);
    auto parameters = parametersOf(method);
    auto path = rt::dynamicCast<NSString>(parameters->objectAtIndexOrNil(0));
    auto writable = path ? allowWrite(path->utf8()) : std::nullopt;
    if (!writable) {
        answerError(callbackId, PGFileError::NoModificationAllowed);
        return;
    }
    auto number = [&](size_t index) -> std::optional<long long> {
        rt::Id value = parameters->objectAtIndexOrNil(index);
        if (!value || isNull(value.get()))
            return 0;
        auto given = wholeNumber(value);
        return given && *given >= 0 ? given : std::nullopt;
    };
    auto length = number(1);
    auto position = number(2);
    if (!length || !position) {
        answerError(callbackId, PGFileError::InvalidModification);
        return;
    }
    auto offset = truncateFile(*writable, *position, *length);
    if (!offset) {
        answerError(callbackId, PGFileError::InvalidModification);
        return;
    }
    toCallback(callbackId, QNDPluginResult::resultWithStatusMessageAsInt(PGCommandStatus::OK, *offset));
}

std::optional<long long> PGFile::truncateFile(const std::string& path, long long position, long long size)
{
    FileDescriptor fd = openRegular(path, O_RDWR);
    struct stat info { };
    if (!fd.isOpen() || ::fstat(fd.get(), &info) != 0)
        return std::nullopt;
    // Only bytes that exist are kept: a range reaching past the end keeps what is there.
    long long available = std::max(0LL, static_cast<long long>(info.st_size) - position);
    long long kept = std::min(size, available);
    // Moving forward in place: every chunk is read before anything is written over it.
    if (position > 0 && kept > 0) {
        std::vector<uint8_t> chunk(static_cast<size_t>(std::min<long long>(kept, kMoveChunk)));
        for (long long done = 0; done < kept;) {
            size_t step
                = static_cast<size_t>(std::min<long long>(kept - done, static_cast<long long>(chunk.size())));
            if (readFully(fd.get(), chunk.data(), step, static_cast<off_t>(position + done)) != step
                || !writeFully(fd.get(), chunk.data(), step, static_cast<off_t>(done)))
                return std::nullopt;
            done += static_cast<long long>(step);
        }
    }
    if (::ftruncate(fd.get(), static_cast<off_t>(kept)) != 0 || ::fsync(fd.get()) != 0)
        return std::nullopt;
    return kept;
}
