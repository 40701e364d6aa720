#include "picker/JZQPAlbumModel.h"

#include "picker/JZQPImageManager.h"

rt::Ref<NSString> JZQPAlbumModel::name() const
{
    return m_name ? m_name : nsstr("");
}

void JZQPAlbumModel::setResult(rt::Ref<PHFetchResult> result, bool needFetchAssets)
{
    m_result = std::move(result);
    if (!needFetchAssets)
        return;
    // The manager completes before it returns, so the models are in place when this does.
    JZQPImageManager::manager()->getAssetsFromFetchResult(m_result.get(), [this](const Models& models) {
        m_models = models;
        m_hasModels = true;
        if (m_hasSelectedModels)
            checkSelectedModels();
    });
}

void JZQPAlbumModel::setModels(Models models)
{
    m_models = std::move(models);
    m_hasModels = true;
}

void JZQPAlbumModel::setSelectedModels(Models selected)
{
    m_selectedModels = std::move(selected);
    m_hasSelectedModels = true;
    if (m_hasModels)
        checkSelectedModels();
}

void JZQPAlbumModel::checkSelectedModels()
{
    m_selectedCount = 0;
    std::vector<rt::Ref<PHAsset>> selectedAssets;
    selectedAssets.reserve(m_selectedModels.size());
    for (const auto& model : m_selectedModels)
        if (model && model->asset())
            selectedAssets.push_back(model->asset());
    for (const auto& model : m_models)
        if (model && JZQPImageManager::isAssetsArray(selectedAssets, model->asset().get()))
            ++m_selectedCount;
}

RT_IMPLEMENT(JZQPAlbumModel)
{
    cls.property<&JZQPAlbumModel::isCameraRoll, &JZQPAlbumModel::setIsCameraRoll>("isCameraRoll");
    cls.property<&JZQPAlbumModel::name, &JZQPAlbumModel::setName>("name", rt::Ownership::Strong);
    cls.property<&JZQPAlbumModel::count, &JZQPAlbumModel::setCount>("count");
    cls.property<&JZQPAlbumModel::selectedCount, &JZQPAlbumModel::setSelectedCount>("selectedCount");
}
