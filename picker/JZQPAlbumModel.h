// One album of the picker: its fetch result, and the asset models built from it on demand.
#pragma once

#include "picker/JZQPAssetModel.h"
#include "platform/base/NSString.h"
#include "platform/photos/PHAsset.h"
#include "platform/runtime/Declare.h"

#include <cstdint>
#include <vector>

class JZQPAlbumModel final : public rt::Object {
    RT_CLASS(JZQPAlbumModel, rt::Object)
public:
    using Models = std::vector<rt::Ref<JZQPAssetModel>>;

    JZQPAlbumModel() = default;

    bool isCameraRoll() const { return m_isCameraRoll; }
    void setIsCameraRoll(bool cameraRoll) { m_isCameraRoll = cameraRoll; }
    // The empty text while unset.
    rt::Ref<NSString> name() const;
    void setName(rt::Ref<NSString> name) { m_name = std::move(name); }
    int64_t count() const { return m_count; }
    void setCount(int64_t count) { m_count = count; }

    const rt::Ref<PHFetchResult>& result() const { return m_result; }
    // Stores the result; with needFetchAssets the manager builds the models at once (with the
    // shared configuration's media kinds) and the selection count is checked again.
    void setResult(rt::Ref<PHFetchResult> result, bool needFetchAssets);

    // The asset models; hasModels() tells an album whose models were never built from an empty one.
    const Models& models() const { return m_models; }
    bool hasModels() const { return m_hasModels; }
    void setModels(Models models);
    // The picker's current selection, handed in by the pages.
    const Models& selectedModels() const { return m_selectedModels; }
    bool hasSelectedModels() const { return m_hasSelectedModels; }
    void setSelectedModels(Models selected);
    // How many of models() are selected.
    uint64_t selectedCount() const { return m_selectedCount; }
    void setSelectedCount(uint64_t count) { m_selectedCount = count; }
    // Counts the models whose asset is among the selected models' assets.
    void checkSelectedModels();

private:
    bool m_isCameraRoll { false };
    rt::Ref<NSString> m_name;
    int64_t m_count { 0 };
    rt::Ref<PHFetchResult> m_result;
    Models m_models;
    bool m_hasModels { false };
    Models m_selectedModels;
    bool m_hasSelectedModels { false };
    uint64_t m_selectedCount { 0 };
};
