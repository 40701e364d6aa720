#include "editor/KWTextBar.h"

#include "editor/KWLayoutBlock.h"
#include "editor/NSBundleKWME.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSValue.h"
#include "platform/base/Unicode.h"
#include "platform/coregraphics/CGGeometry.h"
#include "platform/coregraphics/UIGraphics.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/CALayer.h"
#include "platform/uikit/TextBuffer.h"
#include "platform/uikit/UIDevice.h"
#include "platform/uikit/UIKeyboard.h"
#include "platform/uikit/UISlider.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kTextBarFontSize = 35;
constexpr double kTextBarLineSpacing = 8;
constexpr double kTextBarInset = 8;
constexpr double kTextBarKeyboardBarHeight = 44;
constexpr double kTextBarButtonFontSize = 16;
constexpr long kTextBarBackgroundFilled = 2;
constexpr const char* kTextBarChineseLanguage = "zh-Hans";
constexpr char16_t kReplacementCharacter = 0xFFFD;

rt::Ref<UIColor> textBarRGB(int red, int green, int blue)
{
    return UIColor::colorWithRed(red / 255.0, green / 255.0, blue / 255.0, 1);
}

} // namespace

// A button whose title sits at its left edge (the cancel button's title, which the button is 30
// points wider than).
class KWTextBarLeftButton final : public UIButton {
    RT_CLASS(KWTextBarLeftButton, UIButton)
public:
    KWTextBarLeftButton() = default;

protected:
    void layoutSubviews() override
    {
        UIButton::layoutSubviews();
        if (auto label = titleLabel()) {
            CGRect frame = label->frame();
            label->setFrame({ { bounds().origin.x, frame.origin.y }, frame.size });
        }
    }
};

RT_IMPLEMENT(KWTextBarLeftButton) { }

rt::Protocol* KWTextBarDelegate()
{
    static rt::Protocol* protocol = [] {
        auto* made = rt::Protocol::named("KWTextBarDelegate");
        made->addProtocol(rt::Protocol::named("NSObject"));
        made->addMethod({ rt::sel("kw_textBarController:didFinishText:"), "v@:@@", true, true });
        made->addMethod({ rt::sel("kw_textBarControllerDidCancel:"), "v@:@", true, true });
        made->addMethod({ rt::sel("kw_textBarControllerDidReachMaximumLimit:"), "v@:@", true, true });
        return made;
    }();
    return protocol;
}

std::vector<rt::Ref<UIColor>> KWTextBar::paletteColors()
{
    return {
        UIColor::whiteColor(),
        UIColor::blackColor(),
        textBarRGB(235, 51, 16),
        textBarRGB(245, 181, 71),
        textBarRGB(248, 229, 7),
        textBarRGB(185, 243, 46),
        textBarRGB(4, 170, 11),
        textBarRGB(36, 199, 243),
        textBarRGB(24, 117, 243),
        textBarRGB(1, 53, 190),
        textBarRGB(141, 87, 240),
        textBarRGB(244, 147, 244),
        textBarRGB(242, 102, 139),
        textBarRGB(236, 36, 179),
    };
}

std::u16string KWTextBar::validText(std::u16string_view text)
{
    std::u16string valid(text);
    for (size_t i = 0; i < valid.size(); ++i) {
        if (unicode::isHighSurrogate(valid[i]) && i + 1 < valid.size()
            && unicode::isLowSurrogate(valid[i + 1]))
            ++i;
        else if (unicode::isHighSurrogate(valid[i]) || unicode::isLowSurrogate(valid[i]))
            valid[i] = kReplacementCharacter;
    }
    return valid;
}

std::u16string KWTextBar::fittingPrefix(std::u16string_view text, size_t room)
{
    // Cluster boundaries up to `room` depend on what lies before them and on the character right
    // after; a window a little past the room gives the same boundaries without walking a huge
    // paste again for every cluster.
    std::u16string_view window = text.substr(0, std::min(text.size(), room + 3));
    size_t taken = 0;
    while (taken < window.size()) {
        size_t next = ui::clusterEndAtOrAfter(window, taken + 1);
        if (next <= taken || next > room || (next == window.size() && window.size() < text.size()))
            break;
        taken = next;
    }
    return validText(text.substr(0, taken));
}

size_t KWTextBar::cutOffset(std::u16string_view text, size_t limit)
{
    if (text.size() <= limit)
        return text.size();
    return ui::clusterStartAtOrBefore(text, limit);
}

// What alloc makes: nothing is built until initWithFrame: gives the bar its size.
KWTextBar::KWTextBar() = default;

KWTextBar::KWTextBar(CGRect frame)
    : KWTextBar(frame, nullptr)
{
}

KWTextBar::KWTextBar(CGRect frame, const std::function<void(KWTextBar&)>& layout)
    : UIView(frame)
{
    build(layout);
}

KWTextBar::~KWTextBar()
{
    NSNotificationCenter::defaultCenter()->removeObserver(this);
}

rt::Ref<KWTextBar> KWTextBar::initWithFrame(CGRect frame)
{
    rebuild(frame, nullptr);
    return rt::Ref<KWTextBar>(this);
}

rt::Ref<KWTextBar> KWTextBar::initWithFrameLayout(CGRect frame, const rt::Ref<rt::Block>& layout)
{
    rebuild(frame, KWLayoutBlockCall<KWTextBar>(layout));
    return rt::Ref<KWTextBar>(this);
}

void KWTextBar::rebuild(CGRect frame, const std::function<void(KWTextBar&)>& layout)
{
    if (m_built) {
        for (auto subview : std::vector<rt::Ref<UIView>>(subviews()))
            subview->removeFromSuperview();
        NSNotificationCenter::defaultCenter()->removeObserver(this);
    }
    setFrame(frame);
    build(layout);
}

void KWTextBar::setCustomTopbarHeight(double height)
{
    m_customTopbarHeight = std::isfinite(height) && height > 0 ? height : 0;
}

void KWTextBar::build(const std::function<void(KWTextBar&)>& layout)
{
    m_customTopbarHeight = 64;
    m_naviHeight = 44;
    if (layout)
        layout(*this);
    CGSize size = bounds().size;

    m_maxLimitCount = kDefaultMaxLimitCount;
    setBackgroundColor(UIColor::clearColor());
    auto blur = rt::make<UIVisualEffectView>(UIBlurEffectStyleDark);
    blur->setFrame(bounds());
    blur->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    blur->setAlpha(0.8);
    addSubview(blur);

    auto* center = NSNotificationCenter::defaultCenter();
    center->addObserver(
        this, rt::sel("keyboardWillShow:"), NSString::string("UIKeyboardWillShowNotification"), nullptr);
    center->addObserver(
        this, rt::sel("keyboardWillHide:"), NSString::string("UIKeyboardWillHideNotification"), nullptr);

    // The top bar with Cancel and Done.
    double h = m_customTopbarHeight;
    auto topbar = rt::make<UIView>(CGRect { { 0, 0 }, { size.width, h } });
    topbar->setBackgroundColor(UIColor::clearColor());
    topbar->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleBottomMargin);
    addSubview(topbar);
    m_topbar = topbar;

    auto buttonFont = UIFont::systemFontOfSize(kTextBarButtonFontSize);
    auto cancelTitle = NSBundleKWME::KWME_localizedStringForKey("_KWME_cancelButtonTitle");
    double cancelWidth = 0;
    if (cancelTitle && cancelTitle->length() > 0) {
        auto measured = NSAttributedString::attributedStringUTF16(cancelTitle->utf16(),
            NSDictionary::dictionary({ { NSString::string(NSFontAttributeName), buttonFont } }));
        cancelWidth = cg::attributedSize(*measured).width;
    }
    auto cancel = rt::make<KWTextBarLeftButton>();
    cancel->setFrame({ { 20, h * 0.5 - 17 }, { cancelWidth + 30, 40 } });
    cancel->setBackgroundColor(UIColor::clearColor());
    cancel->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
    cancel->titleLabel()->setFont(buttonFont);
    cancel->titleLabel()->setTextAlignment(NSTextAlignmentLeft);
    cancel->setTitleString(cancelTitle, UIControlStateNormal);
    cancel->addTarget(rt::Id(this), rt::sel("cancelButtonClick"), UIControlEventTouchUpInside);
    topbar->addSubview(cancel);
    m_cancelButton = rt::Ref<UIButton>(cancel);

    auto finish = UIButton::buttonWithType(UIButtonTypeCustom);
    CGSize topSize = topbar->bounds().size;
    finish->setFrame({ { topSize.width - 60 - 12, topSize.height * 0.5 - 17 }, { 60, 34 } });
    finish->titleLabel()->setFont(UIFont::boldSystemFontOfSize(kTextBarButtonFontSize));
    finish->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
    finish->layer()->setCornerRadius(5);
    finish->setBackgroundColor(textBarRGB(3, 184, 89));
    finish->setTitleString(
        NSBundleKWME::KWME_localizedStringForKey("_KWME_oKButtonTitle"), UIControlStateNormal);
    finish->addTarget(rt::Id(this), rt::sel("finishButtonClick"), UIControlEventTouchUpInside);
    topbar->addSubview(finish);
    m_finishButton = finish;

    // The text view over the background layout manager.
    auto container = rt::make<NSTextContainer>();
    m_layoutManager = rt::make<KWTextViewBackgroundLayoutManager>();
    m_layoutManager->addTextContainer(container);
    m_layoutManager->setAllowsNonContiguousLayout(false);
    double top = topbar->frame().size.height;
    auto textView = rt::make<UITextView>(
        CGRect { { 0, top }, { size.width, std::max(0.0, size.height - top) } }, container);
    textView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleBottomMargin);
    textView->setBackgroundColor(UIColor::clearColor());
    textView->setTextAlignment(NSTextAlignmentLeft);
    m_typingFont = UIFont::systemFontOfSize(kTextBarFontSize);
    textView->setFont(m_typingFont);
    textView->setTextContainerInset({ kTextBarInset, kTextBarInset, kTextBarInset, kTextBarInset });
    auto paragraph = rt::make<NSMutableParagraphStyle>();
    paragraph->setLineSpacing(kTextBarLineSpacing);
    paragraph->setAlignment(NSTextAlignmentLeft);
    m_typingParagraphStyle = paragraph;
    textView->setAttributedText(NSAttributedString::attributedStringUTF16(u"",
        NSDictionary::dictionary({ { NSString::string(NSFontAttributeName), m_typingFont },
            { NSString::string(NSParagraphStyleAttributeName), m_typingParagraphStyle } })));
    textView->setReturnKeyType(UIReturnKeyDefault);
    textView->setSpellCheckingEnabled(false);
    textView->setDelegate(rt::Id(this));
    addSubview(textView);
    m_textView = textView;

    // The bar on the keyboard: background toggle and colour selector.
    double g = UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiom::Pad ? 40 : 10;
    auto keyboardBar
        = rt::make<UIView>(CGRect { { 0, size.height - g }, { size.width, kTextBarKeyboardBarHeight } });
    keyboardBar->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin
        | UIViewAutoresizingFlexibleBottomMargin);
    keyboardBar->setBackgroundColor(UIColor::colorWithWhite(0.8, 0.8));
    addSubview(keyboardBar);
    m_keyboardBar = keyboardBar;

    auto toggle = UIButton::buttonWithType(UIButtonTypeCustom);
    toggle->setFrame({ { 5, 0 }, { 44, 44 } });
    toggle->setImage(NSBundleKWME::KWME_imageNamed("EditImageTextBG.png"), UIControlStateNormal);
    auto highlighted = NSBundleKWME::KWME_imageNamed("EditImageTextBG_HL.png");
    toggle->setImage(highlighted, UIControlStateHighlighted);
    toggle->setImage(highlighted, UIControlStateSelected);
    toggle->addTarget(rt::Id(this), rt::sel("fontBG_buttonClick:"), UIControlEventTouchUpInside);
    keyboardBar->addSubview(toggle);
    m_backgroundButton = toggle;

    double room = keyboardBar->bounds().size.width - (44 + 5 + 40);
    double width = std::min(room - 2 * g, 380.0);
    auto slider = rt::make<JRPickColorView>(
        CGRect { { 49 + (room - width) / 2, 5 }, { std::max(0.0, width), 34 } }, paletteColors());
    slider->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin);
    slider->setDelegate(rt::Id(this));
    slider->setMagnifierMaskImage(NSBundleKWME::KWME_imageNamed("EditImageWaterDrop.png"));
    keyboardBar->addSubview(slider);
    m_colorSlider = slider;

    m_built = true;
    setTextSliderColorAtIndex(0);
}

void KWTextBar::setShowText(const rt::Ref<KWText>& text)
{
    m_showText = text;
    auto textView = kw_textView();
    if (text && text->attributedText() && text->attributedText()->length() > 0 && textView) {
        m_layoutManager->setLayoutData(text->layoutData().get());
        auto attributed = text->attributedText();
        // A text read from an archive may hold lone surrogates; the bar never holds invalid text.
        // U+FFFD takes one unit, as each lone surrogate did, so the runs keep their ranges.
        std::u16string valid = validText(attributed->text());
        if (valid != attributed->text()) {
            auto repaired = attributed->mutableCopy();
            for (size_t i = 0; i < valid.size(); ++i) {
                if (valid[i] != attributed->text()[i])
                    repaired->replaceCharactersInRangeWithText({ i, 1 }, std::u16string_view(&valid[i], 1));
            }
            attributed = repaired;
        }
        if (auto font = rt::dynamicCast<UIFont>(attributed->attributeAtIndex(NSFontAttributeName, 0)))
            m_typingFont = font;
        if (auto style = rt::dynamicCast<NSParagraphStyle>(
                attributed->attributeAtIndex(NSParagraphStyleAttributeName, 0)))
            m_typingParagraphStyle = style;
        textView->setAttributedText(attributed);
        rt::Ref<UIColor> color;
        if (m_layoutManager->type() != 0)
            color = m_layoutManager->usedColor();
        else
            color = rt::dynamicCast<UIColor>(attributed->attributeAtIndex(NSForegroundColorAttributeName, 0));
        setTextSliderColor(color ? color : textView->textColor());
    }
    if (auto toggle = backgroundButton())
        toggle->setSelected(m_layoutManager && m_layoutManager->type() != 0);
}

void KWTextBar::setTextSliderColorAtIndex(unsigned long index)
{
    auto slider = kw_colorSlider();
    if (!slider)
        return;
    slider->setIndex(index);
    setTextColor(slider->color());
}

void KWTextBar::setTextSliderColor(const rt::Ref<UIColor>& color)
{
    auto slider = kw_colorSlider();
    if (!slider)
        return;
    slider->setColor(color);
    setTextColor(slider->color());
}

void KWTextBar::setTextColor(const rt::Ref<UIColor>& color)
{
    auto textView = kw_textView();
    if (!textView || !m_layoutManager)
        return;
    rt::Ref<UIColor> textColor = color;
    if (m_layoutManager->type() != 0)
        textColor = jr_isEqualToColor(color.get(), UIColor::whiteColor().get()) ? UIColor::blackColor()
                                                                                : UIColor::whiteColor();
    textView->setTextColor(textColor);
    m_layoutManager->setUsedColor(color);
    updateTypingAttributes();
}

void KWTextBar::updateTypingAttributes()
{
    auto textView = kw_textView();
    if (!textView)
        return;
    textView->setTypingAttributes(NSDictionary::dictionary({
        { NSString::string(NSFontAttributeName), m_typingFont },
        { NSString::string(NSParagraphStyleAttributeName), m_typingParagraphStyle },
        { NSString::string(NSForegroundColorAttributeName), textView->textColor() },
    }));
}

bool KWTextBar::becomeFirstResponder()
{
    auto textView = kw_textView();
    return textView && textView->becomeFirstResponder();
}

bool KWTextBar::resignFirstResponder()
{
    auto textView = kw_textView();
    return textView && textView->resignFirstResponder();
}

void KWTextBar::cancelButtonClick()
{
    ui::tellDelegate(delegate(), "kw_textBarControllerDidCancel:", rt::Ref<KWTextBar>(this));
}

void KWTextBar::refreshLineRects()
{
    // The layout manager collects its line rectangles while it draws the backgrounds. Setting the
    // clean flag makes this one pass over all the glyphs drop the old rectangles and collect them
    // afresh; it paints into a throwaway 1-point context, never into whatever context is current
    // (Done may come while something else draws).
    NSRange all { 0, static_cast<size_t>(std::max(0L, m_layoutManager->numberOfGlyphs())) };
    m_layoutManager->setCleanAllRectArray(1);
    bool pushed = UIGraphicsBeginImageContext({ 1, 1 });
    m_layoutManager->drawBackgroundForGlyphRange(all, { 0, 0 });
    if (pushed)
        UIGraphicsEndImageContext();
}

void KWTextBar::finishButtonClick()
{
    rt::Id listener = delegate();
    rt::SEL selector = rt::sel("kw_textBarController:didFinishText:");
    if (!listener || !rt::respondsTo(listener, selector))
        return;
    rt::Ref<KWTextBar> keep(this);
    rt::Ref<KWText> result;
    auto textView = kw_textView();
    if (textView && textView->hasText()) {
        refreshLineRects();
        result = rt::make<KWText>(textView->attributedText(), m_layoutManager->layoutData(),
            m_layoutManager->usedRectForTextContainer(textView->textContainer().get()));
    }
    rt::send<void>(listener, selector, keep, result);
}

void KWTextBar::fontBG_buttonClick(const rt::Id& sender)
{
    auto toggle = rt::dynamicCast<UIButton>(sender);
    if (!toggle)
        toggle = backgroundButton();
    if (!toggle || !m_layoutManager)
        return;
    toggle->setSelected(!toggle->isSelected());
    m_layoutManager->setType(toggle->isSelected() ? kTextBarBackgroundFilled : 0);
    if (auto slider = kw_colorSlider())
        setTextColor(slider->color());
}

void KWTextBar::keyboardWillShow(const rt::Ref<NSNotification>& notification)
{
    followKeyboard(notification);
}

void KWTextBar::keyboardWillHide(const rt::Ref<NSNotification>& notification)
{
    followKeyboard(notification);
}

void KWTextBar::followKeyboard(const rt::Ref<NSNotification>& notification)
{
    auto info = notification ? notification->userInfo() : nullptr;
    if (!info)
        return;
    auto endFrame = rt::dynamicCast<NSValue>(info->objectForKey("UIKeyboardFrameEndUserInfoKey"));
    auto duration = rt::dynamicCast<NSNumber>(info->objectForKey("UIKeyboardAnimationDurationUserInfoKey"));
    if (!endFrame)
        return;
    double keyboardHeight = endFrame->CGRectValue().size.height;
    double seconds = duration ? duration->doubleValue() : 0;
    if (!std::isfinite(keyboardHeight) || !std::isfinite(seconds) || seconds < 0)
        return;
    rt::Weak<KWTextBar> weakSelf = rt::Ref<KWTextBar>(this);
    UIView::animateWithDuration(seconds, [weakSelf, keyboardHeight] {
        auto bar = weakSelf.lock();
        if (!bar)
            return;
        auto keyboardBar = bar->kw_keyboardBar();
        auto textView = bar->kw_textView();
        double height = bar->bounds().size.height;
        if (keyboardBar) {
            CGRect frame = keyboardBar->frame();
            frame.origin.y = height - keyboardHeight - frame.size.height;
            keyboardBar->setFrame(frame);
            if (textView) {
                CGRect textFrame = textView->frame();
                textFrame.size.height = std::max(0.0, height - frame.origin.y);
                textView->setFrame(textFrame);
            }
        }
    });
}

void KWTextBar::tellLimit()
{
    ui::tellDelegate(delegate(), "kw_textBarControllerDidReachMaximumLimit:", rt::Ref<KWTextBar>(this));
}

bool KWTextBar::textViewShouldChangeTextInRange(
    const rt::Ref<UITextView>& textView, NSRange range, const rt::Ref<NSString>& text)
{
    if (!textView)
        return true;
    const size_t limit = m_maxLimitCount;
    std::u16string_view replacement = text ? std::u16string_view(text->utf16()) : std::u16string_view();
    std::u16string valid = validText(replacement);
    bool repaired = valid != replacement;
    // A composition may run on as long as it began inside the limit; its end is cut afterwards. A
    // step with a lone surrogate is refused (the composition keeps its last step; a refused commit
    // drops it), since the bar cannot put in a repaired step as marked text.
    if (auto marked = textView->markedRange())
        return !repaired && marked->location < limit;

    const std::u16string& current = textView->utf16Text();
    size_t location = std::min<size_t>(range.location, current.size());
    size_t replaced = std::min<size_t>(range.length, current.size() - location);
    size_t kept = current.size() - replaced;
    if (kept + replacement.size() <= limit) {
        if (!repaired)
            return true;
        // Each lone surrogate becomes U+FFFD (one unit too, so the repaired text fits as well).
        textView->replaceRange({ location, replaced }, valid);
        return false;
    }
    // Any change that leaves more than the limit is refused, a deletion from a loaded text that is
    // already too long included: only one that brings it within the limit goes through.
    if (kept < limit) {
        std::u16string part = fittingPrefix(replacement, limit - kept);
        if (!part.empty())
            textView->replaceRange({ location, replaced }, part);
    }
    tellLimit();
    return false;
}

void KWTextBar::textViewDidChange(const rt::Ref<UITextView>& textView)
{
    if (!textView)
        return;
    if (m_layoutManager && m_layoutManager->type() != 0) {
        if (auto slider = kw_colorSlider())
            setTextColor(slider->color());
    }
    const std::u16string& current = textView->utf16Text();
    if (current.size() <= m_maxLimitCount)
        return;
    auto mode = UITextInputMode::currentInputMode();
    auto language = mode ? mode->primaryLanguage() : nullptr;
    bool chinese = language && language->utf8() == kTextBarChineseLanguage;
    // Pinyin input keeps its composition whole until it ends; other input is cut at once.
    if (chinese && textView->markedRange())
        return;
    size_t cut = cutOffset(current, m_maxLimitCount);
    textView->setAttributedText(textView->attributedText()->attributedSubstringFromRange({ 0, cut }));
    // A composition that ran past the limit lost its end: the user is told, as for a refused change.
    tellLimit();
}

void KWTextBar::pickColorViewDidSelectColor(const rt::Ref<JRPickColorView>&, const rt::Ref<UIColor>& color)
{
    setTextColor(color);
}

RT_IMPLEMENT(KWTextBar)
{
    KWTextBarDelegate();
    cls.method<&KWTextBar::initWithFrame>("initWithFrame:");
    cls.method<&KWTextBar::initWithFrameLayout>("initWithFrame:layout:");
    cls.property<&KWTextBar::showText, &KWTextBar::setShowText>("showText", rt::Ownership::Strong);
    cls.property<&KWTextBar::oKButtonTitleColorNormal, &KWTextBar::setOKButtonTitleColorNormal>(
        "oKButtonTitleColorNormal", rt::Ownership::Strong);
    cls.property<&KWTextBar::cancelButtonTitleColorNormal, &KWTextBar::setCancelButtonTitleColorNormal>(
        "cancelButtonTitleColorNormal", rt::Ownership::Strong);
    cls.property<&KWTextBar::oKButtonTitle, &KWTextBar::setOKButtonTitle>(
        "oKButtonTitle", rt::Ownership::Copy);
    cls.property<&KWTextBar::cancelButtonTitle, &KWTextBar::setCancelButtonTitle>(
        "cancelButtonTitle", rt::Ownership::Copy);
    cls.property<&KWTextBar::maxLimitCount, &KWTextBar::setMaxLimitCount>("maxLimitCount");
    cls.property<&KWTextBar::customTopbarHeight, &KWTextBar::setCustomTopbarHeight>("customTopbarHeight");
    cls.property<&KWTextBar::naviHeight, &KWTextBar::setNaviHeight>("naviHeight");
    cls.property<&KWTextBar::delegate, &KWTextBar::setDelegate>("delegate", rt::Ownership::Weak);
    cls.method<&KWTextBar::topbar>("topbar");
    cls.method<&KWTextBar::kw_textView>("kw_textView");
    cls.method<&KWTextBar::layoutManager>("layoutManager");
    cls.method<&KWTextBar::kw_colorSlider>("kw_colorSlider");
    cls.method<&KWTextBar::kw_keyboardBar>("kw_keyboardBar");
    cls.method<&KWTextBar::setTextSliderColorAtIndex>("setTextSliderColorAtIndex:");
    cls.method<&KWTextBar::setTextSliderColor>("setTextSliderColor:");
    cls.method<&KWTextBar::setTextColor>("setTextColor:");
    cls.method<&KWTextBar::cancelButtonClick>("cancelButtonClick");
    cls.method<&KWTextBar::finishButtonClick>("finishButtonClick");
    cls.method<&KWTextBar::fontBG_buttonClick>("fontBG_buttonClick:");
    cls.method<&KWTextBar::keyboardWillShow>("keyboardWillShow:");
    cls.method<&KWTextBar::keyboardWillHide>("keyboardWillHide:");
    cls.method<&KWTextBar::textViewShouldChangeTextInRange>(
        "textView:shouldChangeTextInRange:replacementText:");
    cls.method<&KWTextBar::textViewDidChange>("textViewDidChange:");
    cls.method<&KWTextBar::pickColorViewDidSelectColor>("JRPickColorView:didSelectColor:");
}
