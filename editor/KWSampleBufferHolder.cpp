#include "editor/KWSampleBufferHolder.h"

rt::Ref<KWSampleBufferHolder> KWSampleBufferHolder::sampleBufferHolderWithSampleBuffer(
    rt::Ref<CMSampleBuffer> buffer)
{
    auto holder = rt::make<KWSampleBufferHolder>();
    holder->setSampleBuffer(std::move(buffer));
    return holder;
}

RT_IMPLEMENT(KWSampleBufferHolder)
{
    cls.classMethod<&KWSampleBufferHolder::sampleBufferHolderWithSampleBuffer>(
        "sampleBufferHolderWithSampleBuffer:");
    cls.property<&KWSampleBufferHolder::sampleBuffer, &KWSampleBufferHolder::setSampleBuffer>(
        "sampleBuffer", rt::Ownership::Strong);
}
