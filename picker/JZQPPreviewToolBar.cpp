#include "picker/JZQPPreviewToolBar.h"

#include "picker/JZQPCommonTools.h"
#include "picker/JZQPImagePickerController.h"
#include "platform/coregraphics/UIColor.h"
#include "platform/coregraphics/UIFont.h"

JZQPPreviewToolBar JZQPPreviewToolBar::make(const rt::Id& page, const JZQPImagePickerController* picker)
{
    JZQPPreviewToolBar made;
    made.bar = rt::make<UIView>(CGRectZero);
    made.bar->setBackgroundColor(UIColor::colorWithRed(34 / 255.0, 34 / 255.0, 34 / 255.0, 0.7));
    made.doneButton = UIButton::buttonWithType(UIButtonTypeCustom);
    made.doneButton->titleLabel()->setFont(UIFont::systemFontOfSize(16));
    made.doneButton->addTarget(page, rt::sel("doneButtonClick"), UIControlEventTouchUpInside);
    if (picker) {
        made.doneButton->setTitle(picker->doneBtnTitleStr(), UIControlStateNormal);
        made.doneButton->setTitleColor(picker->oKButtonTitleColorNormal(), UIControlStateNormal);
    }
    made.bar->addSubview(made.doneButton);
    return made;
}

double JZQPPreviewToolBar::height()
{
    return JZQPCommonTools::qp_isIPhoneX() ? 78 : 44;
}

void JZQPPreviewToolBar::layOut(CGRect bounds) const
{
    double barHeight = height();
    if (bar)
        bar->setFrame(CGRectMake(0, bounds.size.height - barHeight, bounds.size.width, barHeight));
    if (doneButton)
        doneButton->setFrame(CGRectMake(bounds.size.width - 44 - 12, 0, 44, 44));
}
