// Stored pictures of the text, alert and picker views (refresh with ZYL_UPDATE_EXPECTED_IMAGES=1
// and look at them).
#include "platform/base/NSAttributedString.h"
#include "platform/base/NSCalendar.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSLocale.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"
#include "platform/base/NSTimeZone.h"
#include "platform/coregraphics/ImageComparison.h"
#include "platform/coregraphics/NSStringDrawing.h"
#include "platform/coregraphics/UIColor.h"
#include "platform/coregraphics/UIFont.h"
#include "platform/coregraphics/UIImage.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/TestData_test.h"
#include "platform/uikit/UIAlertController.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIDatePicker.h"
#include "platform/uikit/UIKeyboard.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIPickerView.h"
#include "platform/uikit/UITextField.h"
#include "platform/uikit/UITextView.h"
#include "platform/uikit/UIViewRendering.h"
#include "platform/uikit/UIWindow.h"

#include "platform/uikit/KeyWindowFixture_test.h"
#include <filesystem>

#include <gtest/gtest.h>

namespace {

void expectPicture(UIView& view, const char* name, double scale = 2)
{
    auto image = UIViewRenderImage(view, scale);
    ASSERT_TRUE(image);
    auto result = cg::compareWithExpectedPNG(*image->CGImage(), testdata(name));
    EXPECT_TRUE(result.matched) << result.message;
}

rt::Ref<NSString> key(const char* name)
{
    return NSString::string(name);
}

class PictureTest : public KeyWindowTest {
protected:
    PictureTest() { root->view()->setBackgroundColor(UIColor::whiteColor()); }
};

TEST_F(PictureTest, TextFields)
{
    auto canvas = rt::make<UIView>(CGRectMake(0, 0, 240, 170));
    canvas->setBackgroundColor(UIColor::colorWithWhite(0.93, 1));
    root->view()->addSubview(canvas);
    auto add = [&](double y, long border) {
        auto field = rt::make<UITextField>(CGRectMake(10, y, 220, 34));
        field->setBorderStyle(border);
        canvas->addSubview(field);
        return field;
    };
    add(8, UITextBorderStyleRoundedRect)->setText("Hello, 世界");
    add(48, UITextBorderStyleRoundedRect)->setPlaceholder(NSString::string("Placeholder"));
    auto secure = add(88, UITextBorderStyleLine);
    secure->setSecureTextEntry(true);
    secure->setText("p\xC3\xA4ss");
    auto editing = add(128, UITextBorderStyleBezel);
    editing->setTextAlignment(NSTextAlignmentCenter);
    ASSERT_TRUE(editing->becomeFirstResponder());
    editing->insertText(u"ni ");
    editing->setMarkedText(u"hao", { 3, 0 });
    expectPicture(*canvas, "text-field.png");
}

TEST_F(PictureTest, TextViewWithAttributedText)
{
    auto view = rt::make<UITextView>(CGRectMake(0, 0, 220, 150));
    view->setTextContainerInset({ 8, 8, 8, 8 });
    auto shadow = rt::make<NSShadow>();
    shadow->setShadowOffset({ 1, 1 });
    shadow->setShadowColor(UIColor::colorWithWhite(0, 0.5));
    auto text
        = NSAttributedString::attributedString("Bold red, underlined, spaced and shadowed text wraps here.",
            NSDictionary::dictionary({ { key(NSFontAttributeName), UIFont::systemFontOfSize(15) } }))
              ->mutableCopy();
    text->addAttribute(key(NSFontAttributeName), UIFont::boldSystemFontOfSize(15), { 0, 4 });
    text->addAttribute(key(NSForegroundColorAttributeName), UIColor::redColor(), { 5, 3 });
    text->addAttribute(key(NSUnderlineStyleAttributeName), NSNumber::numberWithInt(1), { 10, 10 });
    text->addAttribute(key(NSKernAttributeName), NSNumber::numberWithDouble(3), { 22, 6 });
    text->addAttribute(key(NSShadowAttributeName), shadow, { 33, 8 });
    text->addAttribute(key(NSBackgroundColorAttributeName), UIColor::yellowColor(), { 42, 4 });
    view->setAttributedText(text);
    root->view()->addSubview(view);
    ASSERT_TRUE(view->becomeFirstResponder());
    view->setSelectedRange({ 5, 0 });
    expectPicture(*view, "text-view.png");
}

TEST_F(PictureTest, AlertWithATextField)
{
    auto alert = UIAlertController::alert("Rename", "Give the file a new name.");
    alert->addTextFieldWithConfigurationHandler([](UITextField* field) { field->setText("photo.jpg"); });
    alert->addAction(UIAlertAction::action("Cancel", UIAlertActionStyleCancel));
    alert->addAction(UIAlertAction::action("Rename", UIAlertActionStyleDefault));
    root->presentViewController(alert, false);
    dsp::runUntilIdle();
    window->endEditing(true); // no caret in the picture
    expectPicture(*window, "alert.png", 1);
}

TEST_F(PictureTest, ActionSheet)
{
    auto sheet
        = UIAlertController::alert("Share photo", "Choose where it goes", UIAlertControllerStyleActionSheet);
    sheet->addAction(UIAlertAction::action("Save to Files", UIAlertActionStyleDefault));
    sheet->addAction(UIAlertAction::action("Delete", UIAlertActionStyleDestructive));
    sheet->addAction(UIAlertAction::action("Cancel", UIAlertActionStyleCancel));
    root->presentViewController(sheet, false);
    dsp::runUntilIdle();
    expectPicture(*window, "action-sheet.png", 1);
}

class Fruit final : public rt::Object {
    RT_CLASS_NAMED(Fruit, "UIKitTestPictureFruit", rt::Object)
public:
    long components(UIPickerView*) { return 2; }
    long rows(UIPickerView*, long component) { return component == 0 ? 6 : 20; }
    std::string title(UIPickerView*, long row, long component)
    {
        static const char* names[] = { "Apple", "Banana", "Cherry", "Date", "Elderberry", "Fig" };
        return component == 0 ? names[row] : std::to_string(row + 1) + " kg";
    }
};

RT_IMPLEMENT(Fruit)
{
    cls.method<&Fruit::components>("numberOfComponentsInPickerView:");
    cls.method<&Fruit::rows>("pickerView:numberOfRowsInComponent:");
    cls.method<&Fruit::title>("pickerView:titleForRow:forComponent:");
}

TEST_F(PictureTest, Pickers)
{
    auto canvas = rt::make<UIView>(CGRectMake(0, 0, 320, 440));
    canvas->setBackgroundColor(UIColor::whiteColor());
    auto fruit = rt::make<Fruit>();
    auto picker = rt::make<UIPickerView>(CGRectMake(0, 0, 320, 216));
    picker->setDataSource(fruit);
    picker->setDelegate(fruit);
    picker->selectRow(2, 0, false);
    picker->selectRow(4, 1, false);
    canvas->addSubview(picker);

    NSTimeZone::setDefaultTimeZone(NSTimeZone::timeZoneWithName("UTC"));
    auto dates = rt::make<UIDatePicker>(CGRectMake(0, 224, 320, 216));
    dates->setLocale(NSLocale::localeWithLocaleIdentifier("en_US"));
    dates->setDatePickerMode(UIDatePickerModeDate);
    dates->setDate(NSDate::dateWithTimeIntervalSince1970(1709640000)); // 2024-03-05 12:00 UTC
    canvas->addSubview(dates);
    expectPicture(*canvas, "pickers.png");
}

} // namespace
