#include "plugins/video/H5VideoSource.h"

#include "platform/base/NSDictionary.h"
#include "platform/base/NSLog.h"
#include "platform/kivbase/PTPathUtil.h"
#include "plugins/video/PGVideo.h"

#include <cerrno>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The schemes whose failures are the network's.
constexpr std::string_view kNetworkSchemes[]
    = { "http", "https", "rtmp", "rtmps", "rtmpt", "rtsp", "rtsps", "mms", "mmsh" };

std::string quoted(std::string_view text)
{
    return "\"" + devlog::oneLine(text) + "\"";
}

bool startsWithFileScheme(std::string_view text)
{
    return text.size() >= 5 && strncasecmp(text.data(), "file:", 5) == 0;
}

// A weex page names a file only with one of these prefixes; other texts are addresses.
bool isWeexPagePath(std::string_view text)
{
    for (std::string_view prefix : { "/", "_doc", "../", "./" })
        if (text.starts_with(prefix))
            return true;
    return startsWithFileScheme(text);
}

} // namespace

H5VideoSource::Resolved H5VideoSource::resolve(
    std::string_view text, Page page, const NSURL* base, const QNDCoreAppContext* app)
{
    if (text.empty())
        return { {}, H5VideoSourceProblem { H5VideoErrorCode::NoAddress, "the player has no src", {} } };
    if (PGVideo::isOtherSchemeAddress(text))
        return { std::string(text), std::nullopt };
    if (page == Page::Weex && !isWeexPagePath(text)) {
        // The likely meaning of a plain name is a file of the package; a root a weex page cannot
        // name ("_www/…") has no such reading.
        std::string advice = text.starts_with('_') ? " (page paths begin with ./, ../, / or _doc)"
                                                   : ": a weex page names a file of its package as \"./"
                + devlog::oneLine(text) + "\" (page paths begin with ./, ../, / or _doc)";
        return { {},
            H5VideoSourceProblem { H5VideoErrorCode::NoAddress,
                quoted(text) + " is neither a URL nor a page path" + advice, {} } };
    }
    auto path = PTPathUtil::h5Path2SysPath(text, page == Page::Web ? base : nullptr, app);
    if (!path) {
        return { {},
            H5VideoSourceProblem {
                H5VideoErrorCode::Refused, PTPathUtil::outsidePlacesText(text, false), {} } };
    }
    if (page == Page::Weex)
        return { NSURL::fileURLWithPath(*path)->absoluteString(), std::nullopt };
    return { *path, std::nullopt };
}

std::optional<H5VideoSourceProblem> H5VideoSource::checkFile(
    std::string_view path, std::string_view asGiven, const QNDCoreAppContext* app)
{
    std::string file(path);
    std::string named = quoted(asGiven.empty() ? path : asGiven);
    struct stat info { };
    if (::stat(file.c_str(), &info) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return H5VideoSourceProblem { H5VideoErrorCode::NoFile, "no file at " + named, file };
        return H5VideoSourceProblem { H5VideoErrorCode::Refused, named + " cannot be read", file };
    }
    if (S_ISDIR(info.st_mode))
        return H5VideoSourceProblem { H5VideoErrorCode::Refused, named + " is a folder, not a media file",
            file };
    if (!S_ISREG(info.st_mode))
        return H5VideoSourceProblem { H5VideoErrorCode::Refused, named + " is not a regular file", file };
    if (::access(file.c_str(), R_OK) != 0)
        return H5VideoSourceProblem { H5VideoErrorCode::Refused, named + " cannot be read", file };
    // The path passed the policy as written; the engine reads wherever its links lead. (Only the
    // person running is told where that is.)
    if (!PTPathUtil::allowsReadPath(file, app)) {
        return H5VideoSourceProblem { H5VideoErrorCode::Refused,
            PTPathUtil::outsidePlacesText(asGiven.empty() ? path : asGiven, true),
            file + " -> " + PTPathUtil::resolvedPath(file).value_or("?") };
    }
    return std::nullopt;
}

H5VideoSourceProblem H5VideoSource::engineFailure(
    const NSURL* url, std::string_view asGiven, std::string_view why)
{
    std::string scheme = url ? url->scheme() : std::string();
    std::string named = quoted(asGiven.empty() && url ? std::string_view(url->absoluteString()) : asGiven);
    std::string because = why.empty() ? std::string() : " (" + devlog::oneLine(why) + ")";
    if (url && url->isFileURL())
        return { H5VideoErrorCode::Refused, named + " is no media the player can play" + because,
            url->path() };
    for (auto network : kNetworkSchemes) {
        if (scheme == network)
            return { H5VideoErrorCode::Network, named + " could not be loaded" + because, {} };
    }
    if (url)
        return { H5VideoErrorCode::NoAddress, named + " is no address the player can play" + because, {} };
    return { H5VideoErrorCode::Other, "the media could not be played" + because, {} };
}

rt::Ref<NSError> H5VideoSource::error(const H5VideoSourceProblem& problem)
{
    return NSError::errorWithDomain(nsstr("H5VideoPlayer"), long(problem.code),
        NSDictionary::dictionary({ { nsstr("NSLocalizedDescription"), nsstr(problem.message) } }));
}

void H5VideoSource::note(std::string_view who, const H5VideoSourceProblem& problem)
{
    devlog::note("Video: " + devlog::oneLine(who) + ": error " + std::to_string(long(problem.code)) + ": "
        + problem.message
        + (problem.path.empty() ? std::string() : " (" + devlog::oneLine(problem.path) + ")"));
}
