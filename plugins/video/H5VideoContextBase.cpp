#include "plugins/video/H5VideoContextBase.h"

#include "platform/base/NSNumber.h"
#include "platform/kivbase/QNDCore.h"
#include "platform/uikit/NSObjectPerform.h"
#include "plugins/video/H5VideoSource.h"

void H5VideoContextBase::hideStatusBar()
{
    if (m_fullScreen)
        QNDCore::setFullScreen(true);
}

void H5VideoContextBase::showStatusBar()
{
    if (m_fullScreen)
        QNDCore::setFullScreen(false);
}

void H5VideoContextBase::enterFullScreen(long interfaceOrientation)
{
    if (!QNDCore::isFullScreen()) {
        QNDCore::setFullScreen(true);
        m_fullScreen = true;
    }
    sendFullscreenchangeEvtWithStatus(true, interfaceOrientation);
}

void H5VideoContextBase::leaveEngineFullScreen()
{
    if (m_fullScreen) {
        QNDCore::setFullScreen(false);
        m_fullScreen = false;
    }
}

void H5VideoContextBase::clickFullScreenEvent(rt::Ref<NSDictionary> payload)
{
    asyncSendEvt(nsstr("fullscreenclick"), payload);
}

void H5VideoContextBase::controlstoggleEvent(rt::Ref<NSDictionary> payload)
{
    asyncSendEvt(nsstr("controlstoggle"), payload);
}

void H5VideoContextBase::sendPlayEvt()
{
    asyncSendEvt(nsstr("play"), nullptr);
}

void H5VideoContextBase::sendPauseEvt()
{
    asyncSendEvt(nsstr("pause"), nullptr);
}

void H5VideoContextBase::sendEndedEvt()
{
    m_curretTime = 0;
    asyncSendEvt(nsstr("ended"), nullptr);
}

void H5VideoContextBase::sendWaitingEvt()
{
    asyncSendEvt(nsstr("waiting"), nullptr);
}

void H5VideoContextBase::sendErrorEvt(const NSError* error)
{
    auto message = error ? error->localizedDescription() : nullptr;
    auto detail = NSDictionary::dictionary({
        { nsstr("code"),
            NSNumber::numberWithLongLong(error ? error->code() : long(H5VideoErrorCode::Other)) },
        { nsstr("message"), message ? message : nsstr("the media could not be played") },
    });
    asyncSendEvt(nsstr("error"), NSDictionary::dictionary({ { nsstr("detail"), detail } }));
}

void H5VideoContextBase::sendTimeupdateEvtWithCurrentTime(float current, float total)
{
    if (m_curretTime > current)
        m_curretTime = 0;
    float c = (current > total && total > 0) ? total : current;
    auto detail = NSDictionary::dictionary({
        { nsstr("currentTime"), NSNumber::numberWithFloat(c) },
        { nsstr("duration"), NSNumber::numberWithFloat(total) },
    });
    m_curretTime = c;
    asyncSendEvt(nsstr("timeupdate"), NSDictionary::dictionary({ { nsstr("detail"), detail } }));
}

void H5VideoContextBase::sendFullscreenchangeEvtWithStatus(bool fullScreen, long interfaceOrientation)
{
    bool vertical = interfaceOrientation == 1 || interfaceOrientation == 2;
    auto detail = NSDictionary::dictionary({
        { nsstr("fullScreen"), NSNumber::numberWithBool(fullScreen) },
        { nsstr("direction"), nsstr(vertical ? "vertical" : "horizontal") },
    });
    asyncSendEvt(nsstr("fullscreenchange"), NSDictionary::dictionary({ { nsstr("detail"), detail } }));
}

void H5VideoContextBase::asyncSendEvt(const rt::Ref<NSString>& event, const rt::Ref<NSDictionary>& params)
{
    auto packed
        = params ? NSArray::array({ rt::Id(event), rt::Id(params) }) : NSArray::array({ rt::Id(event) });
    NSObjectPerformSelectorAfterDelay(rt::Id(this), rt::sel("sendWithPayload:"), rt::Id(packed), 0);
}

void H5VideoContextBase::sendWithPayload(NSArray* packed)
{
    if (!packed || packed->count() == 0)
        return;
    auto event = rt::dynamicCast<NSString>(packed->objectAtIndex(0));
    rt::Ref<NSDictionary> params;
    if (packed->count() == 2)
        params = rt::dynamicCast<NSDictionary>(packed->objectAtIndex(1));
    if (event)
        sendEvt(event, params);
}

RT_IMPLEMENT(H5VideoContextBase)
{
    cls.method<&H5VideoContextBase::hideStatusBar>("hideStatusBar");
    cls.method<&H5VideoContextBase::showStatusBar>("showStatusBar");
    cls.method<&H5VideoContextBase::sendWithPayload>("sendWithPayload:");
}
