// A view that scrolls short comments across its bounds from right to left, indexed by a play time
// that its data source answers: a comment of time t and width w is on screen while t < T < t + d
// (T the play time, d the configuration's duration), its left edge at x = W − (T − t) ÷ d × (W + w)
// in a view W wide, so it enters at the right edge at T = t and leaves past the left at T = t + d.
//
// Lines: the view holds ⌊height ÷ lineHeight⌋ lines (at least one). A comment takes the first line,
// top down, where it never overlaps a comment already there while both are on screen, taking their
// speeds into account; when every line is taken it goes to the line whose last comment entered
// earliest, and may overlap there: a comment is never dropped for lack of room. A new size moves
// the comments on screen at once; they keep their lines (those below a shorter view's edge are
// clipped until their comments leave).
//
// The data source answers each comment's width (asked on the view's own background queue, so that
// answer must only measure), a cell to show it (main thread) and the play time at each refresh. In
// the video mode nothing shows while the play time is 0 or below. The view refreshes on the 60 Hz
// frame grid while it plays; `stop` takes every comment off the screen and halts; a later `play`
// resumes with the comments whose times are still ahead. Cells are reused by identifier.
//
// Comments without a finite time are dropped. Main thread only, except as said for the width.
#pragma once

#include "platform/dispatch/Group.h"
#include "platform/runtime/Declare.h"
#include "platform/uikit/CADisplayLink.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIReuseQueue.h"
#include "platform/uikit/UIView.h"

#include <string>
#include <vector>

class ScrollingCommentView;

// The ways the view indexes its comments; the first is the time-indexed video mode.
enum class ScrollingCommentMode : long {
    Video = 0,
};

// How a comment moves; the first kind scrolls in from the right edge.
enum class ScrollingCommentType : long {
    FromRight = 0,
};

struct ScrollingCommentConfiguration final {
    ScrollingCommentMode mode { ScrollingCommentMode::Video };
    // Seconds each comment is on screen.
    double duration { 5 };
    // Points of height each line of comments takes.
    double lineHeight { 30 };
};

// One comment: its kind and its time in seconds on the play-time clock.
class ScrollingComment : public rt::Object {
    RT_CLASS(ScrollingComment, rt::Object)
public:
    ScrollingComment() = default;

    ScrollingCommentType type { ScrollingCommentType::FromRight };
    double time { 0 };
};

// What shows one comment: a text label over the whole cell and a z-index (the layer's zPosition).
class ScrollingCommentCell : public UIView {
    RT_CLASS(ScrollingCommentCell, UIView)
public:
    ScrollingCommentCell();

    const rt::Ref<UILabel>& textLabel() const { return m_textLabel; }
    double zIndex() const;
    void setZIndex(double zIndex);
    const std::string& reuseIdentifier() const { return m_reuseIdentifier; }
    void setReuseIdentifier(std::string identifier) { m_reuseIdentifier = std::move(identifier); }
    // Before the cell is handed out again: no text, z-index 0. Subclasses call this first.
    virtual void prepareForReuse();
    void layoutSubviews() override;

private:
    rt::Ref<UILabel> m_textLabel;
    std::string m_reuseIdentifier;
};

class ScrollingCommentViewDataSource {
public:
    virtual ~ScrollingCommentViewDataSource() = default;
    // The comment's width in points. Asked on the view's background queue.
    virtual double widthForComment(ScrollingCommentView& view, ScrollingComment& comment) = 0;
    // A cell showing the comment, usually from dequeueReusableCell.
    virtual rt::Ref<ScrollingCommentCell> cellForComment(
        ScrollingCommentView& view, ScrollingComment& comment)
        = 0;
    // The play time in seconds, asked at each refresh.
    virtual double playTimeForView(ScrollingCommentView& view) = 0;
};

class ScrollingCommentViewDelegate {
public:
    virtual ~ScrollingCommentViewDelegate() = default;
    // Once the comments given to prepareComments are measured (at once when there were none).
    virtual void scrollingCommentViewPrepared(ScrollingCommentView&) { }
};

class ScrollingCommentView final : public UIView {
    RT_CLASS(ScrollingCommentView, UIView)
public:
    ScrollingCommentView() = default;
    ~ScrollingCommentView() override;

    static rt::Ref<ScrollingCommentView> initWithFrame(
        CGRect frame, ScrollingCommentConfiguration configuration);

    const ScrollingCommentConfiguration& configuration() const { return m_configuration; }
    // Both are rt::Objects taking the interfaces above, held weakly.
    void setDataSource(rt::Object* dataSource) { m_dataSource = rt::Ref<rt::Object>(dataSource); }
    void setDelegate(rt::Object* delegate) { m_delegate = rt::Ref<rt::Object>(delegate); }

    void registerClass(rt::Class* cls, const std::string& identifier);
    // A waiting cell of the identifier made ready for reuse, else a new one of the registered
    // class; nothing for an identifier never registered.
    rt::Ref<ScrollingCommentCell> dequeueReusableCell(const std::string& identifier);

    // Measures the comments and keeps them; the delegate hears that the view is prepared.
    void prepareComments(const std::vector<rt::Ref<ScrollingComment>>& comments);
    bool isPrepared() const { return m_prepared; }
    // Starts refreshing (once prepared; before that nothing happens).
    void play();
    // Takes every comment off the screen and stops refreshing; the view stays prepared.
    void stop();
    bool isPlaying() const { return bool(m_displayLink); }
    // Adds a comment once it is measured; `immediately` refreshes the screen right then.
    void sendComment(const rt::Ref<ScrollingComment>& comment, bool immediately);

    // One refresh at the data source's play time: comments enter, move and leave.
    void refresh();
    // Blocks until every width asked for so far has been answered; what the answers bring is
    // applied by main-queue work queued by then.
    void waitUntilMeasured();

    // The comments on screen, in the order they entered.
    struct Shown {
        rt::Ref<ScrollingComment> comment;
        rt::Ref<ScrollingCommentCell> cell;
        double width { 0 };
        long line { 0 };
    };
    const std::vector<Shown>& shown() const { return m_shown; }
    // Measured comments waiting for their time, in time order.
    struct Measured {
        rt::Ref<ScrollingComment> comment;
        double width { 0 };
    };
    const std::vector<Measured>& waiting() const { return m_waiting; }
    long lineCount() const;

private:
    void measure(std::vector<rt::Ref<ScrollingComment>> comments, bool prepare, bool immediately);
    void take(std::vector<Measured> measured, bool prepare, bool immediately);
    void clearScreen();
    // Every comment on screen where the play time `now` puts it in the current bounds.
    void place(double now);
    void boundsDidChange() override;
    long lineFor(const Measured& entering, double width) const;
    bool wouldOverlap(const Shown& shown, const Measured& entering, double width) const;
    ScrollingCommentViewDataSource* dataSource() const;

    ScrollingCommentConfiguration m_configuration;
    rt::Weak<rt::Object> m_dataSource;
    rt::Weak<rt::Object> m_delegate;
    UIReuseQueue m_reuse;
    bool m_prepared { false };
    bool m_stopped { false };
    // The play time the comments on screen were last placed for.
    double m_placedAt { 0 };
    rt::Ref<CADisplayLink> m_displayLink;
    // Ordered by time; equal times keep the order they came in.
    std::vector<Measured> m_waiting;
    std::vector<Shown> m_shown;
    // The time each line's latest comment entered (for the line of last resort).
    std::vector<double> m_lineEntered;
    dsp::Group m_measuring;
};
