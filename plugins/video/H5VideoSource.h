// Where a page's video address leads, one way for the web player (PGVideo) and the weex component:
// one resolution, one check of the file, and the error a page hears when the address cannot play.
//
// Resolution, when a page gives `src`: an address with a scheme other than "file" (http, rtsp ...)
// passes as it is. A "file:" URL or a page path goes through the path policy
// (PTPathUtil::h5Path2SysPath), which keeps it inside the application's places; a refused one plays
// nothing and the reason is kept for play. A web page's relative path resolves against the page; a
// weex page's text is a page path only when it begins with "/", "_doc", "../" or "./" (or is a file
// URL), relative ones against the package, and any other text names nothing.
//
// The file is checked when play opens it, not when the page names it: a page may write the file
// after making its player. It must be an existing regular file that can be read, and where it
// really is, symbolic links followed, must lie inside the application's places: a link shipped in
// the package or made in `_doc` may point at any file of the machine.
//
// Codes, as the Audio plug-in has them for the same failures: -3 nothing playable is named (no
// `src`, an unsupported address), -4 no file there, -5 refused (outside the places, a folder, not
// media), -6 the network failed, -99 anything else.
#pragma once

#include "platform/base/NSError.h"
#include "platform/base/NSString.h"
#include "platform/base/NSURL.h"

#include <optional>
#include <string>
#include <string_view>

class QNDCoreAppContext;

enum class H5VideoErrorCode : long {
    NoAddress = -3,
    NoFile = -4,
    Refused = -5,
    Network = -6,
    Other = -99,
};

// Why a player cannot play: the code and message the page hears, and the system path concerned
// (empty when there is none), which only the person running the program is told.
struct H5VideoSourceProblem final {
    H5VideoErrorCode code { H5VideoErrorCode::Other };
    std::string message;
    std::string path;
    bool operator==(const H5VideoSourceProblem&) const = default;
};

class H5VideoSource final {
public:
    enum class Page : uint8_t { Web, Weex };

    struct Resolved final {
        // What the player is given: a system path (web) or a file URL (weex) for a file, the text
        // as it is for another scheme, the empty text when nothing may be played.
        std::string address;
        std::optional<H5VideoSourceProblem> problem;
    };

    // `text`, a page's `src`, as a player of `page` reads it; `base` is the calling page's URL (a
    // web page's), `app` the application (nothing: the active one).
    static Resolved resolve(
        std::string_view text, Page page, const NSURL* base, const QNDCoreAppContext* app);

    // Whether the file at `path` (named `asGiven` by the page of `app`, nothing: the active one) can
    // be opened as media: nothing when it can, else why not.
    static std::optional<H5VideoSourceProblem> checkFile(
        std::string_view path, std::string_view asGiven, const QNDCoreAppContext* app);

    // The engine's failure (its own text) to play `url`, named `asGiven` by the page.
    static H5VideoSourceProblem engineFailure(
        const NSURL* url, std::string_view asGiven, std::string_view why);

    // The error a player reports for `problem` (its code, and the message as its description).
    static rt::Ref<NSError> error(const H5VideoSourceProblem& problem);
    // One stderr line for the person running: who could not play what, where, and why.
    static void note(std::string_view who, const H5VideoSourceProblem& problem);
};
