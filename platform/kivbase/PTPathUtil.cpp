#include "platform/kivbase/PTPathUtil.h"

#include "platform/base/ASCII.h"
#include "platform/base/NSFileManager.h"
#include "platform/base/NSLog.h"
#include "platform/base/NSURL.h"
#include "platform/base/NSUUID.h"
#include "platform/base/Paths.h"
#include "platform/dispatch/Clock.h"
#include "platform/kivbase/QNDCore.h"
#include "platform/kivbase/QNDCoreAppContext.h"

#include <array>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

enum class Access : uint8_t { ReadOnly, Writable };

// A directory page scripts may reach: one of the roots, or one the engine keeps for the app.
struct Area {
    std::string path;
    PTRootType type { PTRootType::None };
    Access access { Access::ReadOnly };
};

constexpr std::array kNamedRoots {
    PTRootType::PrivateWWW,
    PTRootType::PrivateDocuments,
    PTRootType::PublicDocuments,
    PTRootType::PublicDownloads,
};

// Names longer than this cannot be made on the file systems we run on.
constexpr size_t kMaxNameBytes = 255;
// Generated names keep room for the number and the extension.
constexpr size_t kMaxPrefixBytes = 100;
constexpr size_t kMaxSuffixBytes = 32;
// Numbered variants tried before a taken name is given up.
constexpr int kMaxVariants = 10000;

using ascii::equalsIgnoringCase;
using ascii::isAlpha;
using ascii::isDigit;

// The URL scheme a text begins with (lower-cased), or nothing for a path.
std::optional<std::string> schemeOf(std::string_view text)
{
    if (text.empty() || !isAlpha(text[0]))
        return std::nullopt;
    for (size_t i = 1; i < text.size(); ++i) {
        char c = text[i];
        if (c == ':') {
            return ascii::lowered(text.substr(0, i));
        }
        if (!(isAlpha(c) || isDigit(c) || c == '+' || c == '-' || c == '.'))
            return std::nullopt;
    }
    return std::nullopt;
}

// The decoded path of a "file:" URL of this machine; nothing for another host, a malformed
// escape or an escaped NUL, which no file name can hold.
std::optional<std::string> pathOfFileURL(std::string_view text)
{
    std::string_view rest = text.substr(5);
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        size_t slash = rest.find('/');
        if (slash == std::string_view::npos)
            return std::nullopt;
        std::string_view host = rest.substr(0, slash);
        if (!host.empty() && !equalsIgnoringCase(host, "localhost"))
            return std::nullopt;
        rest.remove_prefix(slash);
    }
    if (!rest.starts_with('/'))
        return std::nullopt;
    rest = rest.substr(0, rest.find_first_of("?#"));
    auto decoded = url::percentDecode(rest);
    if (!decoded || decoded->find('\0') != std::string::npos)
        return std::nullopt;
    return decoded;
}

// The non-empty components of a path.
std::vector<std::string_view> segmentsOf(std::string_view path)
{
    std::vector<std::string_view> segments;
    size_t start = 0;
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        size_t end = slash == std::string_view::npos ? path.size() : slash;
        if (end > start)
            segments.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return segments;
}

// `relative` applied below `root` + `components`; nothing when a ".." would leave the root.
std::optional<std::string> descend(
    std::string_view root, std::vector<std::string> components, std::string_view relative)
{
    for (auto segment : segmentsOf(relative)) {
        if (segment == ".")
            continue;
        if (segment == "..") {
            if (components.empty())
                return std::nullopt;
            components.pop_back();
            continue;
        }
        components.emplace_back(segment);
    }
    std::string out(root);
    for (auto& component : components) {
        out += '/';
        out += component;
    }
    return out;
}

bool isDirectory(const std::string& path)
{
    struct stat info { };
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Whether a name is unavailable: something (even a dangling link) is there, or it cannot be asked.
bool isTaken(const std::string& path)
{
    struct stat info { };
    return ::lstat(path.c_str(), &info) == 0 || errno != ENOENT;
}

std::string downloadsDirectory()
{
    return paths::join(paths::homeDirectory(), "Downloads");
}

// The context to work with: the given one, else the running application (held while in use).
class AppRef final {
public:
    explicit AppRef(const QNDCoreAppContext* context)
    {
        if (context) {
            m_app = const_cast<QNDCoreAppContext*>(context);
        } else if (auto core = QNDCore::Instance()) {
            m_app = core->activeApp();
        }
    }
    const QNDCoreAppInfo* info() const { return m_app ? m_app->appInfo().get() : nullptr; }
    const QNDCoreAppContext* get() const { return m_app.get(); }

private:
    rt::Ref<QNDCoreAppContext> m_app;
};

std::vector<Area> areasOf(const QNDCoreAppContext* context)
{
    std::vector<Area> areas;
    auto add = [&](const std::string& path, PTRootType type, Access access) {
        if (path.empty() || path[0] != '/')
            return;
        std::string standard = PTPathUtil::standardizingPath(path);
        // A root at "/" would put every file of the machine in reach.
        if (standard == "/")
            return;
        areas.push_back({ std::move(standard), type, access });
    };
    AppRef app(context);
    const QNDCoreAppInfo* info = app.info();
    if (info) {
        add(info->m_wwwPath, PTRootType::PrivateWWW, Access::ReadOnly);
        add(info->m_documentPath, PTRootType::PrivateDocuments, Access::Writable);
    }
    add(paths::documentsDirectory(), PTRootType::PublicDocuments, Access::Writable);
    add(downloadsDirectory(), PTRootType::PublicDownloads, Access::Writable);
    if (info) {
        add(info->m_tmpPath, PTRootType::None, Access::Writable);
        add(info->m_dataPath, PTRootType::None, Access::ReadOnly);
        add(info->m_logPath, PTRootType::None, Access::ReadOnly);
    }
    return areas;
}

enum class Areas : uint8_t { Any, NamedRoots };

// The deepest area holding a standardised absolute path, or nothing.
const Area* areaOf(const std::vector<Area>& areas, std::string_view path, Areas which = Areas::Any)
{
    const Area* best = nullptr;
    for (auto& area : areas) {
        if (which == Areas::NamedRoots && area.type == PTRootType::None)
            continue;
        if (PTPathUtil::isPathInside(path, area.path) && (!best || area.path.size() > best->path.size()))
            best = &area;
    }
    return best;
}

const Area* areaOfType(const std::vector<Area>& areas, PTRootType type)
{
    for (auto& area : areas) {
        if (area.type == type)
            return &area;
    }
    return nullptr;
}

// Whether scripts may write at a standardised absolute path: inside a writable area, never in the package.
bool writableIn(const std::vector<Area>& areas, std::string_view path)
{
    const Area* www = areaOfType(areas, PTRootType::PrivateWWW);
    if (www && PTPathUtil::isPathInside(path, www->path))
        return false;
    const Area* area = areaOf(areas, path);
    return area && area->access == Access::Writable;
}

// The areas where they really are, every link on their paths resolved (those that cannot be
// examined are left out).
std::vector<Area> realAreasOf(const std::vector<Area>& areas)
{
    std::vector<Area> real;
    for (auto& area : areas) {
        if (auto resolved = PTPathUtil::resolvedPath(area.path))
            real.push_back({ std::move(*resolved), area.type, area.access });
    }
    return real;
}

std::optional<std::string> confined(const std::vector<Area>& areas, std::string path)
{
    if (!areaOf(areas, path))
        return std::nullopt;
    return path;
}

// The root a page path names by its prefix, and the rest of the path; None when it names none.
std::pair<PTRootType, std::string_view> splitRootPrefix(std::string_view path)
{
    for (auto type : kNamedRoots) {
        std::string_view prefix = PTPathUtil::rootPrefix(type);
        if (path == prefix
            || (path.starts_with(prefix) && path.size() > prefix.size() && path[prefix.size()] == '/'))
            return { type, path.substr(prefix.size()) };
    }
    return { PTRootType::None, path };
}

// The directory a page's base URL stands for: the URL's folder, or the URL itself when it names a
// folder. Nothing for a URL that is no local file.
std::optional<std::string> baseDirectoryOf(const NSURL& base)
{
    if (!base.isFileURL() || (!base.host().empty() && !equalsIgnoringCase(base.host(), "localhost")))
        return std::nullopt;
    const std::string& encoded = base.encodedPath();
    auto decoded = url::percentDecode(encoded);
    if (!decoded || decoded->empty() || (*decoded)[0] != '/' || decoded->find('\0') != std::string::npos)
        return std::nullopt;
    bool folder = encoded.ends_with('/') || isDirectory(*decoded);
    std::string standard = PTPathUtil::standardizingPath(*decoded);
    if (folder || standard == "/")
        return standard;
    size_t slash = standard.rfind('/');
    return slash == 0 ? std::string("/") : standard.substr(0, slash);
}

std::string truncateUTF8(std::string text, size_t maxBytes)
{
    if (text.size() <= maxBytes)
        return text;
    size_t cut = maxBytes;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    text.resize(cut);
    return text;
}

// A word that goes into a generated name: no separators, no control characters.
std::string cleanWord(std::string_view word, size_t maxBytes)
{
    std::string out;
    out.reserve(word.size());
    for (char c : word) {
        auto u = static_cast<unsigned char>(c);
        out.push_back(c == '/' || u < 0x20 || u == 0x7F ? '_' : c);
    }
    return truncateUTF8(std::move(out), maxBytes);
}

std::mutex g_numberLock;
long long g_lastNumber { 0 };

// Milliseconds of the wall clock, bumped past the last number given out, so two names made in the
// same millisecond (or under a frozen test clock) still differ.
std::string nextNumber()
{
    using namespace std::chrono;
    long long now = duration_cast<milliseconds>(dsp::Clock::wallNow().time_since_epoch()).count();
    std::lock_guard guard(g_numberLock);
    if (now <= g_lastNumber)
        now = g_lastNumber + 1;
    g_lastNumber = now;
    return std::to_string(now);
}

std::string generatedName(std::string_view prefix, std::string_view suffix)
{
    while (suffix.starts_with('.'))
        suffix.remove_prefix(1);
    std::string extension = cleanWord(suffix, kMaxSuffixBytes);
    std::string name = cleanWord(prefix, kMaxPrefixBytes) + nextNumber();
    if (!extension.empty())
        name += "." + extension;
    return name;
}

// `name` in `directory`, or its first numbered variant that is free.
std::optional<std::string> freePath(std::string_view directory, const std::string& name)
{
    std::string first = paths::join(directory, name);
    if (!isTaken(first))
        return first;
    std::string stem(NSURL::deletingPathExtension(name));
    std::string extension = name.substr(stem.size());
    for (int n = 1; n <= kMaxVariants; ++n) {
        std::string variant = stem + "_" + std::to_string(n);
        variant = truncateUTF8(std::move(variant), kMaxNameBytes - extension.size()) + extension;
        std::string candidate = paths::join(directory, variant);
        if (!isTaken(candidate))
            return candidate;
    }
    return std::nullopt;
}

// The application's documents: PRIVATE_DOCUMENTS, or PUBLIC_DOCUMENTS when no application runs.
std::string appDocuments(const QNDCoreAppContext* context)
{
    AppRef app(context);
    if (app.info() && !app.info()->m_documentPath.empty() && app.info()->m_documentPath[0] == '/')
        return PTPathUtil::standardizingPath(app.info()->m_documentPath);
    return PTPathUtil::runtimeDocumentPath();
}

// What a requested page path names: a file, or a directory (trailing "/" or an existing folder).
struct Requested {
    std::string path;
    bool isDirectory { false };
};

std::optional<Requested> resolveRequested(std::string_view requested, const QNDCoreAppContext* context)
{
    auto path = PTPathUtil::absolutePath(requested, context);
    if (!path)
        return std::nullopt;
    bool folder = requested.ends_with('/') || isDirectory(*path);
    return Requested { std::move(*path), folder };
}

// A path in `directory` for the suggested name (made safe) or a generated one; the directory is
// made when scripts may write there.
std::optional<std::string> placeInDirectory(const std::string& directory, std::string_view suggestedFilename,
    std::string_view prefix, std::string_view suffix, PTSameName sameName, const QNDCoreAppContext* context)
{
    if (PTPathUtil::allowsWritePath(directory, context))
        paths::makeDirectories(directory);
    std::string name = PTPathUtil::safeFileName(suggestedFilename);
    if (!name.empty() && sameName == PTSameName::Allow)
        return paths::join(directory, name);
    if (name.empty())
        name = generatedName(prefix, suffix);
    return freePath(directory, name);
}

} // namespace

std::string_view PTPathUtil::rootPrefix(PTRootType type)
{
    switch (type) {
    case PTRootType::PrivateWWW:
        return "_www";
    case PTRootType::PrivateDocuments:
        return "_doc";
    case PTRootType::PublicDocuments:
        return "_documents";
    case PTRootType::PublicDownloads:
        return "_downloads";
    case PTRootType::None:
        break;
    }
    return {};
}

std::optional<std::string> PTPathUtil::rootPath(PTRootType type, const QNDCoreAppContext* context)
{
    if (type == PTRootType::None)
        return std::nullopt;
    auto areas = areasOf(context);
    const Area* area = areaOfType(areas, type);
    if (!area)
        return std::nullopt;
    return area->path;
}

bool PTPathUtil::isFile(std::string_view path, const QNDCoreAppContext* context)
{
    auto requested = resolveRequested(path, context);
    return requested && !requested->isDirectory;
}

PTRootType PTPathUtil::rootTypeOfPath(std::string_view systemPath, const QNDCoreAppContext* context)
{
    if (systemPath.empty() || systemPath[0] != '/')
        return PTRootType::None;
    auto areas = areasOf(context);
    const Area* area = areaOf(areas, standardizingPath(systemPath), Areas::NamedRoots);
    return area ? area->type : PTRootType::None;
}

std::string PTPathUtil::standardizingPath(std::string_view path)
{
    if (path.empty())
        return {};
    bool absolute = path[0] == '/';
    std::vector<std::string_view> components;
    for (auto segment : segmentsOf(path)) {
        if (segment == ".")
            continue;
        if (segment == "..") {
            if (!components.empty() && components.back() != "..")
                components.pop_back();
            else if (!absolute)
                components.push_back(segment);
            continue;
        }
        components.push_back(segment);
    }
    std::string out = absolute ? "/" : "";
    for (size_t i = 0; i < components.size(); ++i) {
        if (i)
            out += '/';
        out += components[i];
    }
    return out.empty() ? "." : out;
}

bool PTPathUtil::isPathInside(std::string_view path, std::string_view root)
{
    if (root.empty() || !path.starts_with(root))
        return false;
    if (path.size() == root.size())
        return true;
    return root.back() == '/' || path[root.size()] == '/';
}

std::optional<std::string> PTPathUtil::h5Path2SysPath(
    std::string_view path, const NSURL* base, const QNDCoreAppContext* context)
{
    if (path.empty() || path.find('\0') != std::string_view::npos)
        return std::nullopt;
    AppRef app(context);
    auto areas = areasOf(app.get());

    auto [rootType, rest] = splitRootPrefix(path);
    if (rootType != PTRootType::None) {
        const Area* root = areaOfType(areas, rootType);
        if (!root)
            return std::nullopt;
        return descend(root->path, {}, rest);
    }
    if (auto scheme = schemeOf(path)) {
        if (*scheme != "file")
            return std::nullopt;
        auto filePath = pathOfFileURL(path);
        if (!filePath)
            return std::nullopt;
        return confined(areas, standardizingPath(*filePath));
    }
    if (path[0] == '/')
        return confined(areas, standardizingPath(path));

    std::optional<std::string> baseDirectory;
    if (base) {
        baseDirectory = baseDirectoryOf(*base);
    } else if (const Area* www = areaOfType(areas, PTRootType::PrivateWWW)) {
        baseDirectory = www->path;
    }
    if (!baseDirectory)
        return std::nullopt;
    const Area* start = areaOf(areas, *baseDirectory);
    if (!start)
        return std::nullopt;
    std::vector<std::string> components;
    for (auto segment : segmentsOf(std::string_view(*baseDirectory).substr(start->path.size())))
        components.emplace_back(segment);
    return descend(start->path, std::move(components), path);
}

std::optional<std::string> PTPathUtil::absolutePath(std::string_view path, const QNDCoreAppContext* context)
{
    return h5Path2SysPath(path, nullptr, context);
}

std::optional<std::string> PTPathUtil::sysPath2H5path(std::string_view path, const QNDCoreAppContext* context)
{
    std::optional<std::string> systemPath;
    if (auto scheme = schemeOf(path)) {
        if (*scheme == "file")
            systemPath = pathOfFileURL(path);
    } else if (!path.empty() && path[0] == '/' && path.find('\0') == std::string_view::npos) {
        systemPath = std::string(path);
    }
    if (!systemPath)
        return std::nullopt;
    std::string standard = standardizingPath(*systemPath);
    auto areas = areasOf(context);
    const Area* root = areaOf(areas, standard, Areas::NamedRoots);
    if (!root)
        return std::nullopt;
    std::string_view rest = std::string_view(standard).substr(root->path.size());
    if (rest.starts_with('/'))
        rest.remove_prefix(1);
    return std::string(rootPrefix(root->type)) + "/" + std::string(rest);
}

std::optional<std::string> PTPathUtil::relativePath(std::string_view path, const QNDCoreAppContext* context)
{
    AppRef app(context);
    auto systemPath = absolutePath(path, app.get());
    if (!systemPath)
        return std::nullopt;
    if (auto pagePath = sysPath2H5path(*systemPath, app.get()))
        return pagePath;
    return NSURL::fileURLWithPath(*systemPath)->absoluteString();
}

bool PTPathUtil::allowsWritePath(std::string_view path, const QNDCoreAppContext* context)
{
    AppRef app(context);
    auto systemPath = absolutePath(path, app.get());
    if (!systemPath)
        return false;
    auto areas = areasOf(app.get());
    if (!writableIn(areas, *systemPath))
        return false;
    // The write follows links where the file system will: the place it really lands must pass too,
    // against the areas as they really are.
    auto real = resolvedPath(*systemPath);
    if (!real)
        return false;
    return writableIn(realAreasOf(areas), *real);
}

bool PTPathUtil::allowsReadPath(std::string_view path, const QNDCoreAppContext* context)
{
    AppRef app(context);
    auto systemPath = absolutePath(path, app.get());
    if (!systemPath)
        return false;
    // A link in a root (shipped in the package, or made by a page in its documents) may point
    // anywhere: what is read is the file it leads to.
    auto real = resolvedPath(*systemPath);
    return real && areaOf(realAreasOf(areasOf(app.get())), *real);
}

std::string PTPathUtil::outsidePlacesText(std::string_view named, bool throughLink)
{
    return "\"" + devlog::oneLine(named) + "\"" + (throughLink ? " leads" : " is")
        + " outside the application's places (_www, _doc, _documents, _downloads)";
}

std::optional<std::string> PTPathUtil::resolvedPath(std::string_view path)
{
    if (path.empty() || path[0] != '/' || path.find('\0') != std::string_view::npos)
        return std::nullopt;
    std::string existing = standardizingPath(path);
    std::vector<std::string> missing;
    for (;;) {
        char resolved[PATH_MAX];
        if (::realpath(existing.c_str(), resolved)) {
            std::string out = resolved;
            for (auto it = missing.rbegin(); it != missing.rend(); ++it)
                out = paths::join(out, *it);
            return out;
        }
        if (errno != ENOENT && errno != ENOTDIR)
            return std::nullopt;
        struct stat info { };
        // The name is there but leads nowhere: a dangling link.
        if (::lstat(existing.c_str(), &info) == 0 || existing == "/")
            return std::nullopt;
        size_t slash = existing.rfind('/');
        missing.push_back(existing.substr(slash + 1));
        existing = slash == 0 ? std::string("/") : existing.substr(0, slash);
    }
}

std::string PTPathUtil::runtimeDocumentPath()
{
    return paths::documentsDirectory();
}

std::string PTPathUtil::runtimeDownloadPath()
{
    std::string directory = downloadsDirectory();
    paths::makeDirectories(directory);
    return directory;
}

std::string PTPathUtil::runtimeTmpPath()
{
    AppRef app(nullptr);
    if (app.info() && !app.info()->m_tmpPath.empty()) {
        paths::makeDirectories(app.info()->m_tmpPath);
        return app.info()->m_tmpPath;
    }
    return paths::temporaryDirectory();
}

std::string PTPathUtil::runtimeDataPath()
{
    AppRef app(nullptr);
    std::string directory = app.info() && !app.info()->m_dataPath.empty()
        ? app.info()->m_dataPath
        : paths::join(paths::libraryDirectory(), "Application Support");
    paths::makeDirectories(directory);
    return directory;
}

std::optional<std::string> PTPathUtil::absolutePathSuggestedPath(std::string_view requested,
    std::string_view suggestedDirectory, std::string_view suggestedFilename, std::string_view prefix,
    std::string_view suffix)
{
    std::string directory;
    if (!requested.empty()) {
        auto target = resolveRequested(requested, nullptr);
        if (!target)
            return std::nullopt;
        if (!target->isDirectory)
            return target->path;
        directory = std::move(target->path);
    } else if (!suggestedDirectory.empty()) {
        if (suggestedDirectory[0] != '/')
            return std::nullopt;
        directory = standardizingPath(suggestedDirectory);
    } else {
        directory = appDocuments(nullptr);
    }
    return placeInDirectory(directory, suggestedFilename, prefix, suffix, PTSameName::MakeUnique, nullptr);
}

std::optional<std::string> PTPathUtil::absolutePathSuggestedFilename(std::string_view requested,
    std::string_view suggestedFilename, std::string_view prefix, std::string_view suffix, PTSameName sameName,
    const QNDCoreAppContext* context)
{
    AppRef app(context);
    std::string directory;
    if (!requested.empty()) {
        auto target = resolveRequested(requested, app.get());
        if (!target)
            return std::nullopt;
        if (!target->isDirectory)
            return target->path;
        directory = std::move(target->path);
    } else {
        directory = appDocuments(app.get());
    }
    return placeInDirectory(directory, suggestedFilename, prefix, suffix, sameName, app.get());
}

std::optional<std::string> PTPathUtil::absolutePathPrefix(std::string_view requested, std::string_view prefix,
    std::string_view suffix, PTSameName sameName, const QNDCoreAppContext* context)
{
    return absolutePathSuggestedFilename(requested, {}, prefix, suffix, sameName, context);
}

std::optional<std::string> PTPathUtil::uniqueNameInAppDocHasPrefix(
    std::string_view prefix, std::string_view suffix)
{
    std::string directory = appDocuments(nullptr);
    paths::makeDirectories(directory);
    return freePath(directory, generatedName(prefix, suffix));
}

std::optional<std::string> PTPathUtil::uniqueFileNameWithPrefix(
    std::string_view prefix, std::string_view ext, std::string_view directory, PTCreateFile create)
{
    if (directory.empty() || directory[0] != '/' || directory.find('\0') != std::string_view::npos)
        return std::nullopt;
    std::string folder = standardizingPath(directory);
    if (create == PTCreateFile::No)
        return freePath(folder, generatedName(prefix, ext));
    if (!paths::makeDirectories(folder))
        return std::nullopt;
    for (int attempt = 0; attempt < kMaxVariants; ++attempt) {
        std::string candidate = paths::join(folder, generatedName(prefix, ext));
        int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            return candidate;
        }
        if (errno != EEXIST)
            return std::nullopt;
    }
    return std::nullopt;
}

bool PTPathUtil::ensureDirExist(std::string_view directory)
{
    if (directory.empty() || directory.find('\0') != std::string_view::npos)
        return false;
    return paths::makeDirectories(directory);
}

std::string PTPathUtil::safeFileName(std::string_view name)
{
    size_t slash = name.rfind('/');
    if (slash != std::string_view::npos)
        name.remove_prefix(slash + 1);
    std::string out;
    out.reserve(name.size());
    for (char c : name) {
        auto u = static_cast<unsigned char>(c);
        out.push_back(u < 0x20 || u == 0x7F ? '_' : c);
    }
    if (out == "." || out == "..")
        return {};
    if (out.size() <= kMaxNameBytes)
        return out;
    size_t dot = out.rfind('.');
    std::string extension;
    if (dot != std::string::npos && dot > 0 && out.size() - dot <= kMaxSuffixBytes)
        extension = out.substr(dot);
    return truncateUTF8(out.substr(0, out.size() - extension.size()), kMaxNameBytes - extension.size())
        + extension;
}

rt::Ref<NSURL> PTPathUtil::getUpOneLevelUrl(std::string_view url)
{
    auto page = NSURL::URLWithString(url);
    return page ? NSURL::URLWithString(".", page.get()) : nullptr;
}

std::string PTPathUtil::getRetainPath(std::string_view path, long scale)
{
    if (scale <= 1)
        return std::string(path);
    size_t slash = path.rfind('/');
    size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
    size_t dot = path.rfind('.');
    if (dot == std::string_view::npos || dot < nameStart)
        dot = path.size();
    auto stem = path.substr(nameStart, dot - nameStart);
    // "a@2x" already names its scale; doubling it would look for "a@2x@2x".
    if (stem.size() >= 3 && stem[stem.size() - 1] == 'x' && stem[stem.size() - 3] == '@')
        return std::string(path);
    return std::string(path.substr(0, dot)) + "@" + std::to_string(scale) + "x"
        + std::string(path.substr(dot));
}

std::string PTPathUtil::uniquePathInPath(std::string_view directory)
{
    std::string base(directory);
    if (!base.empty() && base.back() != '/')
        base += '/';
    for (;;) {
        auto candidate = base + NSUUID::UUID()->UUIDString()->utf8();
        if (!NSFileManager::defaultManager()->fileExistsAtPath(candidate))
            return candidate;
    }
}
