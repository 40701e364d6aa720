#include "plugins/video/H5DanmakuManager.h"

#include "platform/coregraphics/TextLayout.h"
#include "plugins/video/DemoDanmakuCell.h"

#include <cfloat>
#include <cmath>

namespace {

constexpr const char* kDanmakuCellIdentifier = "cell";
constexpr double kDanmakuFontSize = 20;

} // namespace

H5DanmakuManager::~H5DanmakuManager()
{
    if (m_timer)
        m_timer->invalidate();
}

rt::Ref<H5DanmakuManager> H5DanmakuManager::initWithView(UIView* host)
{
    auto manager = rt::make<H5DanmakuManager>();
    manager->setHostedView(host);
    return manager;
}

rt::Class* H5DanmakuManager::cellClass() const
{
    return DemoDanmakuCell::staticClass();
}

void H5DanmakuManager::prepareDanmakus()
{
    if (m_destroyed || m_danmakuView)
        return;
    auto host = hostedView();
    CGRect bounds = host ? host->bounds() : CGRectZero;
    m_danmakuView = ScrollingCommentView::initWithFrame(bounds, ScrollingCommentConfiguration {});
    m_danmakuView->setDataSource(this);
    m_danmakuView->setDelegate(this);
    // Touches pass through to the player.
    m_danmakuView->setUserInteractionEnabled(false);
    m_danmakuView->registerClass(cellClass(), kDanmakuCellIdentifier);
    m_danmakuView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    if (host)
        host->addSubview(m_danmakuView);
    m_danmakuView->prepareComments({});
}

void H5DanmakuManager::scrollingCommentViewPrepared(ScrollingCommentView& view)
{
    view.play();
}

void H5DanmakuManager::play()
{
    if (m_destroyed || !m_danmakuView || !m_danmakuView->isPrepared())
        return;
    m_danmakuView->play();
    if (m_timer)
        return;
    rt::Weak<H5DanmakuManager> weak { rt::Ref<H5DanmakuManager>(this) };
    m_timer = NSTimer::scheduledTimerWithTimeInterval(0.1, true, [weak](NSTimer*) {
        if (auto manager = weak.lock())
            manager->onTimeCount();
    });
}

void H5DanmakuManager::onTimeCount()
{
    m_progressValue += kTick;
    if (m_progressValue > kWrap)
        m_progressValue = 0;
}

void H5DanmakuManager::pause()
{
    if (m_danmakuView)
        m_danmakuView->stop();
}

void H5DanmakuManager::destroy()
{
    m_destroyed = true;
    if (m_danmakuView)
        m_danmakuView->stop();
    if (m_timer)
        m_timer->invalidate();
}

void H5DanmakuManager::sendDanmaku(std::string_view text, const rt::Ref<UIColor>& color, double time)
{
    if (m_destroyed || !m_danmakuView || text.empty())
        return;
    // The time arrives as a float: one that is no finite float is the default, 0.
    float seconds = std::isfinite(time) && std::fabs(time) <= FLT_MAX ? static_cast<float>(time) : 0.0f;
    auto model = makeComment();
    model->type = ScrollingCommentType::FromRight;
    model->selfFlag = true;
    model->time = double(playTime()) + 0.5 + double(seconds);
    model->text = std::string(text);
    model->textFont = UIFont::systemFontOfSize(kDanmakuFontSize);
    model->textColor = color ? color : UIColor::whiteColor();
    m_danmakuView->sendComment(model, true);
}

void H5DanmakuManager::sendDanmaku(std::string_view text, const rt::Ref<UIColor>& color)
{
    sendDanmaku(text, color, 0);
}

double H5DanmakuManager::widthForComment(ScrollingCommentView&, ScrollingComment& comment)
{
    auto* model = dynamic_cast<DemoDanmakuModel*>(&comment);
    if (!model)
        return 0;
    cg::TextStyle style;
    style.font = model->textFont;
    return cg::measureText(model->text, style).width + 1;
}

rt::Ref<ScrollingCommentCell> H5DanmakuManager::cellForComment(
    ScrollingCommentView& view, ScrollingComment& comment)
{
    auto cell = view.dequeueReusableCell(kDanmakuCellIdentifier);
    auto* model = dynamic_cast<DemoDanmakuModel*>(&comment);
    if (!cell || !model)
        return cell;
    if (model->selfFlag) {
        cell->setZIndex(30);
        cell->layer()->setBorderColor(UIColor::redColor()->CGColor());
    }
    cell->textLabel()->setFont(model->textFont);
    cell->textLabel()->setTextColor(model->textColor);
    cell->textLabel()->setText(model->text);
    return cell;
}

RT_IMPLEMENT(H5DanmakuManager)
{
    cls.method<&H5DanmakuManager::prepareDanmakus>("prepareDanmakus");
    cls.method<&H5DanmakuManager::play>("play");
    cls.method<&H5DanmakuManager::onTimeCount>("onTimeCount");
    cls.method<&H5DanmakuManager::pause>("pause");
    cls.method<&H5DanmakuManager::destroy>("destroy");
}
