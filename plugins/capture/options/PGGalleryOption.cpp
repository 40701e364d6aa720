#include "plugins/capture/options/PGGalleryOption.h"

RT_IMPLEMENT(PGGalleryOption)
{
    cls.property<&PGGalleryOption::filters, &PGGalleryOption::setFilters>("filters");
    cls.property<&PGGalleryOption::multiple, &PGGalleryOption::setMultiple>("multiple");
    cls.property<&PGGalleryOption::maximum, &PGGalleryOption::setMaximum>("maximum");
    cls.property<&PGGalleryOption::onmaxedCBId, &PGGalleryOption::setOnmaxedCBId>(
        "onmaxedCBId", rt::Ownership::Copy);
    cls.property<&PGGalleryOption::selected, &PGGalleryOption::setSelected>("selected", rt::Ownership::Copy);
    cls.property<&PGGalleryOption::permissionAlert, &PGGalleryOption::setPermissionAlert>("permissionAlert");
    cls.property<&PGGalleryOption::confirmText, &PGGalleryOption::setConfirmText>(
        "confirmText", rt::Ownership::Copy);
    cls.property<&PGGalleryOption::editable, &PGGalleryOption::setEditable>("editable");
}
