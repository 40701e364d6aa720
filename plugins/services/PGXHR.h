// The plug-in behind the page scripts' native XMLHttpRequest. A page names each request by an id
// of its own, opens it, sends it with a callback id and hears its progress as answers to that id:
//
//     headers   {"readyState":3, "status":200, "header":{...}, "statusText":"no error",
//                "lengthComputable":true, "totalSize":1234}                        (kept)
//     data      {"readyState":3, "responseText":"<the whole text so far>", "revSize":512} (kept;
//                "responseText" is left out while the body does not decode)
//
// A data answer crosses the bridge as a text answer (see PageAnswer) with only the text since the
// last one; the page library joins the pieces, so the page sees the whole text so far.
//     finished  {"readyState":4, "revSize":1234}
//     failed    {"readyState":4, "status":0, "error":true}
//
// An HTTP error status is a response like any other (headers, data, finished). A transport failure
// (refused, timed out, cut) answers "failed" with the last status the request had (0 without a
// response); a body that does not decode answers "failed" with 406 at its end. The body decodes as
// UTF-8, or as GB18030 when the override MIME type names gbk or gb2312, or the response's charset
// is gbk, gb2312 or gb18030.
//
// Script methods (arguments by position; missing ones count as null):
//     open:              [request id, method, URL, user, password, time-out in ms (120000)]
//     send:              [request id, callback id, body, header dictionary]; the body is a text
//                        (sent as UTF-8) or an array of byte values 0-255 (sent as those bytes)
//     abort:             [request id]
//     overrideMimeType:  [request id, MIME type]
// The time-out is an idle time: the request fails once nothing moved for that long.
#pragma once

#include "platform/kivbase/PGPlugin.h"
#include "plugins/services/PGXHRConnection.h"

#include "platform/kivbase/Constants.h"

#include <mutex>
#include <string>
#include <unordered_map>

class PGXHR final : public PGPlugin {
    RT_CLASS(PGXHR, PGPlugin)
public:
    // The time-out a request gets when the script gives none, in milliseconds.
    static constexpr double kDefaultTimeoutMilliseconds = 120000;

    PGXHR() = default;
    // Aborts every request (stopXhr).
    ~PGXHR() override;

    void open(PGMethod*);
    void send(PGMethod*);
    void abort(PGMethod*);
    void overrideMimeType(PGMethod*);

    // The connection of a request id, made (and kept) when there is none.
    rt::Ref<PGXHRConnection> getXHR(NSString* requestId);
    // The connection of a request id, or nothing.
    rt::Ref<PGXHRConnection> connectionForId(NSString* requestId);
    // A connection that ended leaves the table.
    void connectionEnd(PGXHRConnection* connection);
    // Aborts every connection and empties the table.
    void stopXhr();

private:
    std::mutex m_lock;
    std::unordered_map<std::u16string, rt::Ref<PGXHRConnection>> m_XHRConnections;
};
