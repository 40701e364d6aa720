#include "picker/JZQPAssetModel.h"

RT_IMPLEMENT(JZQPAssetModel)
{
    cls.property<&JZQPAssetModel::editedImage, &JZQPAssetModel::setEditedImage>(
        "editedImage", rt::Ownership::Strong);
}
