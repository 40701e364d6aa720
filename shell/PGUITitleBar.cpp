// The window plug-in's title bar, pull-to-refresh and bounce methods: each goes to the window's
// frame, and the end of each refresh gesture answers the window's pull-to-refresh callback.
#include "platform/base/NSNotificationCenter.h"
#include "platform/kivbase/QNDCore.h"
#include "platform/kivbase/QNDPluginResult.h"
#include "shell/PGUI.h"

using namespace pgui;

void PGUI::titleNViewButtonCom(NSArray* A, long code)
{
    auto window = lookup(entry(A, 0).get());
    if (!window)
        return;
    switch (static_cast<TitleButtonOp>(code)) {
    case TitleButtonOp::SetBadge:
        window->setTitleNViewButtonBadge(A);
        break;
    case TitleButtonOp::RemoveBadge:
        window->removeTitleNViewButtonBadge(A);
        break;
    case TitleButtonOp::ShowRedDot:
        window->showTitleNViewButtonRedDot(A);
        break;
    case TitleButtonOp::HideRedDot:
        window->hideTitleNViewButtonRedDot(A);
        break;
    case TitleButtonOp::SetStyle:
        window->setTitleNViewButtonStyle(A);
        break;
    }
}

void PGUI::JSWindow_setTitleNViewButtonBadge(NSArray* A)
{
    titleNViewButtonCom(A, static_cast<long>(TitleButtonOp::SetBadge));
}

void PGUI::JSWindow_removeTitleNViewButtonBadge(NSArray* A)
{
    titleNViewButtonCom(A, static_cast<long>(TitleButtonOp::RemoveBadge));
}

void PGUI::JSWindow_showTitleNViewButtonRedDot(NSArray* A)
{
    titleNViewButtonCom(A, static_cast<long>(TitleButtonOp::ShowRedDot));
}

void PGUI::JSWindow_hideTitleNViewButtonRedDot(NSArray* A)
{
    titleNViewButtonCom(A, static_cast<long>(TitleButtonOp::HideRedDot));
}

void PGUI::JSWindow_setTitleNViewButtonStyle(NSArray* A)
{
    titleNViewButtonCom(A, static_cast<long>(TitleButtonOp::SetStyle));
}

void PGUI::JSWindow_setTitleNViewSearchInputFocus(NSArray* A)
{
    if (auto window = lookup(entry(A, 0).get()))
        window->setTitleNViewSearchInputFocus(A);
}

void PGUI::JSWindow_setTitleNViewSearchInputText(NSArray* A)
{
    if (auto window = lookup(entry(A, 0).get()))
        window->setTitleNViewSearchInputText(A);
}

rt::Ref<NSData> PGUI::JSWindow_Sync_getTitleNViewSearchInputText(NSArray* A)
{
    auto window = lookup(entry(A, 0).get());
    if (!window)
        return nullptr;
    rt::Ref<NSString> text;
    // The title bar's text field belongs to the main thread.
    QNDCore::syncRunInMainThread([&] { text = window->getTitleNViewSearchInputText(A); });
    return resultWithString(text.get());
}

void PGUI::JSWindow_setBounce(NSArray* A)
{
    if (auto window = lookup(entry(A, 0).get()))
        window->setBounce(dictionaryAt(parameters(A).get(), 0).get());
}

void PGUI::JSWindow_resetBounce(NSArray* A)
{
    if (auto window = lookup(entry(A, 0).get()))
        window->resetBounce();
}

void PGUI::JSWindow_beginPullToRefresh(NSArray* A)
{
    if (auto window = lookup(entry(A, 0).get()))
        window->beginPullToRefresh();
}

void PGUI::JSWindow_endPullToRefresh(NSArray* A)
{
    if (auto window = lookup(entry(A, 0).get()))
        window->endPullToRefresh();
}

void PGUI::JSWindow_setPullToRefresh(NSArray* A)
{
    auto window = lookup(entry(A, 0).get());
    if (!window)
        return;
    auto P = parameters(A);
    if (auto callbackId = textAt(P.get(), 1)) {
        if (!m_pRefeshCBTrack) {
            m_pRefeshCBTrack = NSMutableDictionary::dictionary();
            NSNotificationCenter::defaultCenter()->addObserver(this, rt::sel("JSWindowRefreshEnd:"),
                nsstr(QNDCoreAppFrameRefreshTableHeaderEndNotificationKey), nullptr);
        }
        // One callback per window: a later one replaces it.
        auto callbacks = NSMutableArray::array();
        callbacks->addObject(callbackId);
        m_pRefeshCBTrack->setObject(callbacks, window->frameID());
    }
    window->setPullToRefresh(dictionaryAt(P.get(), 0).get());
}

void PGUI::JSWindowRefreshEnd(NSNotification* note)
{
    auto* window = note ? dynamic_cast<QNDCoreAppFrame*>(note->object().get()) : nullptr;
    if (!window || !m_pRefeshCBTrack)
        return;
    auto callbacks = rt::dynamicCast<NSArray>(m_pRefeshCBTrack->objectForKey(window->frameID().get()));
    if (!callbacks)
        return;
    for (size_t i = 0; i < callbacks->count(); ++i) {
        auto callbackId = rt::dynamicCast<NSString>(callbacks->objectAtIndexOrNil(i));
        if (!callbackId)
            continue;
        auto result = QNDPluginResult::resultWithStatus(PGCommandStatus::OK);
        result->setKeepCallback(true);
        toCallback(callbackId, result);
    }
}
