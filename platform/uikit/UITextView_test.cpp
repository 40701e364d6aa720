#include "platform/base/NSAttributedString.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"
#include "platform/coregraphics/NSStringDrawing.h"
#include "platform/coregraphics/UIColor.h"
#include "platform/coregraphics/UIFont.h"
#include "platform/coregraphics/UIImage.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/runtime/Exception.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UIKeyboard.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UITextView.h"
#include "platform/uikit/UIWindow.h"

#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>

namespace {

rt::Ref<NSString> nsKey(const char* name)
{
    return NSString::string(name);
}

rt::Ref<NSDictionary> fontOf(double size)
{
    return NSDictionary::dictionary({ { nsKey(NSFontAttributeName), UIFont::systemFontOfSize(size) } });
}

TEST(NSAttributedString, RunsSplitMergeAndFollowEdits)
{
    auto text = NSAttributedString::attributedString("hello world", fontOf(12))->mutableCopy();
    text->addAttribute(nsKey(NSForegroundColorAttributeName), UIColor::redColor(), { 6, 5 });
    ASSERT_EQ(text->runs().size(), 2u);
    NSRange run {};
    EXPECT_TRUE(text->attributeAtIndex(NSForegroundColorAttributeName, 8, &run));
    EXPECT_EQ(run, (NSRange { 6, 5 }));
    // Removing it again merges the runs.
    text->removeAttribute(nsKey(NSForegroundColorAttributeName), { 6, 5 });
    EXPECT_EQ(text->runs().size(), 1u);
    // Replaced text takes the attributes of the first character it replaces.
    text->addAttribute(nsKey(NSKernAttributeName), NSNumber::numberWithDouble(2), { 0, 5 });
    text->replaceCharactersInRangeWithText({ 0, 5 }, u"\U0001F600");
    EXPECT_EQ(text->length(), 8u);
    EXPECT_TRUE(text->attributeAtIndex(NSKernAttributeName, 1));
    EXPECT_FALSE(text->attributeAtIndex(NSKernAttributeName, 2));
    // Appending itself doubles it.
    text->appendAttributedString(text);
    EXPECT_EQ(text->string()->utf16(), u"\U0001F600 world\U0001F600 world");
    EXPECT_EQ(text->runs().size(), 4u);
}

TEST(NSAttributedString, RangesBeyondTheTextRaise)
{
    auto text = NSAttributedString::attributedString("abc")->mutableCopy();
    const NSRange bad[] = { { 4, 0 }, { 2, 2 }, { 0, ~0ull } };
    for (NSRange range : bad) {
        EXPECT_THROW(
            text->addAttribute(nsKey(NSKernAttributeName), NSNumber::numberWithInt(1), range), rt::Exception);
        EXPECT_THROW(text->replaceCharactersInRangeWithText(range, u"x"), rt::Exception);
        EXPECT_THROW(text->attributedSubstringFromRange(range), rt::Exception);
    }
    EXPECT_THROW(text->attributesAtIndex(3), rt::Exception);
    EXPECT_EQ(text->string()->utf8(), "abc");
}

TEST(NSStringDrawing, AttributesChangeWhatIsMeasured)
{
    auto plain = NSAttributedString::attributedString("Hello", fontOf(17));
    CGSize base = cg::attributedSize(*plain);
    auto kerned = plain->mutableCopy();
    kerned->addAttribute(nsKey(NSKernAttributeName), NSNumber::numberWithDouble(3), { 0, 5 });
    // Three points between each of the five letters.
    EXPECT_NEAR(cg::attributedSize(*kerned).width, base.width + 4 * 3, 0.5);
    auto mixed = plain->mutableCopy();
    mixed->addAttribute(nsKey(NSFontAttributeName), UIFont::systemFontOfSize(34), { 4, 1 });
    EXPECT_GT(cg::attributedSize(*mixed).height, base.height * 1.5);
    // Wrapping only with the line-fragment origin; then a height cut drops lines.
    auto words = NSAttributedString::attributedString("one two three four five six", fontOf(17));
    CGRect one = cg::boundingRect(*words, { 60, 1000 }, 0);
    CGRect wrapped = cg::boundingRect(*words, { 60, 1000 }, NSStringDrawingUsesLineFragmentOrigin);
    CGRect cut = cg::boundingRect(*words, { 60, 30 }, NSStringDrawingUsesLineFragmentOrigin);
    EXPECT_GT(one.size.width, 60);
    EXPECT_LE(wrapped.size.width, 60);
    EXPECT_GT(wrapped.size.height, 3 * base.height);
    EXPECT_NEAR(cut.size.height, base.height, 0.5);
    // Through the runtime as a page's code would ask.
    auto attributes = fontOf(17);
    CGSize sent = rt::send<CGSize>(NSString::string("Hello"), rt::sel("sizeWithAttributes:"), attributes);
    EXPECT_EQ(sent, base);
}

TEST(NSStringDrawing, LabelsAndButtonsShowAttributedText)
{
    auto label = rt::make<UILabel>();
    auto text = NSAttributedString::attributedString("Hello", fontOf(30));
    label->setAttributedText(text);
    EXPECT_EQ(label->text(), "Hello");
    CGSize size = label->sizeThatFits({});
    EXPECT_EQ(size.width, std::ceil(cg::attributedSize(*text).width));
    label->setText("Hi"); // a plain text replaces it, in the label's font
    EXPECT_EQ(label->attributedText()->attributeAtIndex(NSFontAttributeName, 0).get(), label->font().get());

    auto button = UIButton::buttonWithType(UIButtonTypeSystem);
    button->setTitle("plain", UIControlStateNormal);
    button->setAttributedTitle(text, UIControlStateNormal);
    EXPECT_EQ(button->titleLabel()->text(), "Hello");
    EXPECT_TRUE(button->titleLabel()->attributedText()->isEqual(text.get()));
}

class ViewDelegate final : public rt::Object {
    RT_CLASS_NAMED(ViewDelegate, "UIKitTestTextViewDelegate", rt::Object)
public:
    bool shouldChange(UITextView* view, NSRange range, NSString* text)
    {
        log.push_back("change " + std::to_string(range.location) + "," + std::to_string(range.length) + " "
            + text->utf8());
        // A length limit as applications write it: the text after the change, in UTF-16 units.
        return view->utf16Text().size() - range.length + text->utf16().size() <= limit;
    }
    void didChange(UITextView*) { log.push_back("didChange"); }
    void didBegin(UITextView*) { log.push_back("didBegin"); }
    void didEnd(UITextView*) { log.push_back("didEnd"); }
    std::vector<std::string> log;
    size_t limit { SIZE_MAX };
};

RT_IMPLEMENT(ViewDelegate)
{
    cls.method<&ViewDelegate::shouldChange>("textView:shouldChangeTextInRange:replacementText:");
    cls.method<&ViewDelegate::didChange>("textViewDidChange:");
    cls.method<&ViewDelegate::didBegin>("textViewDidBeginEditing:");
    cls.method<&ViewDelegate::didEnd>("textViewDidEndEditing:");
}

TEST(UITextView, LinesUsedRectsAndInsets)
{
    auto view = rt::make<UITextView>(CGRectMake(0, 0, 200, 300));
    view->setFont(UIFont::systemFontOfSize(17));
    view->setTextUTF8("first\nsecond line");
    auto manager = view->layoutManager();
    const auto& lines = manager->lineFragments();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].glyphRange, (NSRange { 0, 6 }));
    EXPECT_EQ(lines[1].glyphRange, (NSRange { 6, 11 }));
    EXPECT_EQ(lines[0].rect.size.width, 200);
    double lineHeight = lines[0].rect.size.height;
    EXPECT_EQ(lines[1].rect.origin.y, lineHeight);
    // Used: the longer line's text with 5 points of padding at each end.
    CGRect used = manager->usedRectForTextContainer(view->textContainer().get());
    EXPECT_GT(used.size.width, lines[0].usedRect.size.width);
    EXPECT_EQ(used.size.height, 2 * lineHeight);
    EXPECT_EQ(view->contentSize().height, std::ceil(2 * lineHeight + 16));
    view->setTextContainerInset({ 20, 10, 20, 10 });
    EXPECT_EQ(view->contentSize().height, std::ceil(2 * lineHeight + 40));
    EXPECT_EQ(view->textContainer()->size().width, 180);
    // A line that starts with a surrogate pair starts at the pair's first unit.
    view->setTextUTF8("a\n\xF0\x9F\x98\x80"
                      "b");
    ASSERT_EQ(manager->lineFragments().size(), 2u);
    EXPECT_EQ(manager->lineFragments()[1].glyphRange, (NSRange { 2, 3 }));
    view->setTextUTF8("first\nsecond line");
    // A narrow view wraps into more lines.
    view->setFrame(CGRectMake(0, 0, 80, 300));
    EXPECT_GT(manager->lineFragments().size(), 2u);
}

TEST(UITextView, TypingTakesTypingAttributesAndReturnTypesALineBreak)
{
    dsp::VirtualClockScope clock;
    UIApplication::resetForTests();
    auto window = rt::make<UIWindow>();
    window->makeKeyAndVisible();
    auto view = rt::make<UITextView>(CGRectMake(0, 0, 200, 100));
    window->addSubview(view);
    auto delegate = rt::make<ViewDelegate>();
    view->setDelegate(delegate);
    ASSERT_TRUE(view->becomeFirstResponder());
    view->setTypingAttributes(fontOf(30));
    view->insertText(u"a");
    view->insertText(u"\n");
    view->insertText(u"e\u0301");
    view->deleteBackward();
    EXPECT_EQ(view->text()->utf16(), u"a\n");
    EXPECT_EQ(view->textStorage()->text(), u"a\n");
    auto font = rt::dynamicCast<UIFont>(view->textStorage()->attributeAtIndex(NSFontAttributeName, 0));
    ASSERT_TRUE(font);
    EXPECT_EQ(font->pointSize(), 30);
    view->resignFirstResponder();
    const std::vector<std::string> expected { "didBegin", "change 0,0 a", "didChange", "change 1,0 \n",
        "didChange", "change 2,0 e\xCC\x81", "didChange", "change 2,2 ", "didChange", "didEnd" };
    EXPECT_EQ(delegate->log, expected);
    // Not editable: typing does nothing.
    view->setEditable(false);
    view->insertText(u"x");
    EXPECT_EQ(view->text()->utf16(), u"a\n");
    window->endEditing(true);
    dsp::runUntilIdle();
    UIKeyboard::shared().resetForTests();
}

TEST(UITextView, ALengthLimitHoldsWhileComposing)
{
    dsp::VirtualClockScope clock;
    UIApplication::resetForTests();
    auto window = rt::make<UIWindow>();
    window->makeKeyAndVisible();
    auto view = rt::make<UITextView>(CGRectMake(0, 0, 200, 100));
    window->addSubview(view);
    auto delegate = rt::make<ViewDelegate>();
    delegate->limit = 4;
    view->setDelegate(delegate);
    ASSERT_TRUE(view->becomeFirstResponder());
    view->insertText(u"abc");
    delegate->log.clear();
    view->setMarkedText(u"d", { 1, 0 });
    view->setMarkedText(u"de", { 2, 0 }); // five units: refused, the composition stays as it was
    EXPECT_EQ(view->text()->utf16(), u"abcd");
    ASSERT_TRUE(view->markedRange());
    EXPECT_EQ(*view->markedRange(), (NSRange { 3, 1 }));
    // Committing more than fits is refused and takes the composition with it; the styled copy follows.
    view->insertText(u"DE");
    EXPECT_EQ(view->text()->utf16(), u"abc");
    EXPECT_EQ(view->textStorage()->text(), u"abc");
    EXPECT_FALSE(view->markedRange());
    const std::vector<std::string> expected { "change 3,0 d", "didChange", "change 3,1 de", "change 3,1 DE",
        "didChange" };
    EXPECT_EQ(delegate->log, expected);
    window->endEditing(true);
}

} // namespace
