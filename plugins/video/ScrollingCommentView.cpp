#include "plugins/video/ScrollingCommentView.h"

#include "platform/dispatch/Queue.h"
#include "platform/uikit/NSTimer.h"

#include <algorithm>
#include <cmath>

ScrollingCommentCell::ScrollingCommentCell()
{
    m_textLabel = rt::make<UILabel>();
    addSubview(m_textLabel);
}

double ScrollingCommentCell::zIndex() const
{
    return layer()->zPosition();
}

void ScrollingCommentCell::setZIndex(double zIndex)
{
    layer()->setZPosition(zIndex);
}

void ScrollingCommentCell::prepareForReuse()
{
    m_textLabel->setText("");
    setZIndex(0);
}

void ScrollingCommentCell::layoutSubviews()
{
    m_textLabel->setFrame(bounds());
}

RT_IMPLEMENT(ScrollingComment) { }

RT_IMPLEMENT(ScrollingCommentCell) { }

namespace {

// One queue for every view's measuring: widths come back in the order they were asked for.
const dsp::Queue& scrollingCommentMeasureQueue()
{
    static const dsp::Queue queue = dsp::Queue::serial("ScrollingCommentView.measure");
    return queue;
}

} // namespace

ScrollingCommentView::~ScrollingCommentView()
{
    if (m_displayLink)
        m_displayLink->invalidate();
}

rt::Ref<ScrollingCommentView> ScrollingCommentView::initWithFrame(
    CGRect frame, ScrollingCommentConfiguration configuration)
{
    auto view = rt::make<ScrollingCommentView>();
    view->setFrame(frame);
    if (!(std::isfinite(configuration.duration) && configuration.duration > 0))
        configuration.duration = ScrollingCommentConfiguration {}.duration;
    if (!(std::isfinite(configuration.lineHeight) && configuration.lineHeight > 0))
        configuration.lineHeight = ScrollingCommentConfiguration {}.lineHeight;
    view->m_configuration = configuration;
    // Comments run to the edges of the view and no further.
    view->setClipsToBounds(true);
    return view;
}

ScrollingCommentViewDataSource* ScrollingCommentView::dataSource() const
{
    return dynamic_cast<ScrollingCommentViewDataSource*>(m_dataSource.lock().get());
}

void ScrollingCommentView::registerClass(rt::Class* cls, const std::string& identifier)
{
    m_reuse.registerClass(identifier, cls);
}

rt::Ref<ScrollingCommentCell> ScrollingCommentView::dequeueReusableCell(const std::string& identifier)
{
    if (auto waiting = rt::dynamicCast<ScrollingCommentCell>(m_reuse.take(identifier))) {
        waiting->prepareForReuse();
        return waiting;
    }
    auto made = rt::dynamicCast<ScrollingCommentCell>(
        m_reuse.make(identifier, [](const rt::Id& object) { return object; }));
    if (made)
        made->setReuseIdentifier(identifier);
    return made;
}

void ScrollingCommentView::prepareComments(const std::vector<rt::Ref<ScrollingComment>>& comments)
{
    if (comments.empty()) {
        take({}, true, false);
        return;
    }
    measure(comments, true, false);
}

void ScrollingCommentView::sendComment(const rt::Ref<ScrollingComment>& comment, bool immediately)
{
    if (!comment || !std::isfinite(comment->time))
        return;
    measure({ comment }, false, immediately);
}

void ScrollingCommentView::measure(
    std::vector<rt::Ref<ScrollingComment>> comments, bool prepare, bool immediately)
{
    std::erase_if(comments, [](const rt::Ref<ScrollingComment>& c) { return !c || !std::isfinite(c->time); });
    // The data source and the view travel with the work and come back with it, so the last
    // reference to either is never let go off the main thread.
    rt::Ref<rt::Object> source = m_dataSource.lock();
    rt::Ref<ScrollingCommentView> self(this);
    m_measuring.async(scrollingCommentMeasureQueue(),
        [self, source, comments = std::move(comments), prepare, immediately]() mutable {
            std::vector<Measured> measured;
            auto* answering = dynamic_cast<ScrollingCommentViewDataSource*>(source.get());
            for (auto& comment : comments) {
                double width = answering ? answering->widthForComment(*self, *comment) : 0;
                if (!std::isfinite(width) || width < 0)
                    width = 0;
                measured.push_back({ std::move(comment), width });
            }
            dsp::Queue::main().async([self = std::move(self), source = std::move(source),
                                         measured = std::move(measured), prepare, immediately]() mutable {
                self->take(std::move(measured), prepare, immediately);
                source = nullptr;
            });
        });
}

void ScrollingCommentView::take(std::vector<Measured> measured, bool prepare, bool immediately)
{
    for (auto& entry : measured) {
        auto at = std::upper_bound(m_waiting.begin(), m_waiting.end(), entry.comment->time,
            [](double time, const Measured& waiting) { return time < waiting.comment->time; });
        m_waiting.insert(at, std::move(entry));
    }
    if (prepare && !m_prepared) {
        m_prepared = true;
        if (auto* delegate = dynamic_cast<ScrollingCommentViewDelegate*>(m_delegate.lock().get()))
            delegate->scrollingCommentViewPrepared(*this);
    }
    if (immediately && isPlaying())
        refresh();
}

void ScrollingCommentView::waitUntilMeasured()
{
    m_measuring.wait();
}

void ScrollingCommentView::play()
{
    if (!m_prepared || isPlaying())
        return;
    // Comments that came due while the view was stopped are not shown late.
    auto* source = dataSource();
    if (m_stopped && source) {
        double now = source->playTimeForView(*this);
        if (std::isfinite(now))
            std::erase_if(m_waiting, [now](const Measured& waiting) { return waiting.comment->time <= now; });
    }
    m_stopped = false;
    rt::Weak<ScrollingCommentView> weak { rt::Ref<ScrollingCommentView>(this) };
    m_displayLink = CADisplayLink::displayLinkWithHandler([weak](CADisplayLink*) {
        if (auto view = weak.lock())
            view->refresh();
    });
    m_displayLink->addToRunLoop(NSRunLoop::mainRunLoop(), NSRunLoopCommonModes());
    refresh();
}

void ScrollingCommentView::stop()
{
    m_stopped = true;
    if (m_displayLink) {
        m_displayLink->invalidate();
        m_displayLink = nullptr;
    }
    clearScreen();
}

void ScrollingCommentView::clearScreen()
{
    for (auto& entry : m_shown) {
        if (entry.cell) {
            entry.cell->removeFromSuperview();
            m_reuse.enqueue(entry.cell->reuseIdentifier(), entry.cell);
        }
    }
    m_shown.clear();
    std::fill(m_lineEntered.begin(), m_lineEntered.end(), -INFINITY);
}

long ScrollingCommentView::lineCount() const
{
    double lines = std::floor(bounds().size.height / m_configuration.lineHeight);
    return std::isfinite(lines) && lines >= 1 ? static_cast<long>(std::min(lines, 10000.0)) : 1;
}

bool ScrollingCommentView::wouldOverlap(const Shown& shown, const Measured& entering, double width) const
{
    double d = m_configuration.duration;
    // a ahead of b: a entered no later than b.
    const bool shownFirst = shown.comment->time <= entering.comment->time;
    double ta = shownFirst ? shown.comment->time : entering.comment->time;
    double wa = shownFirst ? shown.width : entering.width;
    double tb = shownFirst ? entering.comment->time : shown.comment->time;
    double wb = shownFirst ? entering.width : shown.width;
    if (tb >= ta + d)
        return false;
    // b's left edge minus a's right edge is linear in the play time, so it is enough to look at
    // both ends of the span they share: b's entry and a's exit.
    double gapAtEntry = (tb - ta) * (width + wa) / d - wa;
    double gapAtExit = width - (ta + d - tb) * (width + wb) / d;
    return gapAtEntry < 0 || gapAtExit < 0;
}

long ScrollingCommentView::lineFor(const Measured& entering, double width) const
{
    long lines = lineCount();
    for (long line = 0; line < lines; ++line) {
        bool free = std::none_of(m_shown.begin(), m_shown.end(),
            [&](const Shown& shown) { return shown.line == line && wouldOverlap(shown, entering, width); });
        if (free)
            return line;
    }
    long best = 0;
    for (long line = 1; line < lines; ++line) {
        if (m_lineEntered[size_t(line)] < m_lineEntered[size_t(best)])
            best = line;
    }
    return best;
}

void ScrollingCommentView::refresh()
{
    auto* source = dataSource();
    double now = source ? source->playTimeForView(*this) : 0;
    if (!std::isfinite(now) || now <= 0) {
        clearScreen();
        return;
    }
    double d = m_configuration.duration;
    double width = bounds().size.width;
    m_lineEntered.resize(size_t(lineCount()), -INFINITY);

    // Gone past the left edge.
    for (auto it = m_shown.begin(); it != m_shown.end();) {
        if (now >= it->comment->time + d || now < it->comment->time) {
            if (it->cell) {
                it->cell->removeFromSuperview();
                m_reuse.enqueue(it->cell->reuseIdentifier(), it->cell);
            }
            it = m_shown.erase(it);
        } else {
            ++it;
        }
    }
    // Due now: in time order, each to its line; those whose time on screen is over are dropped.
    size_t due = 0;
    while (due < m_waiting.size() && m_waiting[due].comment->time <= now)
        ++due;
    for (size_t i = 0; i < due; ++i) {
        auto& entering = m_waiting[i];
        if (now >= entering.comment->time + d)
            continue;
        long line = lineFor(entering, width);
        auto cell = source ? source->cellForComment(*this, *entering.comment) : nullptr;
        if (cell)
            addSubview(cell);
        m_lineEntered[size_t(line)] = std::max(m_lineEntered[size_t(line)], entering.comment->time);
        m_shown.push_back({ entering.comment, cell, entering.width, line });
    }
    m_waiting.erase(m_waiting.begin(), m_waiting.begin() + static_cast<long>(due));

    place(now);
}

void ScrollingCommentView::place(double now)
{
    m_placedAt = now;
    double d = m_configuration.duration;
    double width = bounds().size.width;
    double lineHeight = m_configuration.lineHeight;
    for (auto& shown : m_shown) {
        if (!shown.cell)
            continue;
        double x = width - (now - shown.comment->time) / d * (width + shown.width);
        shown.cell->setFrame({ { x, double(shown.line) * lineHeight }, { shown.width, lineHeight } });
    }
}

void ScrollingCommentView::boundsDidChange()
{
    UIView::boundsDidChange();
    // A new width changes every comment's path: the screen follows at once, not a frame later.
    if (!m_shown.empty())
        place(m_placedAt);
}

RT_IMPLEMENT(ScrollingCommentView) { }
