#include "platform/kivbase/JZZipArchive.h"

#include "platform/base/Paths.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <optional>
#include <random>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <utility>
#include <vector>
#include <zip.h>

namespace {

// Bytes copied per read while unpacking.
constexpr size_t kCopyChunk = 256 * 1024;
// An unpack may by default fill this share (one in N) of the space free on the destination's file
// system: room enough for any archive a page means to unpack, while one that expands a thousandfold
// cannot fill the disk the application and its storage live on.
constexpr uint64_t kUnpackShareOfFreeSpace = 2;
// zlib's own default, which zip and most tools use.
constexpr zip_uint32_t kDeflateLevel = 6;

std::string systemError(std::string_view what, std::string_view path, int error)
{
    return std::string(what) + " " + std::string(path) + ": " + std::strerror(error);
}

// An open file descriptor, closed when it goes.
class Descriptor final {
public:
    Descriptor() = default;
    explicit Descriptor(int fd)
        : m_fd { fd }
    {
    }
    ~Descriptor() { reset(); }
    Descriptor(Descriptor&& other) noexcept
        : m_fd { std::exchange(other.m_fd, -1) }
    {
    }
    Descriptor& operator=(Descriptor&& other) noexcept
    {
        if (this != &other) {
            reset();
            m_fd = std::exchange(other.m_fd, -1);
        }
        return *this;
    }
    int get() const { return m_fd; }
    explicit operator bool() const { return m_fd >= 0; }
    void reset()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd { -1 };
};

// ---- Packing ----

// One archive being written; discarded unless closed successfully.
class ArchiveWriter final {
public:
    static ErrorOr<ArchiveWriter> create(std::string_view path)
    {
        std::string file(path);
        if (file.empty() || file.find('\0') != std::string::npos)
            return Error { "no archive path" };
        struct stat info { };
        if (::lstat(file.c_str(), &info) == 0)
            return Error { "the archive " + file + " exists" };
        int code = 0;
        zip_t* archive = zip_open(file.c_str(), ZIP_CREATE | ZIP_EXCL, &code);
        if (!archive) {
            zip_error_t error;
            zip_error_init_with_code(&error, code);
            std::string message = "cannot make the archive " + file + ": " + zip_error_strerror(&error);
            zip_error_fini(&error);
            return Error { message };
        }
        return ArchiveWriter(archive);
    }
    ArchiveWriter(ArchiveWriter&& other) noexcept
        : m_archive { std::exchange(other.m_archive, nullptr) }
    {
    }
    ArchiveWriter& operator=(ArchiveWriter&&) = delete;
    ~ArchiveWriter()
    {
        if (m_archive)
            zip_discard(m_archive);
    }

    ErrorOr<void> addDirectory(const std::string& name)
    {
        zip_int64_t index = zip_dir_add(m_archive, name.c_str(), encodingOf(name));
        if (index < 0)
            return failure("cannot add the folder " + name);
        zip_file_set_external_attributes(
            m_archive, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX, (S_IFDIR | 0755u) << 16);
        return {};
    }

    ErrorOr<void> addFile(const std::string& name, const std::string& path, mode_t mode)
    {
        // The source opens the file only while the archive is written, one file at a time.
        zip_source_t* source = zip_source_file(m_archive, path.c_str(), 0, -1);
        if (!source)
            return failure("cannot read " + path);
        zip_int64_t index = zip_file_add(m_archive, name.c_str(), source, encodingOf(name));
        if (index < 0) {
            zip_source_free(source);
            return failure("cannot add " + name);
        }
        zip_file_set_external_attributes(
            m_archive, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX, (S_IFREG | (mode & 0777u)) << 16);
        // libzip's default is level 9, several times slower than the common tools' 6 for a few
        // percent less.
        zip_set_file_compression(m_archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, kDeflateLevel);
        return {};
    }

    // Writes the archive (under a temporary name, renamed when complete).
    ErrorOr<void> close()
    {
        if (zip_close(m_archive) != 0)
            return failure("cannot write the archive");
        m_archive = nullptr;
        return {};
    }

private:
    explicit ArchiveWriter(zip_t* archive)
        : m_archive { archive }
    {
    }
    static zip_flags_t encodingOf(const std::string& name)
    {
        return isUTF8(name) ? ZIP_FL_ENC_UTF_8 : ZIP_FL_ENC_RAW;
    }
    static bool isUTF8(std::string_view text)
    {
        for (size_t i = 0; i < text.size();) {
            auto byte = static_cast<unsigned char>(text[i]);
            size_t length = byte < 0x80 ? 1
                : (byte >> 5) == 6      ? 2
                : (byte >> 4) == 14     ? 3
                : (byte >> 3) == 30     ? 4
                                        : 0;
            if (!length || i + length > text.size())
                return false;
            for (size_t k = 1; k < length; ++k) {
                if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
                    return false;
            }
            i += length;
        }
        return true;
    }
    Error failure(std::string what) const
    {
        return Error { what + ": " + zip_error_strerror(zip_get_error(m_archive)) };
    }

    zip_t* m_archive { nullptr };
};

// Adds the folder `path` under `name` ("" for the folder's contents) and everything below it,
// sorted by name; links and special files are left out.
ErrorOr<void> addTree(
    ArchiveWriter& writer, const std::string& path, const std::string& name, const std::string& archivePath)
{
    std::vector<std::pair<std::string, std::string>> pending { { path, name } };
    while (!pending.empty()) {
        auto [folder, prefix] = std::move(pending.back());
        pending.pop_back();
        if (!prefix.empty())
            TRY(writer.addDirectory(prefix + "/"));
        DIR* stream = ::opendir(folder.c_str());
        if (!stream)
            return Error { systemError("cannot list", folder, errno) };
        std::vector<std::string> names;
        while (dirent* entry = ::readdir(stream)) {
            std::string_view child = entry->d_name;
            if (child != "." && child != "..")
                names.emplace_back(child);
        }
        ::closedir(stream);
        std::sort(names.begin(), names.end());
        std::vector<std::pair<std::string, std::string>> folders;
        for (auto& child : names) {
            std::string childPath = paths::join(folder, child);
            std::string childName = prefix.empty() ? child : prefix + "/" + child;
            struct stat info { };
            if (::lstat(childPath.c_str(), &info) != 0 || childPath == archivePath)
                continue;
            if (S_ISDIR(info.st_mode))
                folders.emplace_back(childPath, childName);
            else if (S_ISREG(info.st_mode))
                TRY(writer.addFile(childName, childPath, info.st_mode));
        }
        // Depth first in name order: the stack takes the last folder first.
        pending.insert(pending.end(), folders.rbegin(), folders.rend());
    }
    return {};
}

// ---- Unpacking ----

// Owns the archive opened for reading.
class ArchiveReader final {
public:
    explicit ArchiveReader(zip_t* archive)
        : m_archive { archive }
    {
    }
    ~ArchiveReader()
    {
        if (m_archive)
            zip_discard(m_archive);
    }
    ArchiveReader(const ArchiveReader&) = delete;
    ArchiveReader& operator=(const ArchiveReader&) = delete;
    zip_t* get() const { return m_archive; }

private:
    zip_t* m_archive { nullptr };
};

struct Entry final {
    zip_uint64_t index { 0 };
    std::vector<std::string> components;
    bool isDirectory { false };
    zip_uint64_t size { 0 };
    time_t mtime { 0 };
};

std::string joined(const std::vector<std::string>& components, size_t count)
{
    std::string out;
    for (size_t i = 0; i < count; ++i) {
        if (i)
            out += '/';
        out += components[i];
    }
    return out;
}

// What is at a place in the destination, looked at without following any link.
enum class Found : uint8_t { Nothing, Directory, File, Link, Other };

Found foundAt(int directoryFd, const std::string& name)
{
    struct stat info { };
    if (::fstatat(directoryFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return Found::Nothing;
    if (S_ISDIR(info.st_mode))
        return Found::Directory;
    if (S_ISREG(info.st_mode))
        return Found::File;
    if (S_ISLNK(info.st_mode))
        return Found::Link;
    return Found::Other;
}

// The folder `components[0..count)` below the destination, opened without following links.
ErrorOr<Descriptor> openFolder(int destinationFd, const std::vector<std::string>& components, size_t count)
{
    Descriptor current(::fcntl(destinationFd, F_DUPFD_CLOEXEC, 0));
    for (size_t i = 0; i < count; ++i) {
        Descriptor next(
            ::openat(current.get(), components[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next)
            return Error { systemError("cannot open the folder", joined(components, i + 1), errno) };
        current = std::move(next);
    }
    return current;
}

// Everything an unpack changed so far, undone unless it is committed.
class UnpackTransaction final {
public:
    UnpackTransaction(int destinationFd, uint64_t limit)
        : m_destinationFd { destinationFd }
        , m_limit { limit }
    {
    }
    ~UnpackTransaction()
    {
        if (!m_committed)
            rollBack();
    }
    UnpackTransaction(const UnpackTransaction&) = delete;
    UnpackTransaction& operator=(const UnpackTransaction&) = delete;

    // Makes the folder, replacing a link that stands there.
    ErrorOr<void> makeFolder(const std::vector<std::string>& components, size_t count)
    {
        Descriptor parent = TRY(openFolder(m_destinationFd, components, count - 1));
        const std::string& name = components[count - 1];
        Found found = foundAt(parent.get(), name);
        if (found == Found::Directory)
            return {};
        if (found == Found::Link) {
            std::string target(4096, '\0');
            ssize_t length = ::readlinkat(parent.get(), name.c_str(), target.data(), target.size());
            if (length < 0 || ::unlinkat(parent.get(), name.c_str(), 0) != 0)
                return Error { systemError("cannot replace the link", joined(components, count), errno) };
            target.resize(static_cast<size_t>(length));
            m_replacedLinks.push_back({ components, count, std::move(target) });
        } else if (found != Found::Nothing) {
            return Error { "something other than a folder is at " + joined(components, count) };
        }
        if (::mkdirat(parent.get(), name.c_str(), 0755) != 0)
            return Error { systemError("cannot make the folder", joined(components, count), errno) };
        m_madeFolders.push_back({ components, count });
        return {};
    }

    // Writes entry `entry` to a temporary file beside its place, checking its size and CRC.
    ErrorOr<void> writeFile(zip_t* archive, const Entry& entry, std::vector<char>& buffer)
    {
        size_t depth = entry.components.size();
        Descriptor parent = TRY(openFolder(m_destinationFd, entry.components, depth - 1));
        std::string temporary;
        Descriptor out;
        static thread_local std::mt19937_64 random { std::random_device {}() };
        for (int attempt = 0; attempt < 100 && !out; ++attempt) {
            temporary = ".unzip-" + std::to_string(random()) + ".part";
            out = Descriptor(
                ::openat(parent.get(), temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
            if (!out && errno != EEXIST)
                break;
        }
        std::string place = joined(entry.components, depth);
        if (!out)
            return Error { systemError("cannot write beside", place, errno) };
        m_temporaries.push_back({ entry.components, temporary });

        zip_file_t* file = zip_fopen_index(archive, entry.index, 0);
        if (!file)
            return Error { "cannot read " + place + ": " + zip_error_strerror(zip_get_error(archive)) };
        zip_uint64_t total = 0;
        std::optional<Error> failure;
        for (;;) {
            zip_int64_t got = zip_fread(file, buffer.data(), buffer.size());
            if (got < 0) {
                failure
                    = Error { "cannot read " + place + ": " + zip_error_strerror(zip_file_get_error(file)) };
                break;
            }
            if (got == 0)
                break;
            total += static_cast<zip_uint64_t>(got);
            if (total > entry.size) {
                failure = Error { "the data of " + place + " is longer than the archive says" };
                break;
            }
            // Counted as it inflates too, whatever the headers declared.
            m_written += static_cast<uint64_t>(got);
            if (m_written > m_limit) {
                failure = Error { "the archive expands past " + std::to_string(m_limit) + " bytes" };
                break;
            }
            for (zip_int64_t written = 0; written < got;) {
                ssize_t step
                    = ::write(out.get(), buffer.data() + written, static_cast<size_t>(got - written));
                if (step < 0) {
                    if (errno == EINTR)
                        continue;
                    failure = Error { systemError("cannot write", place, errno) };
                    break;
                }
                written += step;
            }
            if (failure)
                break;
        }
        zip_fclose(file);
        if (failure)
            return *failure;
        if (total != entry.size)
            return Error { "the data of " + place + " is shorter than the archive says" };
        if (entry.mtime > 0) {
            struct timespec times[2] = { { entry.mtime, 0 }, { entry.mtime, 0 } };
            ::futimens(out.get(), times);
        }
        if (::close(std::exchange(out, Descriptor()).get()) != 0)
            return Error { systemError("cannot write", place, errno) };
        return {};
    }

    // Renames every temporary file into its place (replacing a file or link there).
    ErrorOr<void> commit()
    {
        for (size_t i = 0; i < m_temporaries.size(); ++i) {
            auto& temporary = m_temporaries[i];
            size_t depth = temporary.components.size();
            auto parent = openFolder(m_destinationFd, temporary.components, depth - 1);
            if (!parent.ok()
                || ::renameat(parent.value().get(), temporary.name.c_str(), parent.value().get(),
                       temporary.components.back().c_str())
                    != 0) {
                // What is renamed stays; the rest goes.
                m_temporaries.erase(m_temporaries.begin(), m_temporaries.begin() + static_cast<ptrdiff_t>(i));
                m_madeFolders.clear();
                m_replacedLinks.clear();
                return Error { "cannot put " + joined(temporary.components, depth) + " in place" };
            }
        }
        m_temporaries.clear();
        m_committed = true;
        return {};
    }

private:
    struct Temporary {
        std::vector<std::string> components;
        std::string name;
    };
    struct Folder {
        std::vector<std::string> components;
        size_t count { 0 };
    };
    struct Link {
        std::vector<std::string> components;
        size_t count { 0 };
        std::string target;
    };

    void rollBack()
    {
        for (auto& temporary : m_temporaries) {
            auto parent = openFolder(m_destinationFd, temporary.components, temporary.components.size() - 1);
            if (parent.ok())
                ::unlinkat(parent.value().get(), temporary.name.c_str(), 0);
        }
        for (auto it = m_madeFolders.rbegin(); it != m_madeFolders.rend(); ++it) {
            auto parent = openFolder(m_destinationFd, it->components, it->count - 1);
            if (parent.ok())
                ::unlinkat(parent.value().get(), it->components[it->count - 1].c_str(), AT_REMOVEDIR);
        }
        // Links that were replaced are put back as they were.
        for (auto it = m_replacedLinks.rbegin(); it != m_replacedLinks.rend(); ++it) {
            auto parent = openFolder(m_destinationFd, it->components, it->count - 1);
            if (parent.ok())
                ::symlinkat(it->target.c_str(), parent.value().get(), it->components[it->count - 1].c_str());
        }
    }

    int m_destinationFd { -1 };
    uint64_t m_limit { 0 };
    uint64_t m_written { 0 };
    bool m_committed { false };
    std::vector<Temporary> m_temporaries;
    std::vector<Folder> m_madeFolders;
    std::vector<Link> m_replacedLinks;
};

uint64_t littleEndian(const uint8_t* bytes, size_t count)
{
    uint64_t value = 0;
    for (size_t i = count; i-- > 0;)
        value = (value << 8) | bytes[i];
    return value;
}

bool readAt(int fd, uint64_t offset, uint8_t* out, size_t count)
{
    for (size_t done = 0; done < count;) {
        ssize_t got = ::pread(fd, out + done, count - done, static_cast<off_t>(offset + done));
        if (got <= 0)
            return false;
        done += static_cast<size_t>(got);
    }
    return true;
}

// Whether a name in the archive's central directory holds a NUL. libzip shows such a byte as a
// space, so the names it hands over cannot tell; the directory itself is read here. An archive
// whose directory cannot be found this way is left to libzip's own checks.
bool centralNamesHoldNul(const std::string& path)
{
    Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat info { };
    if (!fd || ::fstat(fd.get(), &info) != 0 || info.st_size < 22)
        return false;
    auto size = static_cast<uint64_t>(info.st_size);
    // The end record is in the last 22 bytes plus a comment of at most 65535.
    uint64_t tailStart = size > 65557 ? size - 65557 : 0;
    std::vector<uint8_t> tail(size - tailStart);
    if (!readAt(fd.get(), tailStart, tail.data(), tail.size()))
        return false;
    size_t end = tail.size() - 22 + 1;
    while (end-- > 0 && std::memcmp(&tail[end], "PK\x05\x06", 4) != 0) { }
    if (end == static_cast<size_t>(-1))
        return false;
    uint64_t entries = littleEndian(&tail[end + 10], 2);
    uint64_t offset = littleEndian(&tail[end + 16], 4);
    if (entries == 0xFFFF || offset == 0xFFFFFFFF) {
        // Zip64: the locator before the end record gives the Zip64 end record.
        uint8_t locator[20];
        uint8_t record[56];
        uint64_t endAt = tailStart + end;
        if (endAt < 20 || !readAt(fd.get(), endAt - 20, locator, 20)
            || std::memcmp(locator, "PK\x06\x07", 4) != 0
            || !readAt(fd.get(), littleEndian(locator + 8, 8), record, 56)
            || std::memcmp(record, "PK\x06\x06", 4) != 0)
            return false;
        entries = littleEndian(record + 32, 8);
        offset = littleEndian(record + 48, 8);
    }
    uint8_t header[46];
    std::vector<uint8_t> name;
    for (uint64_t i = 0; i < entries && offset < size; ++i) {
        if (!readAt(fd.get(), offset, header, sizeof header) || std::memcmp(header, "PK\x01\x02", 4) != 0)
            return false;
        size_t nameLength = littleEndian(header + 28, 2);
        name.resize(nameLength);
        if (!readAt(fd.get(), offset + sizeof header, name.data(), nameLength))
            return false;
        if (std::find(name.begin(), name.end(), 0) != name.end())
            return true;
        offset += sizeof header + nameLength + littleEndian(header + 30, 2) + littleEndian(header + 32, 2);
    }
    return false;
}

// Reads every entry and checks it (see Unpacking); nothing is written.
ErrorOr<std::vector<Entry>> plannedEntries(zip_t* archive)
{
    zip_int64_t count = zip_get_num_entries(archive, 0);
    if (count < 0)
        return Error { "cannot read the archive's directory" };
    std::vector<Entry> entries;
    // Each path: true for a folder, false for a file.
    std::map<std::string, bool> kinds;
    for (zip_int64_t i = 0; i < count; ++i) {
        auto index = static_cast<zip_uint64_t>(i);
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(archive, index, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_NAME))
            return Error { "cannot read entry " + std::to_string(i) };
        std::string_view name = stat.name;
        if (auto refused = JZZipArchive::refusedEntryName(name))
            return Error { "entry \"" + std::string(name) + "\" refused: " + *refused };
        zip_uint8_t opsys = 0;
        zip_uint32_t attributes = 0;
        if (zip_file_get_external_attributes(archive, index, 0, &opsys, &attributes) != 0)
            return Error { "cannot read entry " + std::string(name) };
        Entry entry;
        entry.index = index;
        entry.isDirectory = name.ends_with('/');
        if (opsys == ZIP_OPSYS_UNIX) {
            mode_t type = (attributes >> 16) & S_IFMT;
            if (type == S_IFLNK)
                return Error { "entry \"" + std::string(name) + "\" refused: a symbolic link" };
            if (type == S_IFDIR)
                entry.isDirectory = true;
            else if (type != 0 && type != S_IFREG)
                return Error { "entry \"" + std::string(name) + "\" refused: a special file" };
        }
        if ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method != ZIP_EM_NONE)
            return Error { "entry \"" + std::string(name) + "\" refused: encrypted" };
        if (!entry.isDirectory
            && (!(stat.valid & ZIP_STAT_COMP_METHOD)
                || !zip_compression_method_supported(static_cast<zip_int32_t>(stat.comp_method), 0)))
            return Error { "entry \"" + std::string(name) + "\" refused: unknown compression" };
        if (!(stat.valid & ZIP_STAT_SIZE))
            return Error { "entry \"" + std::string(name) + "\" has no size" };
        entry.size = entry.isDirectory ? 0 : stat.size;
        entry.mtime = (stat.valid & ZIP_STAT_MTIME) ? stat.mtime : 0;
        size_t start = 0;
        while (start <= name.size()) {
            size_t slash = name.find('/', start);
            size_t end = slash == std::string_view::npos ? name.size() : slash;
            std::string_view component = name.substr(start, end - start);
            if (!component.empty() && component != ".")
                entry.components.emplace_back(component);
            start = end + 1;
        }
        if (entry.components.empty()) {
            if (entry.isDirectory)
                continue; // the destination itself
            return Error { "entry \"" + std::string(name) + "\" refused: no name" };
        }
        // Every folder on the way must be a folder for all entries; the place itself one kind.
        for (size_t depth = 1; depth <= entry.components.size(); ++depth) {
            bool folder = depth < entry.components.size() || entry.isDirectory;
            auto [found, added] = kinds.emplace(joined(entry.components, depth), folder);
            if (!added && found->second != folder)
                return Error { "entry \"" + std::string(name) + "\" refused: a file and a folder share "
                    + found->first };
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

// Checks the destination for every place (without following links): a file may replace a file or
// a link, a folder may stand where a folder or a link is.
ErrorOr<void> checkPlaces(int destinationFd, const std::vector<Entry>& entries)
{
    for (auto& entry : entries) {
        Descriptor current(::fcntl(destinationFd, F_DUPFD_CLOEXEC, 0));
        for (size_t depth = 1; depth <= entry.components.size(); ++depth) {
            bool folder = depth < entry.components.size() || entry.isDirectory;
            const std::string& name = entry.components[depth - 1];
            Found found = foundAt(current.get(), name);
            if (found == Found::Nothing || found == Found::Link)
                break; // nothing below it exists yet
            if (folder != (found == Found::Directory)) {
                return Error { joined(entry.components, depth) + " is "
                    + (found == Found::Directory ? "a folder" : "no folder") + " in the destination" };
            }
            if (!folder)
                break;
            Descriptor next(
                ::openat(current.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!next)
                return Error { systemError(
                    "cannot open the folder", joined(entry.components, depth), errno) };
            current = std::move(next);
        }
    }
    return {};
}

} // namespace

std::optional<std::string> JZZipArchive::refusedEntryName(std::string_view name)
{
    if (name.empty())
        return "an empty name";
    if (name.find('\0') != std::string_view::npos)
        return "a NUL in the name";
    if (name.front() == '/')
        return "an absolute name";
    if (name.find('\\') != std::string_view::npos)
        return "a backslash in the name";
    if (name.size() >= 2 && name[1] == ':' && ((name[0] | 0x20) >= 'a' && (name[0] | 0x20) <= 'z'))
        return "a drive letter";
    size_t start = 0;
    while (start <= name.size()) {
        size_t slash = name.find('/', start);
        size_t end = slash == std::string_view::npos ? name.size() : slash;
        if (name.substr(start, end - start) == "..")
            return "a \"..\" component";
        start = end + 1;
    }
    return std::nullopt;
}

ErrorOr<void> JZZipArchive::createZipFileAtPathWithContentsOfDirectory(
    std::string_view archivePath, std::string_view directory)
{
    std::string folder(directory);
    struct stat info { };
    if (folder.empty() || ::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return Error { "no folder " + folder };
    ArchiveWriter writer = TRY(ArchiveWriter::create(archivePath));
    TRY(addTree(writer, folder, "", std::string(archivePath)));
    return writer.close();
}

ErrorOr<void> JZZipArchive::createZipFileAtPathWithFilesAtPaths(
    std::string_view archivePath, std::span<const std::string> paths)
{
    ArchiveWriter writer = TRY(ArchiveWriter::create(archivePath));
    std::vector<std::string> names;
    for (auto& path : paths) {
        std::string trimmed = path;
        while (trimmed.size() > 1 && trimmed.back() == '/')
            trimmed.pop_back();
        size_t slash = trimmed.rfind('/');
        std::string name = slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
        struct stat info { };
        if (name.empty() || name == "." || name == ".." || ::stat(trimmed.c_str(), &info) != 0)
            return Error { "no file " + path };
        if (std::find(names.begin(), names.end(), name) != names.end())
            return Error { "two files named " + name };
        names.push_back(name);
        if (S_ISDIR(info.st_mode))
            TRY(addTree(writer, trimmed, name, std::string(archivePath)));
        else if (S_ISREG(info.st_mode))
            TRY(writer.addFile(name, trimmed, info.st_mode));
        else
            return Error { "not a file: " + path };
    }
    return writer.close();
}

uint64_t JZZipArchive::defaultUnpackLimit(std::string_view destination)
{
    std::string place(destination);
    if (place.empty() || place.find('\0') != std::string::npos)
        return 0;
    // The destination may not exist yet: its file system is that of its deepest existing parent.
    for (;;) {
        struct statvfs info { };
        if (::statvfs(place.c_str(), &info) == 0) {
            uint64_t available = static_cast<uint64_t>(info.f_bavail);
            uint64_t unit = static_cast<uint64_t>(info.f_frsize ? info.f_frsize : info.f_bsize);
            uint64_t bytes = 0;
            if (__builtin_mul_overflow(available, unit, &bytes))
                bytes = UINT64_MAX;
            return bytes / kUnpackShareOfFreeSpace;
        }
        if ((errno != ENOENT && errno != ENOTDIR) || place == "/" || place == ".")
            return 0;
        size_t slash = place.find_last_of('/');
        if (slash == std::string::npos)
            place = ".";
        else
            place = slash == 0 ? std::string("/") : place.substr(0, slash);
    }
}

ErrorOr<void> JZZipArchive::unzipFileAtPath(std::string_view archivePath, std::string_view destination)
{
    return unzipFileAtPath(archivePath, destination, defaultUnpackLimit(destination));
}

ErrorOr<void> JZZipArchive::unzipFileAtPath(
    std::string_view archivePath, std::string_view destination, uint64_t limit)
{
    std::string file(archivePath);
    std::string target(destination);
    if (file.empty() || file.find('\0') != std::string::npos)
        return Error { "no archive path" };
    if (target.empty() || target.find('\0') != std::string::npos)
        return Error { "no destination" };
    int code = 0;
    zip_t* opened = zip_open(file.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!opened) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        std::string message = "cannot open the archive " + file + ": " + zip_error_strerror(&error);
        zip_error_fini(&error);
        return Error { message };
    }
    ArchiveReader archive(opened);
    if (centralNamesHoldNul(file))
        return Error { "an entry refused: a NUL in the name" };
    std::vector<Entry> entries = TRY(plannedEntries(archive.get()));
    uint64_t declared = 0;
    for (auto& entry : entries) {
        if (__builtin_add_overflow(declared, entry.size, &declared) || declared > limit)
            return Error { "the archive expands past " + std::to_string(limit) + " bytes" };
    }

    // The folders made for the destination, deepest first, go again when the unpack fails.
    std::vector<std::string> madeFolders;
    for (std::string missing = target; !missing.empty() && missing != "/";) {
        struct stat info { };
        if (::stat(missing.c_str(), &info) == 0)
            break;
        madeFolders.push_back(missing);
        size_t slash = missing.find_last_of('/');
        missing = slash == std::string::npos ? std::string() : missing.substr(0, slash);
    }
    if (!madeFolders.empty() && !paths::makeDirectories(target))
        return Error { systemError("cannot make", target, errno) };
    Descriptor destinationFd(::open(target.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    auto undoDestination = [&] {
        for (auto& folder : madeFolders)
            ::rmdir(folder.c_str());
    };
    if (!destinationFd) {
        int error = errno;
        undoDestination();
        return Error { systemError("cannot open", target, error) };
    }
    if (auto checked = checkPlaces(destinationFd.get(), entries); !checked.ok()) {
        undoDestination();
        return checked;
    }

    std::optional<Error> failure;
    {
        UnpackTransaction transaction(destinationFd.get(), limit);
        std::vector<char> buffer(kCopyChunk);
        for (auto& entry : entries) {
            size_t folders = entry.isDirectory ? entry.components.size() : entry.components.size() - 1;
            for (size_t depth = 1; depth <= folders && !failure; ++depth) {
                if (auto made = transaction.makeFolder(entry.components, depth); !made.ok())
                    failure = made.error();
            }
            if (!failure && !entry.isDirectory) {
                if (auto written = transaction.writeFile(archive.get(), entry, buffer); !written.ok())
                    failure = written.error();
            }
            if (failure)
                break;
        }
        if (!failure) {
            if (auto committed = transaction.commit(); !committed.ok())
                return committed;
        }
    }
    if (failure) {
        undoDestination();
        return *failure;
    }
    return {};
}
