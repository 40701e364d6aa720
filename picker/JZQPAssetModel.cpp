#include "picker/JZQPAssetModel.h"

rt::Ref<JZQPAssetModel> JZQPAssetModel::modelWithAsset(rt::Ref<PHAsset> asset, JZQPAssetModelMediaType type)
{
    auto model = rt::make<JZQPAssetModel>();
    model->m_asset = std::move(asset);
    model->m_isSelected = false;
    model->m_type = type;
    return model;
}

rt::Ref<JZQPAssetModel> JZQPAssetModel::modelWithAsset(
    rt::Ref<PHAsset> asset, JZQPAssetModelMediaType type, rt::Ref<NSString> timeLength)
{
    auto model = modelWithAsset(std::move(asset), type);
    model->m_timeLength = std::move(timeLength);
    // Only a plain high-frame-rate video counts: one carrying further subtype bits is not marked.
    if (type == JZQPAssetModelMediaTypeVideo && model->m_asset
        && model->m_asset->mediaSubtypes() == PHAssetMediaSubtypeVideoHighFrameRate)
        model->m_isSlowMotionVideo = true;
    return model;
}

RT_IMPLEMENT(JZQPAssetModel)
{
    cls.property<&JZQPAssetModel::asset, &JZQPAssetModel::setAsset>("asset", rt::Ownership::Strong);
    cls.property<&JZQPAssetModel::isSelected, &JZQPAssetModel::setIsSelected>("isSelected");
    cls.property<&JZQPAssetModel::needOscillatoryAnimation, &JZQPAssetModel::setNeedOscillatoryAnimation>(
        "needOscillatoryAnimation");
    cls.property<&JZQPAssetModel::timeLength, &JZQPAssetModel::setTimeLength>(
        "timeLength", rt::Ownership::Copy);
    cls.property<&JZQPAssetModel::cachedImage, &JZQPAssetModel::setCachedImage>(
        "cachedImage", rt::Ownership::Strong);
    cls.property<&JZQPAssetModel::editedImage, &JZQPAssetModel::setEditedImage>(
        "editedImage", rt::Ownership::Strong);
    cls.property<&JZQPAssetModel::isSlowMotionVideo, &JZQPAssetModel::setIsSlowMotionVideo>(
        "isSlowMotionVideo");
}
