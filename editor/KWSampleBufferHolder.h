// Holds one camera sample buffer for a display view until the view next renders; the view then
// shows the buffer's picture and empties the holder. Nothing in this system sets one yet.
#pragma once

#include "platform/avfoundation/CMSampleBuffer.h"
#include "platform/runtime/Declare.h"

class KWSampleBufferHolder final : public rt::Object {
    RT_CLASS(KWSampleBufferHolder, rt::Object)
public:
    KWSampleBufferHolder() = default;
    static rt::Ref<KWSampleBufferHolder> sampleBufferHolderWithSampleBuffer(rt::Ref<CMSampleBuffer> buffer);

    const rt::Ref<CMSampleBuffer>& sampleBuffer() const { return m_sampleBuffer; }
    void setSampleBuffer(rt::Ref<CMSampleBuffer> buffer) { m_sampleBuffer = std::move(buffer); }

private:
    rt::Ref<CMSampleBuffer> m_sampleBuffer;
};
