// The trimming strip of the video editor: thumbnails taken evenly from the asset, the range grid
// (KWVideoTrimmerGridView) over them, the start time at the top left, the end time at the top
// right and the selected length centred below. The grid's range in points becomes whole-second
// start and end times over the asset's length; every range change goes to the delegate (the
// editing view) as an NSRange of whole points. Main thread only; the thumbnails are made on the
// generator's worker and placed on the main queue, each by its index in the request list; they hold
// the trimmer weakly, so it may go away while they are made.
//
// The delegate's messages, each sent only when it answers it, with the trimmer and the range:
//   kw_videoTrimmerViewDidBeginResizing:gridRange:
//   kw_videoTrimmerViewDidResizing:gridRange:
//   kw_videoTrimmerViewDidEndResizing:gridRange:
#pragma once

#include "editor/unopened/video/KWVideoTrimmerGridView.h"
#include "platform/avfoundation/AVAsset.h"
#include "platform/avfoundation/AVAssetImageGenerator.h"
#include "platform/avfoundation/CMTime.h"
#include "platform/base/Geometry.h"
#include "platform/base/NSString.h"
#include "platform/runtime/Declare.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIView.h"

#include <cstdint>
#include <vector>

rt::Protocol* KWVideoTrimmerViewDelegate();

class KWVideoTrimmerView : public UIView {
    RT_CLASS(KWVideoTrimmerView, UIView)
public:
    // However many thumbnails are asked for or needed to fill the strip, at most this many are
    // requested: each one is a decode and a view.
    static constexpr int64_t kMaximumImageCount = 1024;

    KWVideoTrimmerView();
    explicit KWVideoTrimmerView(CGRect frame);
    // Cancels the thumbnails not yet made.
    ~KWVideoTrimmerView() override;

    rt::Ref<AVAsset> asset() const { return m_asset; }
    // Keeps the asset and rebuilds the strip.
    void setAsset(const rt::Ref<AVAsset>& asset);
    int64_t maxImageCount() const { return m_maxImageCount; }
    // Taken only above 0; used from the next setAsset.
    void setMaxImageCount(int64_t count);
    double startTime() const { return m_startTime; }
    double endTime() const { return m_endTime; }
    double totalDuration() const { return m_totalDuration; }
    rt::Id delegate() const { return m_delegate.lock(); }
    void setDelegate(const rt::Id& delegate) { m_delegate = delegate; }
    rt::Ref<AVAssetImageGenerator> imageGenerator() const { return m_imageGenerator; }
    rt::Ref<UIView> contentView() const { return m_contentView.lock(); }
    rt::Ref<UILabel> startTimeLabel() const { return m_startTimeLabel.lock(); }
    rt::Ref<UILabel> endTimeLabel() const { return m_endTimeLabel.lock(); }
    rt::Ref<UILabel> totalTimeLabel() const { return m_totalTimeLabel.lock(); }
    rt::Ref<KWVideoTrimmerGridView> gridView() const { return m_gridView.lock(); }

    // The grid's width bounds. The minimum is cut to the grid's maximum, then raised to at least 1;
    // the maximum is raised to the grid's minimum, then cut to the grid's width. A width that is
    // no number is ignored.
    double controlMinWidth() const;
    void setControlMinWidth(double width);
    double controlMaxWidth() const;
    void setControlMaxWidth(double width);
    bool isEnabledLeftCorner() const;
    void setEnabledLeftCorner(bool enabled);
    bool isEnabledRightCorner() const;
    void setEnabledRightCorner(bool enabled);
    double progress() const;
    void setProgress(double progress);
    void setHiddenProgress(bool hidden);

    // The grid's range becomes (location, 0, length, the grid's height); the times follow.
    void setGridRange(NSRange range, bool animated);

    // "MM:SS" of whole seconds: the hours are dropped, a negative part keeps its sign ("00:-5").
    static rt::Ref<NSString> getMMSSWithSecond(int64_t seconds);

    // Also the grid's points, which stick out of the view (not converted).
    bool pointInside(CGPoint point, const rt::Id& event) const override;

    // The grid's reports.
    void kw_videoTrimmerGridViewDidBeginResizing(KWVideoTrimmerGridView* grid);
    void kw_videoTrimmerGridViewDidResizing(KWVideoTrimmerGridView* grid);
    void kw_videoTrimmerGridViewDidEndResizing(KWVideoTrimmerGridView* grid);

    // The grid's range as whole points, negative and non-numeric values as 0.
    NSRange gridRange() const;
    // The strip's request times, as the last rebuild made them.
    const std::vector<CMTime>& requestTimes() const { return m_requestTimes; }

private:
    void customInit();
    void analysisVideo();
    void calcTime();
    void tellDelegate(const char* selector);
    // Places the thumbnail of `requestedTime` made by rebuild `generation` (a later rebuild drops it).
    void placeThumbnail(uint64_t generation, CMTime requestedTime, const rt::Ref<UIImage>& image);

    rt::Ref<AVAsset> m_asset;
    int64_t m_maxImageCount { 15 };
    double m_startTime { 0 };
    double m_endTime { 0 };
    rt::Weak<rt::Object> m_delegate;
    rt::Ref<AVAssetImageGenerator> m_imageGenerator;
    rt::Weak<UIView> m_contentView;
    rt::Weak<UILabel> m_startTimeLabel;
    rt::Weak<UILabel> m_endTimeLabel;
    rt::Weak<UILabel> m_totalTimeLabel;
    rt::Weak<KWVideoTrimmerGridView> m_gridView;
    double m_totalDuration { 0 };
    // Each rebuild counts up, so thumbnails of a replaced strip are not put into the new one.
    uint64_t m_stripGeneration { 0 };
    std::vector<CMTime> m_requestTimes;
    double m_slotWidth { 0 };
};
