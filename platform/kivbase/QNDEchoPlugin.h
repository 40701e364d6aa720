// The engine stand-in's own echo plug-in (feature "Echo" in the test and demo applications). It is
// no part of the system's plug-ins; it exercises the road from a page to a plug-in and back:
//     echo:        [cb, value]          success answer with the value
//     fail:        [cb, code, message]  failure answer {code, message}
//     repeat:      [cb, count]          `count` kept success answers 1..count, then a final one 0
//     background:  [cb, value]          success answer sent from a background queue
//     echoSync:    [value]              the value as result data
//     nothingSync: []                   no result data
#pragma once

#include "platform/kivbase/PGPlugin.h"

class QNDEchoPlugin final : public PGPlugin {
    RT_CLASS(QNDEchoPlugin, PGPlugin)
public:
    QNDEchoPlugin() = default;
    void echo(PGMethod*);
    void fail(PGMethod*);
    void repeat(PGMethod*);
    void background(PGMethod*);
    rt::Ref<NSData> echoSync(PGMethod*);
    rt::Ref<NSData> nothingSync(PGMethod*);
};
