// A window frame that carries the window plug-in's own state beside the frame's: options, the style
// it was shown with, its callback id and its child views by id.
#pragma once

#include "platform/base/NSDictionary.h"
#include "platform/base/NSString.h"
#include "platform/kivbase/QNDCoreAppContext.h"
#include "platform/kivbase/QNDCoreAppFrame.h"

class PGNWindow final : public QNDCoreAppFrame {
    RT_CLASS(PGNWindow, QNDCoreAppFrame)
public:
    PGNWindow() = default;
    ~PGNWindow() override;

    rt::Ref<NSMutableDictionary> m_options;
    rt::Ref<NSString> m_pageInStyle;
    rt::Ref<NSString> m_callbakcId;
    rt::Ref<NSMutableDictionary> m_pSubViewDict;
};
