#include "platform/kivbase/QNDLOG.h"

#include "platform/base/NSDate.h"
#include "platform/base/Paths.h"

#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace {

std::tm localDate(double secondsSince1970)
{
    std::time_t seconds = static_cast<std::time_t>(secondsSince1970);
    std::tm date {};
    localtime_r(&seconds, &date);
    return date;
}

// Days since 1970 of a dated file name's date, by the civil calendar.
long long dayNumber(int year, int month, int day)
{
    year -= month <= 2;
    long long era = (year >= 0 ? year : year - 399) / 400;
    long long yearOfEra = year - era * 400;
    long long dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    long long dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

bool parseDatedName(std::string_view name, int& year, int& month, int& day)
{
    if (!QNDLOG::isDatedFileName(name))
        return false;
    auto number = [&](size_t at, size_t count) {
        int value = 0;
        for (size_t i = at; i < at + count; ++i)
            value = value * 10 + (name[i] - '0');
        return value;
    };
    year = number(0, 4);
    month = number(5, 2);
    day = number(8, 2);
    return true;
}

} // namespace

std::string QNDLOG::fileNameWithDate()
{
    return fileNameWithDate(currentTimeIntervalSince1970());
}

std::string QNDLOG::fileNameWithDate(double secondsSince1970)
{
    std::tm date = localDate(secondsSince1970);
    char name[32];
    std::snprintf(
        name, sizeof name, "%04d-%02d-%02d.log", date.tm_year + 1900, date.tm_mon + 1, date.tm_mday);
    return name;
}

bool QNDLOG::isDatedFileName(std::string_view name)
{
    if (name.size() != 14 || !name.ends_with(".log") || name[4] != '-' || name[7] != '-')
        return false;
    for (size_t i : { 0, 1, 2, 3, 5, 6, 8, 9 }) {
        if (name[i] < '0' || name[i] > '9')
            return false;
    }
    return true;
}

std::string QNDLOG::logPath() const
{
    std::lock_guard guard(m_lock);
    return m_logPath;
}

void QNDLOG::setLogPath(std::string path)
{
    std::lock_guard guard(m_lock);
    m_logPath = std::move(path);
}

std::string QNDLOG::logFile() const
{
    std::lock_guard guard(m_lock);
    return m_logFile;
}

void QNDLOG::setLogFile(std::string path)
{
    std::lock_guard guard(m_lock);
    m_logFile = std::move(path);
}

QNDLogType QNDLOG::logType() const
{
    std::lock_guard guard(m_lock);
    return m_type;
}

void QNDLOG::setLogType(QNDLogType type)
{
    std::lock_guard guard(m_lock);
    m_type = type;
}

bool QNDLOG::write(const NSString* line)
{
    return line && write(line->utf8());
}

bool QNDLOG::write(std::string_view line)
{
    std::lock_guard guard(m_lock);
    if (m_type != QNDLogType::File || m_logFile.empty())
        return false;
    paths::makeDirectories(std::filesystem::path(m_logFile).parent_path().string());
    // Opened for each line: a file removed by `clear` (or by anyone) comes back with the next line.
    int fd = ::open(m_logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    size_t done = 0;
    while (done < line.size()) {
        ssize_t wrote = ::write(fd, line.data() + done, line.size() - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            break;
        done += static_cast<size_t>(wrote);
    }
    ::close(fd);
    return done == line.size();
}

void QNDLOG::clearOutDatelog()
{
    std::string directory = logPath();
    if (directory.empty())
        return;
    std::tm today = localDate(currentTimeIntervalSince1970());
    long long todayNumber = dayNumber(today.tm_year + 1900, today.tm_mon + 1, today.tm_mday);
    std::error_code error;
    for (auto& entry : std::filesystem::directory_iterator(directory, error)) {
        int year = 0, month = 0, day = 0;
        if (!entry.is_regular_file(error)
            || !parseDatedName(entry.path().filename().string(), year, month, day))
            continue;
        if (todayNumber - dayNumber(year, month, day) > kKeepDays)
            std::filesystem::remove(entry.path(), error);
    }
}

void QNDLOG::clear()
{
    std::string directory = logPath();
    if (directory.empty())
        return;
    std::error_code error;
    for (auto& entry : std::filesystem::directory_iterator(directory, error)) {
        if (entry.is_regular_file(error) && isDatedFileName(entry.path().filename().string()))
            std::filesystem::remove(entry.path(), error);
    }
}

namespace {
void writeOf(QNDLOG* self, NSString* line)
{
    self->write(line);
}
} // namespace

rt::Ref<QNDLOG> QNDLOG::sharedLogger()
{
    static auto* shared = rt::make<QNDLOG>().leakRef();
    return rt::Ref<QNDLOG>(shared);
}

void QNDLOG::debug(std::string_view line)
{
    {
        std::lock_guard guard(m_lock);
        if (m_debugLines.size() == kKeptDebugLines)
            m_debugLines.erase(m_debugLines.begin());
        m_debugLines.emplace_back(line);
    }
    write(line);
}

std::vector<std::string> QNDLOG::debugLines() const
{
    std::lock_guard guard(m_lock);
    return m_debugLines;
}

namespace {
void debugOf(QNDLOG* self, std::string_view line)
{
    self->debug(line);
}
} // namespace

RT_IMPLEMENT(QNDLOG)
{
    cls.classMethod<&QNDLOG::sharedLogger>("sharedLogger");
    cls.method<&debugOf>("debug:");
    cls.classMethod<rt::overload<std::string()>(&QNDLOG::fileNameWithDate)>("fileNameWithDate");
    cls.method<&writeOf>("write:");
    cls.method<&QNDLOG::setLogPath>("setLogPath:");
    cls.method<&QNDLOG::setLogFile>("setLogFile:");
    cls.method<&QNDLOG::setLogType>("setLogType:");
    cls.method<&QNDLOG::clearOutDatelog>("clearOutDatelog");
    cls.method<&QNDLOG::clear>("clear");
}
