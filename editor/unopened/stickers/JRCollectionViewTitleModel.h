// One page title of the sticker library's title bar: the text and its size in the title font,
// measured once when the title is set, and the dictionary form a page cache keeps it in
// ("JRCollectionViewTitleModel_title", "JRCollectionViewTitleModel_size" as "{w, h}").
#pragma once

#include "platform/base/Geometry.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSString.h"
#include "platform/coregraphics/UIFont.h"
#include "platform/runtime/Declare.h"

inline constexpr std::string_view kJRCollectionViewTitleModelTitleKey = "JRCollectionViewTitleModel_title";
inline constexpr std::string_view kJRCollectionViewTitleModelSizeKey = "JRCollectionViewTitleModel_size";

class JRCollectionViewTitleModel final : public rt::Object {
    RT_CLASS(JRCollectionViewTitleModel, rt::Object)
public:
    JRCollectionViewTitleModel() = default;
    // Measures the title (zero size for nil).
    explicit JRCollectionViewTitleModel(rt::Ref<NSString> title);
    rt::Ref<JRCollectionViewTitleModel> initWithTitle(const rt::Ref<NSString>& title);
    // Title and size as stored, never measured again. A title that is no text reads as nil; a
    // size that is no text, or not finite, or negative reads as zero, and a side is at most
    // kJRTitleModelMaximumSide, so a hostile cache cannot ask for a giant title bar.
    rt::Ref<JRCollectionViewTitleModel> initWithDictionary(const rt::Id& dictionary);

    // A nil title is written as the empty text, which the model then keeps.
    rt::Ref<NSDictionary> dictionary();

    const rt::Ref<NSString>& title() const { return m_title; }
    CGSize size() const { return m_size; }
    // The system font of 16 points.
    rt::Ref<UIFont> font() const;

    static constexpr double kJRTitleModelMaximumSide = 4096;

private:
    void _jr_setTitle(rt::Ref<NSString> title);

    rt::Ref<NSString> m_title;
    CGSize m_size {};
};
