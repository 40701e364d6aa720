#include "picker/JZQPProcessingOverlay.h"

#include "platform/coregraphics/UIColor.h"
#include "platform/coregraphics/UIFont.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIWindow.h"

void JZQPProcessingOverlay::build(std::string_view text)
{
    if (m_button)
        return;
    m_button = UIButton::buttonWithType(UIButtonTypeCustom);
    m_button->setBackgroundColor(UIColor::clearColor());
    m_container = rt::make<UIView>();
    m_container->layer()->setCornerRadius(8);
    m_container->setClipsToBounds(true);
    m_container->setBackgroundColor(UIColor::darkGrayColor());
    m_container->setAlpha(0.7);
    m_indicator = rt::make<UIActivityIndicatorView>(UIActivityIndicatorViewStyleWhite);
    m_label = rt::make<UILabel>();
    m_label->setTextAlignment(NSTextAlignmentCenter);
    m_label->setText(text);
    m_label->setFont(UIFont::systemFontOfSize(15));
    m_label->setTextColor(UIColor::whiteColor());
    m_container->addSubview(m_label);
    m_container->addSubview(m_indicator);
    m_button->addSubview(m_container);
}

void JZQPProcessingOverlay::show()
{
    if (!m_button)
        return;
    m_indicator->startAnimating();
    if (auto window = UIApplication::sharedApplication()->keyWindow())
        window->addSubview(m_button);
}

void JZQPProcessingOverlay::hide()
{
    if (!m_button)
        return;
    m_indicator->stopAnimating();
    m_button->removeFromSuperview();
}

void JZQPProcessingOverlay::layout(CGSize size)
{
    if (!m_container)
        return;
    m_container->setFrame(CGRectMake((size.width - 120) / 2, (size.height - 90) / 2, 120, 90));
    m_indicator->setFrame(CGRectMake(45, 15, 30, 30));
    m_label->setFrame(CGRectMake(0, 40, 120, 50));
}
