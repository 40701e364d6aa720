#include "plugins/services/QNDScriptedShareService.h"

#include "platform/dispatch/Queue.h"
#include "platform/runtime/Message.h"

void QNDScriptedShareService::doInit()
{
    type = "scripted";
    note = "Scripted share service";
    nativeClient = true;
}

rt::Id QNDScriptedShareService::getToken()
{
    return m_signedIn ? rt::Id(nsstr("scripted-token")) : nullptr;
}

bool QNDScriptedShareService::logOut()
{
    m_signedIn = false;
    return true;
}

bool QNDScriptedShareService::succeeds(const char* step)
{
    auto app = appContext();
    auto table = app ? app->extendsForFeature(name) : nullptr;
    auto outcome = table ? rt::dynamicCast<NSDictionary>(table->objectForKey("scriptedOutcome")) : nullptr;
    auto word = outcome ? rt::dynamicCast<NSString>(outcome->objectForKey(step)) : nullptr;
    return !word || word->utf8() != "fail";
}

void QNDScriptedShareService::answerLater(rt::Ref<PGJSRequest> request, bool ok, const std::string& onSuccess,
    const std::string& onFailure, long code)
{
    rt::Ref<QNDScriptedShareService> self(this);
    std::string selector = ok ? onSuccess : onFailure;
    dsp::Queue::main().async([self, request, selector, ok, code] {
        rt::Id argument;
        if (!ok)
            argument = NSError::error("QNDScriptedShareService", code,
                NSDictionary::dictionary(
                    { { nsstr("NSLocalizedDescription"), self->errorMsgWithCode(code) } }));
        rt::send<void>(request, rt::sel(selector), argument.get());
    });
}

bool QNDScriptedShareService::authorizeWithURL(
    rt::Ref<NSString>, rt::Ref<PGJSRequest> request, std::string onSuccess, std::string onFailure)
{
    bool ok = succeeds("authorize");
    m_signedIn = ok;
    answerLater(std::move(request), ok, onSuccess, onFailure, 640016);
    return true;
}

bool QNDScriptedShareService::sendDelegate(rt::Ref<PGShareMessage> message, rt::Ref<PGJSRequest> request,
    std::string onSuccess, std::string onFailure)
{
    m_sent.push_back(message);
    answerLater(std::move(request), succeeds("send"), onSuccess, onFailure, 64001);
    return true;
}

RT_IMPLEMENT(QNDScriptedShareService) { }
