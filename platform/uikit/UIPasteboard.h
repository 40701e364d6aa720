// The system pasteboard, as far as texts go: one general pasteboard for the process, whose
// instance is of the platform's private concrete class "_UIConcretePasteboard".
#pragma once

#include "platform/base/NSString.h"
#include "platform/runtime/Declare.h"

#include <mutex>

class UIPasteboard : public rt::Object {
    RT_CLASS(UIPasteboard, rt::Object)
public:
    UIPasteboard() = default;
    // The process's general pasteboard (made on first use).
    static rt::Ref<UIPasteboard> generalPasteboard();

    // Nothing until a text was set.
    rt::Ref<NSString> string() const;
    void setString(rt::Ref<NSString> text);

private:
    mutable std::mutex m_lock;
    rt::Ref<NSString> m_string;
};

// The class the general pasteboard really is, as on the platform.
class UIConcretePasteboard final : public UIPasteboard {
    RT_CLASS_NAMED(UIConcretePasteboard, "_UIConcretePasteboard", UIPasteboard)
public:
    UIConcretePasteboard() = default;
};
