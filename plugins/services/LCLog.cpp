#include "plugins/services/LCLog.h"

#include "platform/base/NSNotificationCenter.h"
#include "platform/base/NSUserDefaults.h"
#include "platform/base/Paths.h"
#include "platform/kivbase/QNDCore.h"
#include "platform/runtime/Message.h"

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::string_view kMarker = "\xFF\xFF\xFF\xFF";

std::mutex g_sharedLock;
rt::Ref<LCLog>& sharedSlot()
{
    // Never destroyed: lines may still be queued while the process ends.
    static auto* slot = new rt::Ref<LCLog>;
    return *slot;
}

void storeCurrentName(std::string_view name)
{
    NSUserDefaults::standardUserDefaults()->setObject(nsstr(name), LCLog::kCurrentFileNameKey);
}

} // namespace

LCLog::~LCLog()
{
    if (auto center = m_center.lock())
        center->removeObserver(this);
    closeCurrent();
    m_currentLogFilePath.clear();
}

rt::Ref<LCLog> LCLog::logWithRootPath(std::string_view path, NSNotificationCenter* center)
{
    auto log = rt::make<LCLog>();
    log->m_logRootPath = path;
    if (center) {
        log->m_center = rt::Ref<NSNotificationCenter>(center);
        center->addObserver(log.get(), rt::sel("appWillResignActiveNotification"),
            nsstr(kWillResignActiveNotification), nullptr);
    }
    return log;
}

rt::Ref<LCLog> LCLog::sharedInstanceWithPath(std::string_view path)
{
    std::lock_guard guard(g_sharedLock);
    auto& shared = sharedSlot();
    if (!shared)
        shared = logWithRootPath(path, NSNotificationCenter::defaultCenter());
    return shared;
}

void LCLog::resetSharedInstance()
{
    rt::Ref<LCLog> old;
    {
        std::lock_guard guard(g_sharedLock);
        old = std::exchange(sharedSlot(), nullptr);
    }
    // Queued lines hold the old instance until they are written; it closes its file after them.
    if (old)
        NSNotificationCenter::defaultCenter()->removeObserver(old.get());
}

void LCLog::logToLCDebugConsole(const NSString* line)
{
    if (line)
        logToLCDebugConsole(line->utf8());
}

void LCLog::logToLCDebugConsole(std::string line)
{
    rt::Ref<LCLog> self(this);
    QNDCore::runInBackgroud([self, line = std::move(line)] { self->writeLine(line); });
}

void LCLog::appWillResignActiveNotification()
{
    // On the writers' queue: a close must not land between a line's bytes, nor before lines that
    // were given earlier.
    rt::Ref<LCLog> self(this);
    QNDCore::runInBackgroud([self] { self->closeChain(); });
}

std::string LCLog::genLogFile(std::string_view name)
{
    storeCurrentName(name);
    paths::makeDirectories(m_logRootPath);
    std::string path = paths::join(m_logRootPath, name);
    ::unlink(path.c_str());
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0)
        ::close(fd);
    return path;
}

void LCLog::openCurrent()
{
    closeCurrent();
    m_currentLogFileHanle = ::open(m_currentLogFilePath.c_str(), O_WRONLY | O_CLOEXEC);
}

void LCLog::closeCurrent()
{
    if (m_currentLogFileHanle >= 0)
        ::close(m_currentLogFileHanle);
    m_currentLogFileHanle = -1;
}

void LCLog::writeBytes(std::string_view bytes)
{
    // A handle that could not be opened writes nothing, as the file handle it stands for would.
    if (m_currentLogFileHanle < 0)
        return;
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t wrote = ::write(m_currentLogFileHanle, bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return;
        done += static_cast<size_t>(wrote);
    }
}

void LCLog::writeLine(const std::string& line)
{
    if (line.starts_with(kDroppedPrefix))
        return;
    if (m_currentLogFileHanle < 0) {
        m_currentLogFilePath = genLogFile(kFirstFileName);
        // A new file starts counting from nothing.
        m_writeByteLength = 0;
        openCurrent();
    }
    struct stat status { };
    if (::stat(m_currentLogFilePath.c_str(), &status) != 0) {
        // Someone removed the current file: it comes back empty at the same path.
        closeCurrent();
        m_writeByteLength = 0;
        paths::makeDirectories(m_logRootPath);
        int fd = ::open(m_currentLogFilePath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd >= 0)
            ::close(fd);
        openCurrent();
    }
    if (m_writeByteLength > kRolloverBytes) {
        writeBytes(kMarker);
        std::string next = "lc" + std::to_string(m_logFileIndex) + ".log";
        ++m_logFileIndex;
        std::string nextPath = genLogFile(next);
        m_currentLogFilePath = nextPath;
        writeBytes(next);
        writeBytes(kMarker);
        openCurrent();
        m_writeByteLength = 0;
    }
    m_writeByteLength += line.size();
    writeBytes(line);
}

void LCLog::closeChain()
{
    auto current = NSUserDefaults::standardUserDefaults()->stringForKey(kCurrentFileNameKey);
    if (!current || current->utf8() == kFirstFileName)
        return;
    closeCurrent();
    paths::makeDirectories(m_logRootPath);
    std::string path = paths::join(m_logRootPath, current->utf8());
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd >= 0) {
        m_currentLogFileHanle = fd;
        writeBytes(kMarker);
        writeBytes(kFirstFileName);
        writeBytes(kMarker);
        closeCurrent();
    }
    storeCurrentName(kFirstFileName);
}

RT_IMPLEMENT(LCLog)
{
    cls.classMethod<&LCLog::sharedInstanceWithPath>("sharedInstanceWithPath:");
    cls.method<rt::overload<void(const NSString*)>(&LCLog::logToLCDebugConsole)>("logToLCDebugConsole:");
    cls.method<&LCLog::genLogFile>("genLogFile:");
    cls.method<&LCLog::appWillResignActiveNotification>("appWillResignActiveNotification");
}
