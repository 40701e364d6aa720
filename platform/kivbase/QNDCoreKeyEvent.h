// The key events of a frame: the frame offers each key event (type 0 is the back key) to the
// delegates added to it, in the order added, until one answers that it handled it
// (`handleKeyEvent:withArgs:`), and tells them after each page load (`handleWebviewLoaded`).
// Delegates are held weakly.
#pragma once

#include "platform/runtime/Declare.h"

#include <vector>

class QNDCoreKeyEventDelegate final : public rt::Object {
    RT_CLASS(QNDCoreKeyEventDelegate, rt::Object)
public:
    QNDCoreKeyEventDelegate() = default;
    void addDelegate(const rt::Id& delegate);
    void removeDelegate(const rt::Object* delegate);
    // Whether a delegate handled the key event.
    bool handleKeyEvent(long type, const rt::Id& args);
    void handleWebviewLoaded();

private:
    std::vector<rt::Id> live();
    std::vector<rt::Weak<rt::Object>> m_delegates;
};
