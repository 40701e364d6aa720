#include "editor/unopened/leftovers/JZQPEditedImageModel.h"

RT_IMPLEMENT(JZQPEditedImageModel)
{
    cls.property<&JZQPEditedImageModel::index, &JZQPEditedImageModel::setIndex>("index");
    cls.property<&JZQPEditedImageModel::image, &JZQPEditedImageModel::setImage>(
        "image", rt::Ownership::Strong);
}
