#include "editor/KWTextBar.h"

#include "editor/EditorScreens_test.h"
#include "editor/NSBundleKWME.h"
#include "platform/base/NSBundle.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSValue.h"
#include "platform/coregraphics/CGGeometry.h"
#include "platform/coregraphics/UIGraphics.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/kivbase/JZLocalizable.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/TextBuffer.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIKeyboard.h"
#include "platform/uikit/UIKitDriverText.h"
#include "platform/uikit/UIKitDriverTouches.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIViewController.h"
#include "platform/uikit/UIWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace kwtextbartest {

// Records the bar's reports.
class KWTextBarTestDelegate final : public rt::Object {
    RT_CLASS_NAMED(KWTextBarTestDelegate, "KWTextBarTestDelegate", rt::Object)
public:
    void finished(const rt::Ref<KWTextBar>&, const rt::Ref<KWText>& text)
    {
        ++m_finished;
        m_text = text;
    }
    void cancelled(const rt::Ref<KWTextBar>&) { ++m_cancelled; }
    void reachedLimit(const rt::Ref<KWTextBar>&) { ++m_limits; }

    int m_finished { 0 };
    int m_cancelled { 0 };
    int m_limits { 0 };
    rt::Ref<KWText> m_text;
};

// Answers none of the reports.
class KWTextBarTestDeaf final : public rt::Object {
    RT_CLASS_NAMED(KWTextBarTestDeaf, "KWTextBarTestDeaf", rt::Object)
};

} // namespace kwtextbartest

RT_IMPLEMENT(kwtextbartest::KWTextBarTestDelegate)
{
    using D = kwtextbartest::KWTextBarTestDelegate;
    cls.method<&D::finished>("kw_textBarController:didFinishText:");
    cls.method<&D::cancelled>("kw_textBarControllerDidCancel:");
    cls.method<&D::reachedLimit>("kw_textBarControllerDidReachMaximumLimit:");
}
RT_IMPLEMENT(kwtextbartest::KWTextBarTestDeaf) { }

namespace {

using kwtextbartest::KWTextBarTestDelegate;

std::u16string textBarTestRepeat(char16_t unit, size_t count)
{
    return std::u16string(count, unit);
}

// Valid UTF-16: every surrogate in a pair.
bool textBarTestIsValidUTF16(std::u16string_view text)
{
    for (size_t i = 0; i < text.size(); ++i) {
        char16_t unit = text[i];
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF)
                return false;
            ++i;
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            return false;
        }
    }
    return true;
}

// An input method composing as keys are pressed: the marked text grows a letter at a time.
void textBarTestCompose(std::u16string_view letters)
{
    for (size_t length = 1; length <= letters.size(); ++length)
        EXPECT_TRUE(uikitdriver::setMarkedText(nullptr, letters.substr(0, length), length));
}

class KWTextBarTest : public ::testing::Test {
protected:
    KWTextBarTest()
    {
        UIApplication::resetForTests();
        UIKeyboard::shared().resetForTests();
        NSBundle::setMainBundlePath(ZYL_RESOURCES_DIR);
        NSBundleKWME::KW_forgetMediaEditingBundle();
        JZLocalizable::useBundleTables();
        window = rt::make<UIWindow>();
        window->setRootViewController(rt::make<UIViewController>());
        window->makeKeyAndVisible();
        dsp::runUntilIdle();
        delegate = rt::make<KWTextBarTestDelegate>();
    }
    ~KWTextBarTest() override
    {
        if (bar) {
            bar->resignFirstResponder();
            bar->removeFromSuperview();
        }
        dsp::runUntilIdle();
        window->setWindowHidden(true);
        UIKeyboard::shared().resetForTests();
        UIApplication::resetForTests();
        NSBundleKWME::KW_forgetMediaEditingBundle();
        NSBundle::setMainBundlePath("");
        JZLocalizable::useBundleTables();
    }

    // A bar over the whole window, with the keyboard up.
    void showBar()
    {
        bar = rt::make<KWTextBar>(window->bounds());
        bar->setDelegate(rt::Id(delegate));
        window->addSubview(bar);
        EXPECT_TRUE(bar->becomeFirstResponder());
        dsp::advance(std::chrono::seconds(1));
    }

    UITextView& textView() { return *bar->kw_textView(); }
    std::u16string text() { return textView().utf16Text(); }
    void setText(const std::u16string& value)
    {
        textView().setAttributedText(NSAttributedString::attributedStringUTF16(value));
    }

    dsp::VirtualClockScope clock;
    rt::Ref<UIWindow> window;
    rt::Ref<KWTextBar> bar;
    rt::Ref<KWTextBarTestDelegate> delegate;
};

} // namespace

TEST(KWTextBarLimit, FittingPrefixTakesWholeClustersByUnits)
{
    struct Case {
        const char* name;
        std::u16string text;
        size_t room;
        std::u16string expected;
    } cases[] {
        { "ascii", u"0123456789ABCDEFGHIJ", 10, u"0123456789" },
        { "emoji pairs, odd room", u"😀😀😀😀", 5, u"😀😀" },
        { "emoji pair, one unit", u"😀", 1, u"" },
        { "family sequence too long", u"👨‍👩‍👧x", 7, u"" },
        { "family sequence fits", u"👨‍👩‍👧x", 8, u"👨‍👩‍👧" },
        { "flags", u"🇫🇷🇩🇪🇯🇵", 9, u"🇫🇷🇩🇪" },
        { "combining marks", u"e\u0301e\u0301e\u0301", 5, u"e\u0301e\u0301" },
        { "line break pair", u"ab\r\ncd", 3, u"ab" },
        { "lone surrogates repaired",
            u"a\xD83D"
            u"b\xDE00",
            4, u"a\uFFFDb\uFFFD" },
        { "chinese", u"你好世界", 3, u"你好世" },
        { "nothing", u"", 5, u"" },
        { "no room", u"abc", 0, u"" },
    };
    for (const auto& test : cases)
        EXPECT_EQ(KWTextBar::fittingPrefix(test.text, test.room), test.expected) << test.name;

    // A huge paste is not walked whole for the few units that fit.
    std::u16string huge = textBarTestRepeat(u'x', 1 << 20);
    EXPECT_EQ(KWTextBar::fittingPrefix(huge, 150).size(), 150u);
}

TEST(KWTextBarLimit, CutsFallAtClusterBoundaries)
{
    std::u16string emojiAtLimit = textBarTestRepeat(u'a', 149) + u"😀b";
    EXPECT_EQ(KWTextBar::cutOffset(emojiAtLimit, 150), 149u);
    std::u16string plain = textBarTestRepeat(u'a', 151);
    EXPECT_EQ(KWTextBar::cutOffset(plain, 150), 150u);
    std::u16string accent = textBarTestRepeat(u'a', 149) + u"e\u0301";
    EXPECT_EQ(KWTextBar::cutOffset(accent, 150), 149u);
    EXPECT_EQ(KWTextBar::cutOffset(u"short", 150), 5u);
}

TEST_F(KWTextBarTest, TheLimitHoldsForTypingPastingAndComposing)
{
    enum class Input { Type, Paste, Compose, ComposeAndCommit };
    struct Case {
        const char* name;
        std::u16string before;
        Input input;
        std::u16string text;
        const char* language;
        std::u16string expected;
        int limits;
        bool markedAfter;
    } cases[] {
        { "151st typed", textBarTestRepeat(u'a', 150), Input::Type, u"b", "en-US",
            textBarTestRepeat(u'a', 150), 1, false },
        { "typed up to the limit", textBarTestRepeat(u'a', 147), Input::Type, u"Hi 😀", "en-US",
            textBarTestRepeat(u'a', 147) + u"Hi ", 1, false },
        { "ascii paste, 10 left", textBarTestRepeat(u'a', 140), Input::Paste, u"0123456789ABCDEFGHIJ",
            "en-US", textBarTestRepeat(u'a', 140) + u"0123456789", 1, false },
        { "emoji paste, 5 units left", textBarTestRepeat(u'a', 145), Input::Paste, u"😀😀😀😀", "en-US",
            textBarTestRepeat(u'a', 145) + u"😀😀", 1, false },
        { "emoji paste, 1 unit left", textBarTestRepeat(u'a', 149), Input::Paste, u"😀", "en-US",
            textBarTestRepeat(u'a', 149), 1, false },
        { "paste that fits", textBarTestRepeat(u'a', 100), Input::Paste, u"你好😀", "en-US",
            textBarTestRepeat(u'a', 100) + u"你好😀", 0, false },
        { "zh-Hans composition held past the limit", textBarTestRepeat(u'a', 149), Input::Compose, u"nihao",
            "zh-Hans", textBarTestRepeat(u'a', 149) + u"nihao", 0, true },
        // The commit's end is cut once the composition is over, and the user is told.
        { "zh-Hans composition committed", textBarTestRepeat(u'a', 149), Input::ComposeAndCommit, u"你好",
            "zh-Hans", textBarTestRepeat(u'a', 149) + u"你", 1, false },
        { "zh-Hans commit fits", textBarTestRepeat(u'a', 140), Input::ComposeAndCommit, u"你好", "zh-Hans",
            textBarTestRepeat(u'a', 140) + u"你好", 0, false },
        // The cut (reported) ends the composition; the letters after it are refused as typing.
        { "other composition cut at once", textBarTestRepeat(u'a', 149), Input::Compose, u"nihao", "en-US",
            textBarTestRepeat(u'a', 149) + u"n", 4, false },
        { "composition cannot start at the limit", textBarTestRepeat(u'a', 150), Input::Compose, u"n",
            "zh-Hans", textBarTestRepeat(u'a', 150), 1, false },
        // Lone surrogates never enter: each becomes U+FFFD, within the limit or in the part that fits.
        { "lone surrogates pasted", u"ab", Input::Paste,
            u"x\xD83D"
            u"y\xDE00",
            "en-US", u"abx\uFFFDy\uFFFD", 0, false },
        { "lone surrogates typed", u"ab", Input::Type, u"\xDC00", "en-US", u"ab\uFFFD", 0, false },
        { "lone surrogates pasted past the limit", textBarTestRepeat(u'a', 148), Input::Paste,
            u"\xDE00\xDE00\xDE00", "en-US", textBarTestRepeat(u'a', 148) + u"\uFFFD\uFFFD", 1, false },
        // A composition step holding one is refused: the composition keeps its last step.
        { "lone surrogate composed", u"ab", Input::Compose, u"n\xD800", "zh-Hans", u"abn", 0, true },
    };
    showBar();
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        UIKeyboard::shared().setPrimaryLanguage(test.language);
        setText(test.before);
        delegate->m_limits = 0;
        switch (test.input) {
        case Input::Type:
            EXPECT_TRUE(uikitdriver::typeText(nullptr, test.text));
            break;
        case Input::Paste:
            textView().insertText(test.text);
            break;
        case Input::Compose:
            textBarTestCompose(test.text);
            break;
        case Input::ComposeAndCommit:
            textBarTestCompose(u"ni hao");
            EXPECT_TRUE(uikitdriver::commitMarkedText(nullptr, test.text));
            break;
        }
        EXPECT_EQ(text(), test.expected);
        EXPECT_EQ(delegate->m_limits, test.limits);
        EXPECT_EQ(textView().markedRange().has_value(), test.markedAfter);
        if (textView().markedRange())
            textView().unmarkText();
        EXPECT_LE(text().size(), bar->maxLimitCount());
        EXPECT_TRUE(textBarTestIsValidUTF16(text()));
    }
}

TEST_F(KWTextBarTest, PastingOverASelectionKeepsTheRestAndATooLongTextIsNeverCut)
{
    showBar();
    setText(textBarTestRepeat(u'a', 150));
    textView().setSelectedRange({ 0, 10 });
    textView().insertText(textBarTestRepeat(u'b', 20));
    EXPECT_EQ(text(), textBarTestRepeat(u'b', 10) + textBarTestRepeat(u'a', 140));
    EXPECT_EQ(delegate->m_limits, 1);

    // A loaded text past the limit keeps every unit: a change that leaves more than the limit is
    // refused and reported, a deletion too; one that brings it within the limit goes through.
    auto longText = rt::make<KWText>(
        NSAttributedString::attributedStringUTF16(textBarTestRepeat(u'c', 190) + u"0123456789"), nullptr,
        CGRectNull);
    bar->setShowText(longText);
    ASSERT_EQ(text().size(), 200u);
    delegate->m_limits = 0;
    textView().deleteBackward();
    EXPECT_EQ(text(), textBarTestRepeat(u'c', 190) + u"0123456789");
    EXPECT_EQ(delegate->m_limits, 1);
    EXPECT_TRUE(uikitdriver::typeText(nullptr, u"x"));
    EXPECT_EQ(text().size(), 200u);
    EXPECT_EQ(delegate->m_limits, 2);
    textView().setSelectedRange({ 0, 50 });
    textView().deleteBackward();
    EXPECT_EQ(text(), textBarTestRepeat(u'c', 140) + u"0123456789");
    EXPECT_EQ(delegate->m_limits, 2);
}

TEST_F(KWTextBarTest, LoadedLoneSurrogatesBecomeReplacementCharacters)
{
    showBar();
    auto red = KWTextBar::paletteColors()[2];
    auto loaded = NSAttributedString::attributedStringUTF16(u"a\xD83D"
                                                            u"b😀\xDE00",
        NSDictionary::dictionary({ { NSString::string(NSForegroundColorAttributeName), red } }));
    bar->setShowText(rt::make<KWText>(loaded, nullptr, CGRectNull));
    EXPECT_EQ(text(), u"a\uFFFDb😀\uFFFD");
    EXPECT_EQ(textView().attributedText()->text(), text());
    auto color = textView().attributedText()->attributeAtIndex(NSForegroundColorAttributeName, 5);
    ASSERT_TRUE(color);
    EXPECT_TRUE(color->isEqual(red.get())) << "the repaired text keeps its runs";
}

TEST_F(KWTextBarTest, ColourRulesFollowTheBackground)
{
    struct Case {
        const char* name;
        bool background;
        unsigned long index;
        rt::Ref<UIColor> textColor;
    } cases[] {
        { "off, white", false, 0, UIColor::whiteColor() },
        { "off, red", false, 2, KWTextBar::paletteColors()[2] },
        { "off, black", false, 1, UIColor::blackColor() },
        { "on, white", true, 0, UIColor::blackColor() },
        { "on, red", true, 2, UIColor::whiteColor() },
        { "on, black", true, 1, UIColor::whiteColor() },
    };
    showBar();
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        if (bar->backgroundButton()->isSelected() != test.background)
            bar->fontBG_buttonClick(bar->backgroundButton());
        EXPECT_EQ(bar->layoutManager()->type(), test.background ? 2 : 0);
        bar->setTextSliderColorAtIndex(test.index);
        EXPECT_TRUE(bar->layoutManager()->usedColor()->isEqual(KWTextBar::paletteColors()[test.index].get()));
        EXPECT_TRUE(textView().textColor()->isEqual(test.textColor.get()));
        // Typed text takes the colour, the bar's font and its line spacing.
        setText(u"");
        EXPECT_TRUE(uikitdriver::typeText(nullptr, u"x"));
        auto attributes = textView().attributedText()->attributesAtIndex(0);
        EXPECT_TRUE(attributes->objectForKey(NSForegroundColorAttributeName)->isEqual(test.textColor.get()));
        auto style
            = rt::dynamicCast<NSParagraphStyle>(attributes->objectForKey(NSParagraphStyleAttributeName));
        ASSERT_TRUE(style);
        EXPECT_EQ(style->lineSpacing(), 8);
        auto font = rt::dynamicCast<UIFont>(attributes->objectForKey(NSFontAttributeName));
        ASSERT_TRUE(font);
        EXPECT_EQ(font->pointSize(), 35);
    }
    // Off and on again keeps the colour chosen.
    bar->setTextSliderColorAtIndex(7);
    bar->fontBG_buttonClick(bar->backgroundButton());
    bar->fontBG_buttonClick(bar->backgroundButton());
    EXPECT_EQ(bar->kw_colorSlider()->index(), 7u);
    EXPECT_TRUE(bar->layoutManager()->usedColor()->isEqual(KWTextBar::paletteColors()[7].get()));
}

TEST_F(KWTextBarTest, DoneCancelAndLoadingReport)
{
    showBar();
    bar->finishButtonClick();
    EXPECT_EQ(delegate->m_finished, 1);
    EXPECT_FALSE(delegate->m_text);

    bar->fontBG_buttonClick(bar->backgroundButton());
    bar->setTextSliderColorAtIndex(2);
    EXPECT_TRUE(uikitdriver::typeText(nullptr, u"Hi\nthere"));
    bar->finishButtonClick();
    ASSERT_TRUE(delegate->m_text);
    const KWText& made = *delegate->m_text;
    EXPECT_EQ(made.attributedText()->text(), u"Hi\nthere");
    EXPECT_FALSE(CGRectIsNull(made.usedRect()));
    EXPECT_GT(made.usedRect().size.height, 35);
    auto rects = rt::dynamicCast<NSArray>(
        made.layoutData()->objectForKey("KWCGContextDrawTextBackgroundLineUsedRectsName"));
    ASSERT_TRUE(rects);
    EXPECT_EQ(rects->count(), 2u); // the lines as they are, though nothing was drawn yet
    auto type
        = rt::dynamicCast<NSNumber>(made.layoutData()->objectForKey("KWCGContextDrawTextBackgroundTypeName"));
    ASSERT_TRUE(type);
    EXPECT_EQ(type->longValue(), 2);

    bar->cancelButtonClick();
    EXPECT_EQ(delegate->m_cancelled, 1);

    // The text goes back into a new bar as it was edited.
    auto again = rt::make<KWTextBar>(window->bounds());
    again->setShowText(delegate->m_text);
    EXPECT_TRUE(again->backgroundButton()->isSelected());
    EXPECT_EQ(again->kw_colorSlider()->index(), 2u);
    EXPECT_EQ(again->kw_textView()->utf16Text(), u"Hi\nthere");
    EXPECT_TRUE(again->kw_textView()->textColor()->isEqual(UIColor::whiteColor().get()));

    // An empty text leaves the view alone and sets only the toggle.
    auto empty = rt::make<KWText>(rt::make<NSAttributedString>(), nullptr, CGRectNull);
    again->fontBG_buttonClick(again->backgroundButton());
    again->fontBG_buttonClick(again->backgroundButton());
    again->layoutManager()->setType(0);
    again->setShowText(empty);
    EXPECT_FALSE(again->backgroundButton()->isSelected());
    EXPECT_EQ(again->kw_textView()->utf16Text(), u"Hi\nthere");

    // A delegate that answers nothing hears nothing, and Done does nothing.
    auto deaf = rt::make<kwtextbartest::KWTextBarTestDeaf>();
    bar->setDelegate(rt::Id(deaf));
    bar->finishButtonClick();
    bar->cancelButtonClick();
    textView().insertText(textBarTestRepeat(u'z', 300));
    EXPECT_EQ(text().size(), 150u);
}

TEST_F(KWTextBarTest, DoneNeverPaintsIntoTheCurrentContext)
{
    showBar();
    bar->fontBG_buttonClick(bar->backgroundButton());
    bar->setTextSliderColorAtIndex(2);
    EXPECT_TRUE(uikitdriver::typeText(nullptr, u"Hi\nthere"));
    ASSERT_TRUE(UIGraphicsBeginImageContext({ 200, 200 }));
    bar->finishButtonClick();
    auto picture = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    ASSERT_TRUE(delegate->m_text);
    ASSERT_TRUE(picture && picture->CGImage());
    auto pixels = picture->CGImage()->bytes();
    EXPECT_TRUE(std::all_of(pixels.begin(), pixels.end(), [](uint8_t byte) { return byte == 0; }))
        << "Done drew backgrounds into the context it was called in";
}

TEST_F(KWTextBarTest, TheKeyboardBarRidesOnTheKeyboard)
{
    showBar();
    double height = bar->bounds().size.height;
    double keyboard = UIKeyboard::shared().frame().size.height;
    EXPECT_DOUBLE_EQ(bar->kw_keyboardBar()->frame().origin.y, height - keyboard - 44);
    EXPECT_DOUBLE_EQ(textView().frame().size.height, height - bar->kw_keyboardBar()->frame().origin.y);
    EXPECT_DOUBLE_EQ(textView().frame().origin.y, 64);

    // The layout callback sees the bar before it is built.
    auto tall = rt::make<KWTextBar>(window->bounds(), [](KWTextBar& made) {
        EXPECT_EQ(made.customTopbarHeight(), 64);
        made.setCustomTopbarHeight(88);
    });
    EXPECT_DOUBLE_EQ(tall->topbar()->frame().size.height, 88);
    EXPECT_DOUBLE_EQ(tall->kw_textView()->frame().origin.y, 88);
    EXPECT_EQ(tall->maxLimitCount(), 150u);

    // Made the runtime's way, the bar waits for its frame before building.
    rt::Id allocated = KWTextBar::staticClass()->alloc();
    ASSERT_TRUE(allocated);
    EXPECT_FALSE(rt::dynamicCast<KWTextBar>(allocated)->kw_textView());
    auto made = rt::dynamicCast<KWTextBar>(
        rt::send<rt::Id>(allocated, rt::sel("initWithFrame:"), CGRect { { 0, 0 }, { 320, 480 } }));
    ASSERT_TRUE(made);
    EXPECT_TRUE(made->kw_textView());
    EXPECT_DOUBLE_EQ(made->kw_colorSlider()->colorWidth(), (320 - 89 - 20) / 14.0);

    // initWithFrame:layout: by selector: the block sees the bar before it is built.
    rt::Id laidOut = KWTextBar::staticClass()->alloc();
    auto layout = rt::Block::make([](const rt::Ref<KWTextBar>& seen) { seen->setCustomTopbarHeight(100); });
    auto built = rt::dynamicCast<KWTextBar>(rt::send<rt::Id>(
        laidOut, rt::sel("initWithFrame:layout:"), CGRect { { 0, 0 }, { 320, 480 } }, layout));
    ASSERT_TRUE(built);
    EXPECT_DOUBLE_EQ(built->topbar()->frame().size.height, 100);

    // The controller's titles, by selector like the other fields.
    rt::send<void>(rt::Id(built), rt::sel("setOKButtonTitle:"), NSString::string("Fertig"));
    rt::send<void>(rt::Id(built), rt::sel("setCancelButtonTitle:"), NSString::string("Zurück"));
    EXPECT_EQ(built->oKButtonTitle(), "Fertig");
    EXPECT_EQ(rt::send<rt::Ref<NSString>>(rt::Id(built), rt::sel("cancelButtonTitle"))->utf8(), "Zurück");
}

TEST_F(KWTextBarTest, StoredPictureOfTheBarWithABackground)
{
    showBar();
    bar->fontBG_buttonClick(bar->backgroundButton());
    bar->setTextSliderColorAtIndex(8);
    EXPECT_TRUE(uikitdriver::typeText(nullptr, u"Hi there\nwide line of text"));
    dsp::advance(std::chrono::seconds(1));
    editor_test::expectStoredScreen(window.get(), "KWTextBar_background");
}
