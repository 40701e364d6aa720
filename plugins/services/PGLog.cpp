#include "plugins/services/PGLog.h"

#include "platform/base/NSLog.h"
#include "platform/base/Paths.h"
#include "plugins/services/LCLog.h"

namespace {

// What "%@" prints for a value: its description, "(null)" for nothing.
std::string printed(const rt::Object* value)
{
    return value ? value->describe() : std::string("(null)");
}

} // namespace

std::string PGLog::lineFor(const rt::Object* level, const rt::Object* message)
{
    return "[" + printed(level) + "] : " + printed(message) + "\r\n";
}

std::string PGLog::logPath()
{
    auto app = appContext();
    auto info = app ? app->appInfo() : nullptr;
    return info && info->logPath() ? info->logPath()->utf8() : std::string();
}

void PGLog::createLogger()
{
    std::lock_guard guard(m_lock);
    if (m_logger)
        return;
    std::string directory = logPath();
    auto logger = rt::make<QNDLOG>();
    logger->setLogPath(directory);
    logger->setLogFile(directory + "/" + QNDLOG::fileNameWithDate());
    logger->setLogType(QNDLogType::File);
    logger->clearOutDatelog();
    m_logger = logger;
}

rt::Ref<QNDLOG> PGLog::logger()
{
    std::lock_guard guard(m_lock);
    return m_logger;
}

void PGLog::logLevel(PGMethod* method)
{
    if (!method->arguments()->count())
        return;
    createLogger();
    std::string line = lineFor(method->getArgumentAtIndex(0).get(), method->getArgumentAtIndex(1).get());
    logger()->write(line);
    NSLog(line);
    LCLog::sharedInstanceWithPath(logPath())->logToLCDebugConsole(line);
}

void PGLog::clear(PGMethod*)
{
    createLogger();
    logger()->clear();
}

void PGLog::onMessage(NSDictionary* message)
{
    if (!message)
        return;
    std::string line = lineFor(message->objectForKey("l").get(), message->objectForKey("m").get());
    LCLog::sharedInstanceWithPath(logPath())->logToLCDebugConsole(line);
}

RT_IMPLEMENT(PGLog)
{
    cls.method<&PGLog::logLevel>("logLevel:");
    cls.method<&PGLog::clear>("clear:");
    cls.method<&PGLog::onMessage>("onMessage:");
    cls.method<&PGLog::createLogger>("createLogger");
}
