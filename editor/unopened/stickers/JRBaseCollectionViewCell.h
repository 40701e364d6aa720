// The sticker library's collection cells: a common base that carries the object a cell shows and
// answers its class's name as reuse identifier, and a plain image cell of the same package that
// nothing in the system uses. Main thread only.
#pragma once

#include "platform/coregraphics/UIImage.h"
#include "platform/runtime/Declare.h"
#include "platform/uikit/UICollectionView.h"
#include "platform/uikit/UIImageView.h"

#include <string>

class JRBaseCollectionViewCell : public UICollectionViewCell {
    RT_CLASS(JRBaseCollectionViewCell, UICollectionViewCell)
public:
    JRBaseCollectionViewCell() = default;

    // The reuse identifier: the name of the receiving class, so each subclass answers its own (the
    // class method "identifier"; in C++ each subclass declares its own identifier()).
    static std::string identifierOfClass(rt::Class* cls);
    static std::string identifier() { return std::string(kRuntimeName); }

    const rt::Id& cellData() const { return m_cellData; }
    virtual void setCellData(const rt::Id& data) { m_cellData = data; }
    // The inherited step, then no data.
    void prepareForReuse() override;

private:
    rt::Id m_cellData;
};

class KWStickerCollectionViewCell final : public UICollectionViewCell {
    RT_CLASS(KWStickerCollectionViewCell, UICollectionViewCell)
public:
    KWStickerCollectionViewCell();
    static std::string identifier() { return std::string(kRuntimeName); }

    const std::string& kw_tagStr() const { return m_tagStr; }
    void setKw_tagStr(std::string tag) { m_tagStr = std::move(tag); }
    rt::Ref<UIImageView> kw_imageView() const { return m_imageView.lock(); }
    // Image and tag cleared.
    void prepareForReuse() override;

protected:
    void layoutSubviews() override;

private:
    void customInit();

    std::string m_tagStr;
    rt::Weak<UIImageView> m_imageView;
};
