// The sticker library's process-wide settings: page title colours, the size and spacing of sticker
// cells, the placeholder and failure images, and the concurrent queue its views read files and
// decode images on. Main thread only, as the library's pages are; the queue runs work concurrently.
#pragma once

#include "platform/base/Geometry.h"
#include "platform/coregraphics/UIColor.h"
#include "platform/coregraphics/UIImage.h"
#include "platform/dispatch/Queue.h"
#include "platform/runtime/Declare.h"

class JRConfigTool final : public rt::Object {
    RT_CLASS(JRConfigTool, rt::Object)
public:
    // The defaults (_normalInit): red and white titles, margin 10, 80 x 80 items, a new queue.
    JRConfigTool();

    // Made on first use; a fresh one with the defaults after free().
    static rt::Ref<JRConfigTool> shareInstance();
    static void free();

    // nil stored reads as the default again (red, white), which is then kept.
    rt::Ref<UIColor> selectTitleColor();
    void setSelectTitleColor(rt::Ref<UIColor> color) { m_selectTitleColor = std::move(color); }
    rt::Ref<UIColor> normalTitleColor();
    void setNormalTitleColor(rt::Ref<UIColor> color) { m_normalTitleColor = std::move(color); }
    double itemMargin() const { return m_itemMargin; }
    void setItemMargin(double margin) { m_itemMargin = margin; }
    const dsp::Queue& concurrentQueue() const { return m_concurrentQueue; }
    void setConcurrentQueue(dsp::Queue queue) { m_concurrentQueue = std::move(queue); }
    const rt::Ref<UIImage>& normalImage() const { return m_normalImage; }
    void setNormalImage(rt::Ref<UIImage> image) { m_normalImage = std::move(image); }
    const rt::Ref<UIImage>& failureImage() const { return m_failureImage; }
    void setFailureImage(rt::Ref<UIImage> image) { m_failureImage = std::move(image); }
    CGSize itemSize() const { return m_itemSize; }
    void setItemSize(CGSize size) { m_itemSize = size; }

private:
    void _normalInit();

    rt::Ref<UIColor> m_selectTitleColor;
    rt::Ref<UIColor> m_normalTitleColor;
    double m_itemMargin { 10 };
    dsp::Queue m_concurrentQueue;
    rt::Ref<UIImage> m_normalImage;
    rt::Ref<UIImage> m_failureImage;
    CGSize m_itemSize { 80, 80 };
};
