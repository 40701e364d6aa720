#include "editor/KWStickerView.h"

KWStickerView::KWStickerView() = default;

KWStickerView::KWStickerView(CGRect frame)
    : UIView(frame)
{
}

RT_IMPLEMENT(KWStickerView)
{
    cls.method<&KWStickerView::count>("count");
    cls.property<&KWStickerView::data, &KWStickerView::setData>("data", rt::Ownership::Strong);
    cls.method<&KWStickerView::isEnable>("isEnable");
    cls.property<&KWStickerView::screenScale, &KWStickerView::setScreenScale>("screenScale");
    cls.property<&KWStickerView::minScale, &KWStickerView::setMinScale>("minScale");
    cls.property<&KWStickerView::maxScale, &KWStickerView::setMaxScale>("maxScale");
    cls.property<&KWStickerView::moveCenter, &KWStickerView::setMoveCenter>(
        "moveCenter", rt::Ownership::Copy);
    cls.property<&KWStickerView::tapEnded, &KWStickerView::setTapEnded>("tapEnded", rt::Ownership::Copy);
    cls.property<&KWStickerView::movingBegan, &KWStickerView::setMovingBegan>(
        "movingBegan", rt::Ownership::Copy);
    cls.property<&KWStickerView::movingEnded, &KWStickerView::setMovingEnded>(
        "movingEnded", rt::Ownership::Copy);
}
