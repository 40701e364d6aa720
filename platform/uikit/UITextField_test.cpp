#include "platform/base/NSDictionary.h"
#include "platform/base/NSNotificationCenter.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"
#include "platform/base/NSValue.h"
#include "platform/base/Unicode.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/TextBuffer.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIKeyboard.h"
#include "platform/uikit/UITextField.h"
#include "platform/uikit/UIWindow.h"

#include <gtest/gtest.h>
#include <optional>

namespace {

// Records what a text field tells its delegate, and refuses what the test says.
class FieldDelegate final : public rt::Object {
    RT_CLASS_NAMED(FieldDelegate, "UIKitTestFieldDelegate", rt::Object)
public:
    bool shouldBegin(UITextField*)
    {
        log.push_back("shouldBegin");
        return allowBegin;
    }
    void didBegin(UITextField*) { log.push_back("didBegin"); }
    bool shouldEnd(UITextField*)
    {
        log.push_back("shouldEnd");
        return allowEnd;
    }
    void didEnd(UITextField*) { log.push_back("didEnd"); }
    bool shouldChange(UITextField*, NSRange range, NSString* replacement)
    {
        log.push_back("change {" + std::to_string(range.location) + "," + std::to_string(range.length)
            + "} \"" + replacement->utf8() + "\"");
        return allowChange;
    }
    bool shouldReturn(UITextField*)
    {
        log.push_back("return");
        return true;
    }
    void editingChanged() { log.push_back("EditingChanged"); }
    void didEndOnExit() { log.push_back("DidEndOnExit"); }

    std::vector<std::string> log;
    bool allowBegin { true };
    bool allowEnd { true };
    bool allowChange { true };
};

RT_IMPLEMENT(FieldDelegate)
{
    cls.method<&FieldDelegate::shouldBegin>("textFieldShouldBeginEditing:");
    cls.method<&FieldDelegate::didBegin>("textFieldDidBeginEditing:");
    cls.method<&FieldDelegate::shouldEnd>("textFieldShouldEndEditing:");
    cls.method<&FieldDelegate::didEnd>("textFieldDidEndEditing:");
    cls.method<&FieldDelegate::shouldChange>("textField:shouldChangeCharactersInRange:replacementString:");
    cls.method<&FieldDelegate::shouldReturn>("textFieldShouldReturn:");
    cls.method<&FieldDelegate::editingChanged>("editingChanged");
    cls.method<&FieldDelegate::didEndOnExit>("didEndOnExit");
}

class TextFieldTest : public ::testing::Test {
protected:
    TextFieldTest()
    {
        UIApplication::resetForTests();
        UIKeyboard::shared().resetForTests();
        window = rt::make<UIWindow>();
        window->makeKeyAndVisible();
        field = rt::make<UITextField>(CGRectMake(20, 100, 200, 34));
        window->addSubview(field);
        delegate = rt::make<FieldDelegate>();
        field->setDelegate(delegate);
    }
    ~TextFieldTest() override
    {
        window->endEditing(true);
        // Nothing stays queued (a layout pass) for the next test's loop.
        dsp::runUntilIdle();
        UIKeyboard::shared().resetForTests();
    }

    dsp::VirtualClockScope clock;
    rt::Ref<UIWindow> window;
    rt::Ref<UITextField> field;
    rt::Ref<FieldDelegate> delegate;
};

TEST(TextBuffer, EditsNeverSplitClusters)
{
    // Text, caret, what one delete backwards leaves.
    struct Case {
        const char* name;
        std::u16string text;
        std::u16string left;
    };
    const std::u16string lone { u'a', char16_t(0xD800) };
    const Case cases[] = {
        { "letter", u"ab", u"a" },
        { "surrogate pair", u"a\U0001F600", u"a" },
        { "combining mark", u"xe\u0301", u"x" },
        { "family emoji", u"a\U0001F468\u200D\U0001F469\u200D\U0001F467", u"a" },
        { "flag", u"a\U0001F1EB\U0001F1F7", u"a" },
        { "lone surrogate", lone, u"a" },
        { "skin tone", u"\U0001F44D\U0001F3FD", u"" },
        { "empty", u"", u"" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui::TextBuffer buffer;
        buffer.setText(c.text);
        NSRange deletion = buffer.deletionRange();
        buffer.replace(deletion, {});
        EXPECT_EQ(buffer.text(), c.left);
        EXPECT_EQ(buffer.selectedRange(), (NSRange { c.left.size(), 0 }));
    }
}

TEST(TextBuffer, RangesInsideClustersWidenAndCaretsMoveToTheStart)
{
    ui::TextBuffer buffer;
    buffer.setText(u"a\U0001F600b"); // a, two units, b
    // A range ending inside the pair takes the whole pair; one starting inside it too.
    EXPECT_EQ(buffer.editRange({ 0, 2 }), (NSRange { 0, 3 }));
    EXPECT_EQ(buffer.editRange({ 2, 2 }), (NSRange { 1, 3 }));
    // Beyond the end: cut.
    EXPECT_EQ(buffer.editRange({ 3, 10 }), (NSRange { 3, 1 }));
    EXPECT_EQ(buffer.editRange({ 99, 1 }), (NSRange { 4, 0 }));
    buffer.setSelectedRange({ 2, 0 });
    EXPECT_EQ(buffer.selectedRange(), (NSRange { 1, 0 }));
    // Inserting at a caret inside the pair inserts before it, leaving it whole.
    buffer.replace({ 2, 0 }, u"x");
    EXPECT_EQ(buffer.text(), u"ax\U0001F600b");
    EXPECT_EQ(ui::clusterCount(buffer.text()), 4u);
}

TEST(TextBuffer, MarkedTextReplacesTheSelectionAndStaysMarked)
{
    ui::TextBuffer buffer;
    buffer.setText(u"ab");
    buffer.setSelectedRange({ 1, 0 });
    buffer.setMarkedText(u"n", { 1, 0 });
    buffer.setMarkedText(u"ni", { 2, 0 });
    EXPECT_EQ(buffer.text(), u"anib");
    ASSERT_TRUE(buffer.markedRange());
    EXPECT_EQ(*buffer.markedRange(), (NSRange { 1, 2 }));
    EXPECT_EQ(buffer.selectedRange(), (NSRange { 3, 0 }));
    buffer.insert(u"你");
    EXPECT_EQ(buffer.text(), u"a你b");
    EXPECT_FALSE(buffer.markedRange());
}

TEST_F(TextFieldTest, TypingAsksTheDelegateWithUTF16RangesAndWholeClusters)
{
    ASSERT_TRUE(field->becomeFirstResponder());
    field->addTarget(delegate, rt::sel("editingChanged"), UIControlEventEditingChanged);
    field->insertText(u"a\U0001F600");
    field->deleteBackward();
    EXPECT_EQ(field->utf16Text(), u"a");
    // The delegate refuses: nothing changes and no event is sent.
    delegate->allowChange = false;
    field->insertText(u"b");
    EXPECT_EQ(field->text(), "a");
    const std::vector<std::string> expected { "shouldBegin", "didBegin", "change {0,0} \"a\xF0\x9F\x98\x80\"",
        "EditingChanged", "change {1,2} \"\"", "EditingChanged", "change {1,0} \"b\"" };
    EXPECT_EQ(delegate->log, expected);
}

TEST_F(TextFieldTest, ReplacingARangeInsideAPairWidensItForTheDelegate)
{
    field->setText("x\xF0\x9F\x98\x80y"); // x, a surrogate pair, y: four UTF-16 units
    ASSERT_TRUE(field->becomeFirstResponder());
    delegate->log.clear();
    EXPECT_TRUE(field->replaceRange({ 2, 1 }, u"-"));
    EXPECT_EQ(field->utf16Text(), u"x-y");
    ASSERT_EQ(delegate->log.size(), 1u);
    EXPECT_EQ(delegate->log[0], "change {1,2} \"-\"");
}

TEST_F(TextFieldTest, EditingEventsComeInThePlatformsOrder)
{
    field->addTarget(delegate, rt::sel("didEndOnExit"), UIControlEventEditingDidEndOnExit);
    std::vector<std::string> notes;
    auto* center = NSNotificationCenter::defaultCenter();
    std::vector<rt::Id> tokens;
    for (const char* name : { "UITextFieldTextDidBeginEditingNotification",
             "UITextFieldTextDidChangeNotification", "UITextFieldTextDidEndEditingNotification" })
        tokens.push_back(center->addObserverForName(NSString::string(name), field.get(),
            [&](NSNotification* n) { notes.push_back(n->name()->utf8()); }));
    field->setText("set in code"); // tells nobody
    EXPECT_TRUE(notes.empty());
    // A tap starts editing.
    ui::tap(*window, CGPointMake(30, 110));
    EXPECT_TRUE(field->isFirstResponder());
    EXPECT_TRUE(field->isEditing());
    field->insertText(u"!");
    field->insertText(u"\n"); // the return key ends editing because DidEndOnExit has a target
    EXPECT_FALSE(field->isFirstResponder());
    EXPECT_EQ(field->text(), "set in code!");
    const std::vector<std::string> expected { "shouldBegin", "didBegin", "change {11,0} \"!\"", "return",
        "DidEndOnExit", "shouldEnd", "didEnd" };
    EXPECT_EQ(delegate->log, expected);
    const std::vector<std::string> expectedNotes { "UITextFieldTextDidBeginEditingNotification",
        "UITextFieldTextDidChangeNotification", "UITextFieldTextDidEndEditingNotification" };
    EXPECT_EQ(notes, expectedNotes);
    for (auto& token : tokens)
        center->removeObserver(token.get());
}

TEST_F(TextFieldTest, RefusalsKeepTheFirstResponderAndForcingOverridesThem)
{
    delegate->allowBegin = false;
    EXPECT_FALSE(field->becomeFirstResponder());
    delegate->allowBegin = true;
    ASSERT_TRUE(field->becomeFirstResponder());
    delegate->allowEnd = false;
    auto other = rt::make<UITextField>(CGRectMake(20, 200, 200, 34));
    window->addSubview(other);
    EXPECT_FALSE(other->becomeFirstResponder()); // the field will not let go
    EXPECT_TRUE(field->isFirstResponder());
    EXPECT_FALSE(window->endEditing(false));
    EXPECT_TRUE(field->isFirstResponder());
    EXPECT_TRUE(window->endEditing(true));
    EXPECT_FALSE(field->isFirstResponder());
    EXPECT_FALSE(UIResponder::currentFirstResponder());
    // A field that leaves its window stops editing, whatever its delegate says.
    ASSERT_TRUE(field->becomeFirstResponder());
    field->removeFromSuperview();
    EXPECT_FALSE(field->isFirstResponder());
    EXPECT_FALSE(UIKeyboard::shared().isVisible());
    window->addSubview(field);
    // A field outside any window cannot become first.
    auto loose = rt::make<UITextField>(CGRectMake(0, 0, 100, 30));
    EXPECT_FALSE(loose->becomeFirstResponder());
}

TEST_F(TextFieldTest, KeyboardNotificationsCarryFramesAndDurationOnTheClock)
{
    std::vector<std::pair<std::string, CGRect>> heard;
    std::vector<double> durations;
    auto* center = NSNotificationCenter::defaultCenter();
    std::vector<rt::Id> tokens;
    for (const char* name :
        { "UIKeyboardWillShowNotification", "UIKeyboardDidShowNotification", "UIKeyboardWillHideNotification",
            "UIKeyboardDidHideNotification", "UIKeyboardWillChangeFrameNotification" }) {
        tokens.push_back(center->addObserverForName(NSString::string(name), nullptr, [&](NSNotification* n) {
            auto end = rt::dynamicCast<NSValue>(n->userInfo()->objectForKey("UIKeyboardFrameEndUserInfoKey"));
            auto duration = rt::dynamicCast<NSNumber>(
                n->userInfo()->objectForKey("UIKeyboardAnimationDurationUserInfoKey"));
            heard.push_back({ n->name()->utf8(), end->CGRectValue() });
            durations.push_back(duration->doubleValue());
        }));
    }
    ASSERT_TRUE(field->becomeFirstResponder());
    // 812-point screen, 34-point home indicator: 294 points of keyboard.
    const CGRect shown = CGRectMake(0, 812 - 294, 375, 294);
    const CGRect hidden = CGRectMake(0, 812, 375, 294);
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0].first, "UIKeyboardWillChangeFrameNotification");
    EXPECT_EQ(heard[1].first, "UIKeyboardWillShowNotification");
    EXPECT_EQ(heard[1].second, shown);
    dsp::advance(std::chrono::milliseconds(249));
    EXPECT_EQ(heard.size(), 2u);
    dsp::advance(std::chrono::milliseconds(1));
    ASSERT_EQ(heard.size(), 3u);
    EXPECT_EQ(heard[2].first, "UIKeyboardDidShowNotification");
    // Another field taking over keeps the keyboard up: a show again, no frame change.
    auto other = rt::make<UITextField>(CGRectMake(20, 200, 200, 34));
    window->addSubview(other);
    ASSERT_TRUE(other->becomeFirstResponder());
    dsp::advance(std::chrono::milliseconds(250));
    ASSERT_EQ(heard.size(), 5u);
    EXPECT_EQ(heard[3].first, "UIKeyboardWillShowNotification");
    EXPECT_EQ(heard[4].first, "UIKeyboardDidShowNotification");
    other->resignFirstResponder();
    dsp::advance(std::chrono::milliseconds(250));
    ASSERT_EQ(heard.size(), 8u);
    EXPECT_EQ(heard[6].first, "UIKeyboardWillHideNotification");
    EXPECT_EQ(heard[6].second, hidden);
    EXPECT_EQ(heard[7].first, "UIKeyboardDidHideNotification");
    for (double d : durations)
        EXPECT_EQ(d, 0.25);
    for (auto& token : tokens)
        center->removeObserver(token.get());
}

TEST_F(TextFieldTest, ACompositionBegunInsideACharacterNeverChangesWhatPrecedesIt)
{
    // The composition joins the character before it (a combining mark after its letter, the low
    // half of a pair after a lone high half); whatever then happens to it, that character stays.
    enum Step { Backspace, Recompose, Commit, Unmark };
    struct Case {
        const char* name;
        std::u16string before;
        std::u16string marked;
        Step step;
        std::u16string after;
        std::optional<NSRange> markedAfter;
    };
    const std::u16string high { char16_t(0xD83D) };
    const std::u16string low { char16_t(0xDC00) };
    const Case cases[] = {
        { "mark deleted", u"e", u"\u0301", Backspace, u"e", std::nullopt },
        { "mark composed again", u"e", u"\u0301", Recompose, u"e\u0302", NSRange { 1, 1 } },
        { "mark replaced by typing", u"e", u"\u0301", Commit, u"ex", std::nullopt },
        { "mark kept", u"e", u"\u0301", Unmark, u"e\u0301", std::nullopt },
        { "low half deleted", high, low, Backspace, high, std::nullopt },
        { "low half composed again", high, low, Recompose, high + u"\u0302", NSRange { 1, 1 } },
        { "low half replaced by typing", high, low, Commit, high + u"x", std::nullopt },
        { "low half kept", high, low, Unmark, high + low, std::nullopt },
    };
    ASSERT_TRUE(field->becomeFirstResponder());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        field->setTextString(NSString::stringWithUTF16(c.before));
        field->setMarkedText(c.marked, { 0, 0 });
        ASSERT_TRUE(field->markedRange());
        EXPECT_EQ(*field->markedRange(), (NSRange { c.before.size(), c.marked.size() }));
        // The caret the input method asked for, at the composition's start, stays inside it.
        EXPECT_EQ(field->selectedRange(), (NSRange { c.before.size(), 0 }));
        switch (c.step) {
        case Backspace:
            field->deleteBackward();
            break;
        case Recompose:
            field->setMarkedText(u"\u0302", { 1, 0 });
            break;
        case Commit:
            field->insertText(u"x");
            break;
        case Unmark:
            field->unmarkText();
            break;
        }
        EXPECT_EQ(field->utf16Text(), c.after);
        EXPECT_EQ(field->markedRange(), c.markedAfter);
        NSRange selected = field->selectedRange();
        EXPECT_LE(selected.location + selected.length, c.after.size());
        // Unmarked, the caret is on a boundary of the whole text's characters again.
        if (!c.markedAfter) {
            EXPECT_EQ(selected, ui::clusterAlignedRange(c.after, selected));
        }
        field->unmarkText();
    }
}

TEST_F(TextFieldTest, EachCompositionStepIsAskedForAndARefusedCommitLeavesNoComposition)
{
    ASSERT_TRUE(field->becomeFirstResponder());
    field->addTarget(delegate, rt::sel("editingChanged"), UIControlEventEditingChanged);
    delegate->log.clear();
    field->setMarkedText(u"zh", { 2, 0 });
    ASSERT_TRUE(field->markedTextRange());
    EXPECT_EQ(field->markedTextRange()->range(), (NSRange { 0, 2 }));
    field->deleteBackward(); // shortens the composition
    EXPECT_EQ(field->utf16Text(), u"z");
    field->insertText(u"中");
    EXPECT_EQ(field->utf16Text(), u"中");
    EXPECT_FALSE(field->markedTextRange());
    const std::vector<std::string> expected { "change {0,0} \"zh\"", "EditingChanged", "change {0,2} \"z\"",
        "EditingChanged", "change {0,1} \"中\"", "EditingChanged" };
    EXPECT_EQ(delegate->log, expected);

    // A refused step leaves the composition as it was; a refused commit takes it away.
    field->setMarkedText(u"ni", { 2, 0 });
    delegate->allowChange = false;
    delegate->log.clear();
    field->setMarkedText(u"nih", { 3, 0 });
    EXPECT_EQ(field->utf16Text(), u"中ni");
    ASSERT_TRUE(field->markedTextRange());
    EXPECT_EQ(field->markedTextRange()->range(), (NSRange { 1, 2 }));
    field->insertText(u"你");
    EXPECT_EQ(field->utf16Text(), u"中");
    EXPECT_FALSE(field->markedTextRange());
    EXPECT_EQ(field->selectedRange(), (NSRange { 1, 0 }));
    const std::vector<std::string> refused { "change {1,2} \"nih\"", "change {1,2} \"你\"",
        "EditingChanged" };
    EXPECT_EQ(delegate->log, refused);
    // Positions through the protocol's objects.
    auto start = field->beginningOfDocument();
    auto end = field->endOfDocument();
    EXPECT_EQ(field->offsetFromPositionToPosition(start, end), 1);
    EXPECT_FALSE(field->positionFromPositionOffset(end, 1));
    EXPECT_EQ(field->textInRange(field->textRangeFromPositionToPosition(start, end))->utf8(), "中");
}

} // namespace
