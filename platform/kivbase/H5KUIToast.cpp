#include "platform/kivbase/H5KUIToast.h"

#include "platform/base/NSLog.h"
#include "platform/coregraphics/UIColor.h"
#include "platform/coregraphics/UIFont.h"
#include "platform/kivbase/H5RichTextReader.h"
#include "platform/kivbase/JZUIKitAdditions.h"
#include "platform/uikit/CALayer.h"
#include "platform/uikit/UIScreen.h"

#include <algorithm>
#include <chrono>
#include <mutex>

namespace {
// Enough to look back on; a page that toasts in a loop must not grow the process.
constexpr size_t kKept = 64;
constexpr double kToastSideMargin = 20;
constexpr double kToastPadding = 12;
constexpr double kToastEdgeGap = 60;
constexpr double kToastFade = 0.3;
std::mutex g_toastLock;
std::vector<H5KUIToast::Shown> g_shown;

void recordToast(H5KUIToast::Shown shown)
{
    NSLog("Toast: " + shown.text);
    std::lock_guard guard(g_toastLock);
    if (g_shown.size() == kKept)
        g_shown.erase(g_shown.begin());
    g_shown.push_back(std::move(shown));
}

dsp::Clock::duration toastSeconds(double value)
{
    return std::chrono::duration_cast<dsp::Clock::duration>(std::chrono::duration<double>(value));
}
} // namespace

H5KUIToast::~H5KUIToast()
{
    if (m_autoHide.id)
        dsp::cancelPerform(m_autoHide);
}

rt::Ref<H5KUIToast> H5KUIToast::initWithView(UIView* host, long type)
{
    m_type = type == 1 ? 1 : 0;
    setFrame(host ? host->bounds() : UIScreen::mainScreen()->bounds());
    setUserInteractionEnabled(false);
    build();
    return rt::Ref<H5KUIToast>(this);
}

void H5KUIToast::build()
{
    if (m_box)
        return;
    m_box = rt::make<UIView>();
    m_box->setBackgroundColor(UIColor::colorWithWhite(0, 0.75));
    m_box->layer()->setCornerRadius(8);
    m_label = rt::make<UILabel>();
    m_label->setNumberOfLines(0);
    m_label->setFont(UIFont::systemFontOfSize(15));
    m_label->setTextColor(UIColor::whiteColor());
    m_icon = rt::make<UIImageView>();
    m_icon->setHidden(true);
    m_box->addSubview(m_icon);
    m_box->addSubview(m_label);
    addSubview(m_box);
}

void H5KUIToast::setMessage(rt::Ref<NSString> message)
{
    m_message = std::move(message);
    build();
    applyMessage();
}

void H5KUIToast::applyMessage()
{
    if (m_type == 1)
        m_label->setAttributedText(
            H5RichTextReader::attributedString(m_message.get(), m_richTextStyle.get()));
    else
        m_label->setTextString(m_message ? m_message : NSString::string(""));
    setNeedsLayout();
}

void H5KUIToast::setImage(rt::Ref<UIImage> image)
{
    build();
    m_image = std::move(image);
    m_icon->setImage(m_image);
    m_icon->setHidden(!m_image);
    setNeedsLayout();
}

void H5KUIToast::setImageSize(CGSize size)
{
    auto finite = [](double v) { return std::isfinite(v) && v > 0 ? std::min(v, 1000.0) : 0.0; };
    m_imageSize = { finite(size.width), finite(size.height) };
    setNeedsLayout();
}

void H5KUIToast::setToastBackgroundColor(const rt::Ref<UIColor>& color)
{
    build();
    if (color)
        m_box->setBackgroundColor(color);
}

void H5KUIToast::layoutSubviews()
{
    if (!m_box)
        return;
    CGRect b = bounds();
    UIEdgeInsets safe = UIScreen::mainScreen()->safeAreaInsets();
    double maxWidth = std::max(0.0, b.size.width - 2 * kToastSideMargin);
    double innerMax = std::max(0.0, maxWidth - 2 * kToastPadding);
    CGSize icon {};
    if (m_image) {
        CGSize own = m_image->size();
        icon = { m_imageSize.width > 0 ? m_imageSize.width : own.width,
            m_imageSize.height > 0 ? m_imageSize.height : own.height };
        icon.width = std::min(icon.width, innerMax);
    }
    m_label->setTextAlignment(m_alignment == 0 ? NSTextAlignmentLeft
            : m_alignment == 1                 ? NSTextAlignmentRight
                                               : NSTextAlignmentCenter);
    CGSize text = m_label->sizeThatFits({ innerMax, 0 });
    text.width = std::min(text.width, innerMax);
    double inner = m_layoutMode == 1 ? std::max(text.width, icon.width) : innerMax;
    double width = inner + 2 * kToastPadding;
    double height = kToastPadding * 2 + text.height + (m_image ? icon.height + (text.height > 0 ? 8 : 0) : 0);
    double y = kToastPadding;
    if (m_image) {
        m_icon->setFrame({ { (width - icon.width) / 2, y }, icon });
        y += icon.height + (text.height > 0 ? 8 : 0);
    }
    m_label->setFrame({ { kToastPadding, y }, { inner, text.height } });
    double x = (b.size.width - width) / 2;
    if (m_layoutMode == 1 && m_alignment == 0)
        x = kToastSideMargin;
    else if (m_layoutMode == 1 && m_alignment == 1)
        x = b.size.width - kToastSideMargin - width;
    double top = m_verticalAlignment == 3 ? safe.top + kToastEdgeGap
        : m_verticalAlignment == 2        ? (b.size.height - height) / 2
                                          : b.size.height - safe.bottom - kToastEdgeGap - height;
    m_box->setFrame({ { x, top }, { width, height } });
}

void H5KUIToast::show(bool animated)
{
    build();
    m_showing = true;
    std::string text = m_message ? m_message->utf8() : std::string();
    long oldAlignment = m_verticalAlignment == 3 ? 0 : m_verticalAlignment == 2 ? 1 : 2;
    recordToast({ text, oldAlignment, m_type, m_layoutMode, m_alignment, m_duration });
    setNeedsLayout();
    if (animated) {
        setAlpha(0);
        UIView::animateWithDuration(kToastFade, [this] { setAlpha(1); });
    }
    if (m_autoHide.id)
        dsp::cancelPerform(m_autoHide);
    rt::Weak<H5KUIToast> weak(rt::Ref<H5KUIToast>(this));
    m_autoHide = dsp::performAfter(toastSeconds(m_duration), [weak] {
        if (auto self = weak.lock()) {
            self->m_autoHide = {};
            self->hide(true);
        }
    });
}

void H5KUIToast::hide(bool animated)
{
    if (m_autoHide.id) {
        dsp::cancelPerform(m_autoHide);
        m_autoHide = {};
    }
    if (!m_showing)
        return;
    m_showing = false;
    rt::Ref<H5KUIToast> self(this);
    if (!animated) {
        removeFromSuperview();
        return;
    }
    UIView::animateWithDuration(
        kToastFade, [self] { self->setAlpha(0); }, [self](bool) { self->removeFromSuperview(); });
}

std::string H5KUIToast::accessibilityLabel() const
{
    return m_label ? m_label->text() : std::string();
}

void H5KUIToast::show(const rt::Ref<NSString>& text, long verticalAlignment)
{
    auto window = JZUIKitAdditions::jz_getKeyWindow();
    if (!window) {
        recordToast({ text ? text->utf8() : std::string(), verticalAlignment });
        return;
    }
    auto toast = rt::make<H5KUIToast>();
    toast->initWithView(window.get(), 0);
    toast->setVerticalAlignment(verticalAlignment == 0 ? 3 : verticalAlignment == 1 ? 2 : 1);
    toast->setMessage(text);
    window->addSubview(toast);
    toast->show(true);
}

std::vector<H5KUIToast::Shown> H5KUIToast::shownToasts()
{
    std::lock_guard guard(g_toastLock);
    return g_shown;
}

void H5KUIToast::clearShownToasts()
{
    std::lock_guard guard(g_toastLock);
    g_shown.clear();
}

RT_IMPLEMENT(H5KUIToast)
{
    cls.classMethod<static_cast<void (*)(const rt::Ref<NSString>&, long)>(&H5KUIToast::show)>(
        "show:withVerticalAlignment:");
    cls.method<&H5KUIToast::initWithView>("initWithView:type:");
    cls.method<rt::overload<void(bool)>(&H5KUIToast::show)>("show:");
    cls.method<&H5KUIToast::hide>("hide:");
    cls.method<&H5KUIToast::setMessage>("setMessage:");
    cls.method<&H5KUIToast::setLayoutMode>("setLayoutMode:");
    cls.method<&H5KUIToast::setTextAlignment>("setTextAlignment:");
    cls.method<&H5KUIToast::setVerticalAlignment>("setVerticalAlignment:");
    cls.method<&H5KUIToast::setDuration>("setDuration:");
    cls.method<&H5KUIToast::setJsContextWebviewId>("setJsContextWebviewId:");
}
