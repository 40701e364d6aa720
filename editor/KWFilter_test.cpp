// The filters: made by every constructor, their steps in order (overlay, handle, wrapped filter),
// sub-filters first, the switch, UIImages and animations, archives and their errors, copies, and
// the effect types with the filtered display views they serve.
#include "editor/KWDataFilterImageView.h"
#include "editor/KWFilter.h"
#include "editor/KWFilterEffects.h"
#include "editor/KWFilterGifView.h"
#include "editor/KWFilterImageView.h"

#include "platform/base/NSArray.h"
#include "platform/base/NSData.h"
#include "platform/base/NSKeyedArchiver.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"
#include "platform/base/NSURL.h"
#include "platform/base/NSValue.h"
#include "platform/base/PropertyList.h"
#include "platform/base/TemporaryFolder_test.h"
#include "platform/coregraphics/CGGeometry.h"
#include "platform/coreimage/CIColor.h"
#include "platform/runtime/Exception.h"

#include <cmath>
#include <gtest/gtest.h>
#include <optional>
#include <thread>
#include <vector>

namespace {

rt::Ref<CIImage> kwFilterTestPicture(cg::PixelRGBA colour)
{
    return CIImage::imageWithCGImage(CGImage::filled(2, 2, colour).get());
}

rt::Ref<UIImage> kwFilterTestUIImage(cg::PixelRGBA colour, size_t width = 2, size_t height = 2)
{
    return UIImage::imageWithCGImage(CGImage::filled(width, height, colour));
}

cg::PixelRGBA kwFilterTestPixel(const rt::Ref<CIImage>& image)
{
    auto bitmap = image ? image->renderCGImage(image->extent()) : nullptr;
    return bitmap ? bitmap->pixelAt(0, 0) : cg::PixelRGBA {};
}

cg::PixelRGBA kwFilterTestPixel(const rt::Ref<UIImage>& image)
{
    return image && image->CGImage() ? image->CGImage()->pixelAt(0, 0) : cg::PixelRGBA {};
}

// A handle that records that it ran.
KWFilter::FilterHandle kwFilterTestRecorder(std::vector<std::string>& order, const char* name)
{
    return [&order, name](const rt::Ref<CIImage>& image) {
        order.push_back(name);
        return image;
    };
}

std::vector<double> kwFilterTestVector(const KWFilter& filter, std::string_view key)
{
    auto vector = rt::dynamicCast<CIVector>(filter.CIFilter()->valueForKey(key));
    std::vector<double> values;
    for (size_t i = 0; vector && i < vector->count(); ++i)
        values.push_back(vector->valueAtIndex(i));
    return values;
}

// The archive as the property list it is, and the records its references name.
struct KWFilterTestArchive {
    rt::Ref<NSMutableDictionary> top;
    rt::Ref<NSMutableArray> objects;

    explicit KWFilterTestArchive(const NSData* data)
    {
        top = rt::dynamicCast<NSMutableDictionary>(NSPropertyListSerialization::propertyListWithData(
            data, NSPropertyListMutableContainersAndLeaves));
        objects = top ? rt::dynamicCast<NSMutableArray>(top->objectForKey("$objects")) : nullptr;
    }
    rt::Id at(const rt::Id& reference) const
    {
        auto uid = rt::dynamicCast<NSDictionary>(reference);
        auto number = uid ? rt::dynamicCast<NSNumber>(uid->objectForKey("CF$UID")) : nullptr;
        return number && objects ? objects->objectAtIndexOrNil(number->unsignedLongValue()) : nullptr;
    }
    // The members of an archived list.
    rt::Ref<NSArray> list(const rt::Id& reference) const
    {
        auto record = rt::dynamicCast<NSDictionary>(at(reference));
        return record ? rt::dynamicCast<NSArray>(record->objectForKey("NS.objects")) : nullptr;
    }
    rt::Ref<NSMutableDictionary> root() const
    {
        auto inTop = top ? rt::dynamicCast<NSDictionary>(top->objectForKey("$top")) : nullptr;
        return rt::dynamicCast<NSMutableDictionary>(inTop ? at(inTop->objectForKey("root")) : nullptr);
    }
    rt::Ref<NSData> data() const
    {
        return NSPropertyListSerialization::dataWithPropertyList(top.get(), NSPropertyListBinaryFormat_v1_0);
    }
};

} // namespace

TEST(KWFilterTest, EveryConstructorMakesAFilterOfItsClass)
{
    auto overlay = kwFilterTestPicture({ 0, 0, 255, 255 });
    struct Case {
        const char* what;
        rt::Ref<KWFilter> filter;
        bool chain;
        bool empty;
        const char* coreImageName; // nullptr: none
        std::string name;
    };
    auto transform = CGAffineTransformMakeTranslation(3, 4);
    const Case cases[] = {
        { "empty", KWFilter::emptyFilter(), false, true, nullptr, "" },
        { "init", rt::make<KWFilter>(), false, true, nullptr, "" },
        { "no Core Image filter", KWFilter::filterWithCIFilter(nullptr), false, true, nullptr, "" },
        { "by filter", KWFilter::filterWithCIFilter(CIFilter::filterWithName("CIColorInvert")), false, false,
            "CIColorInvert", "Color Invert" },
        { "by name", KWFilter::filterWithCIFilterName("CIPixellate"), false, false, "CIPixellate",
            "Pixellate" },
        { "transform", KWFilter::filterWithAffineTransform(transform), false, false, "CIAffineTransform",
            "Affine Transform" },
        { "overlay", KWFilter::filterWithCIImage(overlay), false, false, nullptr, "" },
        { "block", KWFilter::filterWithBlock([](const rt::Ref<CIImage>& image) { return image; }), false,
            true, nullptr, "" },
        { "chain", KWMutableFilter::emptyFilter(), true, true, nullptr, "" },
        { "chain by name", KWMutableFilter::filterWithCIFilterName("CIColorInvert"), true, false,
            "CIColorInvert", "Color Invert" },
        { "chain transform", KWMutableFilter::filterWithAffineTransform(transform), true, false,
            "CIAffineTransform", "Affine Transform" },
        { "chain overlay", KWMutableFilter::filterWithCIImage(overlay), true, false, nullptr, "" },
        { "chain block", KWMutableFilter::filterWithBlock({}), true, true, nullptr, "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.filter);
        EXPECT_TRUE(c.filter->enabled());
        EXPECT_EQ(rt::dynamicCast<KWMutableFilter>(c.filter) != nullptr, c.chain);
        EXPECT_EQ(c.filter->isEmpty(), c.empty);
        EXPECT_EQ(c.filter->name(), c.name);
        if (c.coreImageName) {
            ASSERT_TRUE(c.filter->CIFilter());
            EXPECT_EQ(c.filter->CIFilter()->name(), c.coreImageName);
        } else {
            EXPECT_FALSE(c.filter->CIFilter());
        }
    }
    EXPECT_FALSE(KWFilter::filterWithCIFilterName("CINoSuchFilter"));
    EXPECT_FALSE(KWMutableFilter::filterWithCIFilterName(""));
    auto moved = KWFilter::filterWithAffineTransform(transform);
    auto value = rt::dynamicCast<NSValue>(moved->CIFilter()->valueForKey(kCIInputTransformKey));
    ASSERT_TRUE(value);
    EXPECT_EQ(value->encoding(), "{CGAffineTransform=dddddd}");
    EXPECT_EQ(value->CGAffineTransformValue().tx, 3);
    EXPECT_EQ(KWFilter::filterWithCIImage(overlay)->overlayImage(), overlay);
}

TEST(KWFilterTest, StepsRunOverlayHandleThenTheWrappedFilter)
{
    auto filter = KWFilter::filterWithCIFilterName("CIColorInvert");
    ASSERT_TRUE(filter);
    std::vector<cg::PixelRGBA> seenByHandle;
    filter->setFilterHandle([&](const rt::Ref<CIImage>& image) {
        seenByHandle.push_back(kwFilterTestPixel(image));
        return image;
    });
    // The overlay lies on top: a transparent picture shows the opaque blue overlay, then inverted.
    filter->setOverlayImage(kwFilterTestPicture({ 0, 0, 255, 255 }));
    auto out = filter->imageByProcessingImage(kwFilterTestPicture({ 255, 0, 0, 255 }), 2.5);
    ASSERT_EQ(seenByHandle.size(), 1u);
    EXPECT_EQ(seenByHandle[0], (cg::PixelRGBA { 0, 0, 255, 255 }));
    EXPECT_EQ(kwFilterTestPixel(out), (cg::PixelRGBA { 255, 255, 0, 255 }));
    // The wrapped filter is left without an input: one filter may serve several callers.
    EXPECT_FALSE(filter->CIFilter()->valueForKey(kCIInputImageKey));

    // Switched off, nothing runs, not even the overlay or the handle.
    filter->setEnabled(false);
    auto picture = kwFilterTestPicture({ 10, 20, 30, 255 });
    EXPECT_EQ(filter->imageByProcessingImage(picture, 0), picture);
    EXPECT_EQ(seenByHandle.size(), 1u);
    filter->setEnabled(true);
    EXPECT_FALSE(filter->imageByProcessingImage(nullptr));

    // A handle that gives nothing ends with nothing.
    auto nothing = KWFilter::filterWithBlock([](const rt::Ref<CIImage>&) { return rt::Ref<CIImage>(); });
    EXPECT_FALSE(nothing->imageByProcessingImage(picture));
}

TEST(KWFilterTest, AChainRunsItsSubFiltersInOrderThenItsOwnFilter)
{
    std::vector<std::string> order;
    auto chain = KWMutableFilter::filterWithCIFilterName("CIColorInvert");
    chain->setFilterHandle(kwFilterTestRecorder(order, "own"));
    auto first = KWFilter::filterWithBlock(kwFilterTestRecorder(order, "first"));
    auto second = KWFilter::filterWithCIFilterName("CIColorInvert");
    second->setFilterHandle(kwFilterTestRecorder(order, "second"));
    auto inner = KWMutableFilter::filterWithFilters(
        { KWFilter::filterWithBlock(kwFilterTestRecorder(order, "inner")) });
    chain->addSubFilter(first);
    chain->addSubFilter(second);
    chain->insertSubFilter(inner, 1);
    auto out = chain->imageByProcessingImage(kwFilterTestPicture({ 200, 100, 50, 255 }), 1);
    EXPECT_EQ(order, (std::vector<std::string> { "first", "inner", "second", "own" }));
    EXPECT_EQ(kwFilterTestPixel(out), (cg::PixelRGBA { 200, 100, 50, 255 })); // inverted twice

    // Switched off, the chain runs none of its sub-filters.
    order.clear();
    chain->setEnabled(false);
    auto picture = kwFilterTestPicture({ 1, 2, 3, 255 });
    EXPECT_EQ(chain->imageByProcessingImage(picture), picture);
    EXPECT_TRUE(order.empty());
}

TEST(KWFilterTest, TheSubFilterListIsEditedByObjectAndByIndex)
{
    auto a = KWFilter::emptyFilter();
    auto b = KWFilter::emptyFilter();
    auto chain = KWMutableFilter::filterWithFilters({ a, b, a });
    EXPECT_EQ(chain->subFilters(), (std::vector<rt::Ref<KWFilter>> { a, b, a }));
    auto handedOut = chain->subFilters();
    handedOut.clear();
    EXPECT_EQ(chain->subFilters().size(), 3u);
    chain->removeSubFilter(a.get());
    EXPECT_EQ(chain->subFilters(), (std::vector<rt::Ref<KWFilter>> { b }));
    chain->insertSubFilter(a, 1);
    chain->removeSubFilterAtIndex(0);
    EXPECT_EQ(chain->subFilters(), (std::vector<rt::Ref<KWFilter>> { a }));

    // Indexes past the list are the caller's error; nothing changes.
    for (size_t index : { size_t { 2 }, size_t { 99 } })
        EXPECT_THROW(chain->insertSubFilter(b, index), rt::Exception) << index;
    EXPECT_THROW(chain->removeSubFilterAtIndex(1), rt::Exception);
    EXPECT_EQ(chain->subFilters().size(), 1u);

    // Nothing, the chain itself and a chain that holds it would loop forever: refused.
    auto outer = KWMutableFilter::filterWithFilters({ chain });
    chain->addSubFilter(nullptr);
    chain->addSubFilter(chain);
    chain->addSubFilter(outer);
    chain->insertSubFilter(outer, 0);
    EXPECT_EQ(chain->subFilters(), (std::vector<rt::Ref<KWFilter>> { a }));
    EXPECT_TRUE(outer->holds(a.get()));
}

TEST(KWFilterTest, ADeeplySharedChainIsSearchedOnceForEachChain)
{
    // Forty levels, each listing the one below twice: 2^40 paths from the top down to the bottom
    // filter, yet only forty chains to look into. Every addSubFilter below asks whether the
    // filter already holds its new chain.
    auto bottom = KWFilter::emptyFilter();
    std::vector<rt::Ref<KWMutableFilter>> levels;
    rt::Ref<KWFilter> below = bottom;
    for (int i = 0; i < 40; ++i) {
        auto level = KWMutableFilter::emptyFilter();
        level->addSubFilter(below);
        level->addSubFilter(below);
        ASSERT_EQ(level->subFilters(), (std::vector<rt::Ref<KWFilter>> { below, below })) << i;
        levels.push_back(level);
        below = level;
    }
    const auto& top = levels.back();
    const auto& lowest = levels.front();
    EXPECT_TRUE(top->holds(bottom.get()));
    EXPECT_TRUE(top->holds(lowest.get()));
    EXPECT_FALSE(lowest->holds(top.get()));
    EXPECT_FALSE(top->holds(KWFilter::emptyFilter().get())); // the whole graph, found nowhere

    // The lowest chain may not take any chain above it (each holds it); a new filter it takes, and
    // the top then holds that too.
    lowest->addSubFilter(top);
    lowest->insertSubFilter(levels[20], 0);
    EXPECT_EQ(lowest->subFilters().size(), 2u);
    auto added = KWFilter::emptyFilter();
    lowest->addSubFilter(added);
    EXPECT_EQ(lowest->subFilters().size(), 3u);
    EXPECT_TRUE(top->holds(added.get()));
    auto outer = KWMutableFilter::filterWithFilters({ top, top });
    EXPECT_EQ(outer->subFilters().size(), 2u);
}

TEST(KWFilterTest, AChainIsEmptyOnlyWhenEverySubFilterIsAndResetsThemAll)
{
    auto pixellate = KWFilter::filterWithCIFilterName("CIPixellate");
    auto chain
        = KWMutableFilter::filterWithFilters({ KWFilter::filterWithBlock({}), KWFilter::emptyFilter() });
    EXPECT_TRUE(chain->isEmpty());
    chain->addSubFilter(KWMutableFilter::filterWithFilters({ pixellate }));
    EXPECT_FALSE(chain->isEmpty());

    pixellate->CIFilter()->setValueForKey(CIVector::vectorWithXY(1, 2), kCIInputCenterKey);
    chain->resetToDefaults();
    EXPECT_EQ(kwFilterTestVector(*pixellate, kCIInputCenterKey), (std::vector<double> { 150, 150 }));
}

TEST(KWFilterTest, AUIImageIsFilteredAtItsScaleAndOrientation)
{
    auto invert = KWFilter::filterWithCIFilterName("CIColorInvert");
    auto source = UIImage::imageWithCGImageScaleOrientation(
        CGImage::filled(3, 2, { 255, 0, 0, 255 }), 2, UIImageOrientationRight);
    auto out = invert->UIImageByProcessingUIImage(source);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->scale(), 2);
    EXPECT_EQ(out->imageOrientation(), UIImageOrientationRight);
    EXPECT_EQ(out->CGImage()->width(), 3u);
    EXPECT_EQ(kwFilterTestPixel(out), (cg::PixelRGBA { 0, 255, 255, 255 }));

    EXPECT_FALSE(invert->UIImageByProcessingUIImage(nullptr));
    // A colour everywhere has no finite extent to render.
    auto endless = KWFilter::filterWithBlock([](const rt::Ref<CIImage>&) {
        return CIImage::imageWithColor(CIColor::colorWithRedGreenBlue(1, 0, 0).get());
    });
    EXPECT_FALSE(endless->UIImageByProcessingUIImage(source));
}

TEST(KWFilterTest, AnAnimationKeepsItsFramesOnlyWhenEveryFrameGivesAPicture)
{
    auto red = kwFilterTestUIImage({ 255, 0, 0, 255 });
    auto green = kwFilterTestUIImage({ 0, 255, 0, 255 });
    auto blue = kwFilterTestUIImage({ 0, 0, 255, 255 });
    auto animation = UIImage::animatedImageWithImages({ red, green, blue }, 0.9);
    auto invert = KWFilter::filterWithCIFilterName("CIColorInvert");

    auto out = invert->UIImageByProcessingAnimatedUIImage(animation);
    ASSERT_TRUE(out);
    ASSERT_EQ(out->images().size(), 3u);
    EXPECT_DOUBLE_EQ(out->duration(), 0.9);
    EXPECT_EQ(kwFilterTestPixel(out->images()[0]), (cg::PixelRGBA { 0, 255, 255, 255 }));
    EXPECT_EQ(kwFilterTestPixel(out->images()[1]), (cg::PixelRGBA { 255, 0, 255, 255 }));
    EXPECT_EQ(kwFilterTestPixel(out->images()[2]), (cg::PixelRGBA { 255, 255, 0, 255 }));

    // A frame that gives nothing (the green one): the first frame, filtered, as a still image.
    invert->setFilterHandle([](const rt::Ref<CIImage>& image) {
        return kwFilterTestPixel(image).g == 255 ? rt::Ref<CIImage>() : image;
    });
    auto still = invert->UIImageByProcessingAnimatedUIImage(animation);
    ASSERT_TRUE(still);
    EXPECT_TRUE(still->images().empty());
    EXPECT_EQ(kwFilterTestPixel(still), (cg::PixelRGBA { 0, 255, 255, 255 }));

    // A still source is filtered as a still.
    auto plain = invert->UIImageByProcessingAnimatedUIImage(red);
    ASSERT_TRUE(plain);
    EXPECT_TRUE(plain->images().empty());
}

TEST(KWFilterTest, AnArchivedChainComesBackWithItsSubFiltersSwitchesAndVectors)
{
    auto pixellate = KWFilter::filterWithCIFilterName("CIPixellate");
    pixellate->CIFilter()->setValueForKey(CIVector::vectorWithXY(7.25, -3), kCIInputCenterKey);
    pixellate->setEnabled(false);
    auto matrix = KWMutableFilter::filterWithCIFilterName("CIColorMatrix");
    matrix->CIFilter()->setValueForKey(CIVector::vectorWithXYZW(0.5, 0, 0, 0.125), "inputRVector");
    matrix->addSubFilter(KWFilter::emptyFilter());
    auto chain = KWMutableFilter::filterWithFilters({ pixellate, matrix });
    chain->setName("Mine");
    chain->setEnabled(false);
    chain->setOverlayImage(kwFilterTestPicture({ 1, 2, 3, 255 }));
    chain->setFilterHandle([](const rt::Ref<CIImage>& image) { return image; });

    auto data = NSKeyedArchiver::archivedDataWithRootObject(chain.get());
    ASSERT_TRUE(data);
    rt::Ref<NSError> error;
    auto back = rt::dynamicCast<KWMutableFilter>(KWFilter::filterWithData(data.get(), &error));
    ASSERT_TRUE(back);
    EXPECT_FALSE(error);
    EXPECT_FALSE(back->enabled());
    EXPECT_EQ(back->name(), "Mine");
    EXPECT_FALSE(back->CIFilter());
    EXPECT_FALSE(back->overlayImage());
    EXPECT_FALSE(back->filterHandle());
    auto subs = back->subFilters();
    ASSERT_EQ(subs.size(), 2u);
    EXPECT_FALSE(rt::dynamicCast<KWMutableFilter>(subs[0]));
    EXPECT_FALSE(subs[0]->enabled());
    EXPECT_EQ(subs[0]->name(), "Pixellate");
    EXPECT_EQ(kwFilterTestVector(*subs[0], kCIInputCenterKey), (std::vector<double> { 7.25, -3 }));
    auto backMatrix = rt::dynamicCast<KWMutableFilter>(subs[1]);
    ASSERT_TRUE(backMatrix);
    EXPECT_TRUE(backMatrix->enabled());
    EXPECT_EQ(kwFilterTestVector(*backMatrix, "inputRVector"), (std::vector<double> { 0.5, 0, 0, 0.125 }));
    EXPECT_EQ(backMatrix->subFilters().size(), 1u);
}

TEST(KWFilterTest, TheArchiveStoresVectorsBesideTheFilterAndReadsThemLast)
{
    auto pixellate = KWFilter::filterWithCIFilterName("CIPixellate");
    pixellate->CIFilter()->setValueForKey(CIVector::vectorWithXY(4, 5), kCIInputCenterKey);
    pixellate->setName("");
    KWFilterTestArchive archive(NSKeyedArchiver::archivedDataWithRootObject(pixellate.get()).get());
    auto root = archive.root();
    ASSERT_TRUE(root);
    EXPECT_TRUE(root->objectForKey("CoreImageFilter"));
    EXPECT_TRUE(root->objectForKey("Enabled"));
    EXPECT_FALSE(root->objectForKey("Name")); // none to write
    EXPECT_FALSE(root->objectForKey("SubFilters"));
    auto vectors = archive.list(root->objectForKey("VectorsData"));
    ASSERT_TRUE(vectors);
    ASSERT_EQ(vectors->count(), 1u);
    auto entry = archive.list(vectors->items()[0]);
    ASSERT_TRUE(entry);
    ASSERT_EQ(entry->count(), 3u);
    auto key = rt::dynamicCast<NSString>(archive.at(entry->items()[0]));
    ASSERT_TRUE(key);
    EXPECT_EQ(key->utf8(), "inputCenter");
    auto y = rt::dynamicCast<NSNumber>(archive.at(entry->items()[2]));
    ASSERT_TRUE(y);
    EXPECT_EQ(y->doubleValue(), 5);

    // The Core Image filter's own copy of the input says otherwise: the stored vectors win. A
    // filter archived without a name takes its Core Image name back.
    auto coreImage = rt::dynamicCast<NSMutableDictionary>(archive.at(root->objectForKey("CoreImageFilter")));
    ASSERT_TRUE(coreImage);
    coreImage->removeObjectForKey(NSString::string("inputCenter").get());
    auto back = KWFilter::filterWithData(archive.data().get());
    ASSERT_TRUE(back);
    EXPECT_EQ(kwFilterTestVector(*back, kCIInputCenterKey), (std::vector<double> { 4, 5 }));
    EXPECT_EQ(back->name(), "CIPixellate");
}

TEST(KWFilterTest, ArchivesThatHoldNoFilterGiveTheirErrors)
{
    auto text = NSKeyedArchiver::archivedDataWithRootObject(NSString::string("filter").get());
    auto number = NSKeyedArchiver::archivedDataWithRootObject(NSNumber::numberWithInt(3).get());
    auto list
        = NSKeyedArchiver::archivedDataWithRootObject(NSArray::array({ KWFilter::emptyFilter() }).get());
    // A chain whose list holds a text instead of a filter is no chain of ours; one with an empty
    // list is a chain without sub-filters.
    KWFilterTestArchive tampered(NSKeyedArchiver::archivedDataWithRootObject(
        KWMutableFilter::filterWithFilters({ KWFilter::emptyFilter() }).get())
                                     .get());
    ASSERT_TRUE(tampered.root());
    auto subs
        = rt::dynamicCast<NSMutableDictionary>(tampered.at(tampered.root()->objectForKey("SubFilters")));
    ASSERT_TRUE(subs);
    subs->setObject(NSMutableArray::array(), "NS.objects");
    auto emptied = tampered.data();
    auto intruder = NSMutableDictionary::dictionary();
    intruder->setObject(NSNumber::numberWithUnsignedLongLong(tampered.objects->count()), "CF$UID");
    tampered.objects->addObject(NSString::string("intruder"));
    subs->setObject(rt::make<NSMutableArray>(std::vector<rt::Id> { intruder }), "NS.objects");
    // One filter listed twice at every level: 2^14 − 1 steps from a few hundred bytes.
    auto doubling = [](int levels) {
        rt::Ref<KWFilter> filter = KWFilter::emptyFilter();
        for (int i = 0; i < levels; ++i)
            filter = KWMutableFilter::filterWithFilters({ filter, filter });
        return NSKeyedArchiver::archivedDataWithRootObject(filter.get());
    };
    EXPECT_TRUE(KWFilter::filterWithData(doubling(12).get())); // 8191 steps
    struct Case {
        const char* what;
        rt::Ref<NSData> data;
        const char* domain;
        const char* description; // nullptr: ours, not checked
    };
    const Case cases[] = {
        { "nothing", nullptr, "KWFilterUnarchiver", nullptr },
        { "no bytes", NSData::data(), "KWFilterUnarchiver", nullptr },
        { "text bytes", NSData::dataWithText("not an archive"), "KWFilterUnarchiver", nullptr },
        { "a text", text, "KWFilterDomain", "Invalid serialized class type" },
        { "a number", number, "KWFilterDomain", "Invalid serialized class type" },
        { "a list of filters", list, "KWFilterDomain", "Invalid serialized class type" },
        { "a list holding no filter", tampered.data(), "KWFilterDomain", "Invalid serialized class type" },
        { "a chain of too many steps", doubling(13), "KWFilterDomain", "Invalid serialized class type" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        rt::Ref<NSError> error;
        EXPECT_FALSE(KWFilter::filterWithData(c.data.get(), &error));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->domain()->utf8(), c.domain);
        EXPECT_EQ(error->code(), 200);
        if (c.description)
            EXPECT_EQ(error->localizedDescription()->utf8(), c.description);
        else
            EXPECT_FALSE(error->localizedDescription()->utf8().empty());
        EXPECT_FALSE(KWFilter::filterWithData(c.data.get()));
    }
    // An empty list is a chain without sub-filters.
    auto chain = rt::dynamicCast<KWMutableFilter>(KWFilter::filterWithData(emptied.get()));
    ASSERT_TRUE(chain);
    EXPECT_TRUE(chain->subFilters().empty());
}

TEST(KWFilterTest, ACopySharesTheOverlayAndAChainsSubFilters)
{
    auto sub = KWFilter::filterWithCIFilterName("CIColorInvert");
    auto chain = KWMutableFilter::filterWithCIFilterName("CIPixellate");
    chain->addSubFilter(sub);
    chain->setOverlayImage(kwFilterTestPicture({ 9, 9, 9, 255 }));
    chain->setEnabled(false);
    int handled = 0;
    chain->setFilterHandle([&handled](const rt::Ref<CIImage>& image) {
        ++handled;
        return image;
    });
    auto copy = rt::dynamicCast<KWMutableFilter>(chain->copy());
    ASSERT_TRUE(copy);
    EXPECT_NE(copy, chain);
    EXPECT_EQ(copy->name(), chain->name());
    EXPECT_FALSE(copy->enabled());
    EXPECT_EQ(copy->overlayImage(), chain->overlayImage());
    ASSERT_TRUE(copy->CIFilter());
    EXPECT_NE(copy->CIFilter(), chain->CIFilter());
    EXPECT_EQ(copy->CIFilter()->name(), "CIPixellate");
    copy->filterHandle()(nullptr);
    EXPECT_EQ(handled, 1);
    // The sub-filters are the same objects: switching one off shows in both.
    ASSERT_EQ(copy->subFilters().size(), 1u);
    sub->setEnabled(false);
    EXPECT_FALSE(copy->subFilters()[0]->enabled());
    // The lists themselves are apart.
    copy->addSubFilter(KWFilter::emptyFilter());
    EXPECT_EQ(chain->subFilters().size(), 1u);
    EXPECT_FALSE(rt::dynamicCast<KWMutableFilter>(sub->copy()));
}

TEST(KWFilterTest, AFilterIsWrittenToAFileURLAndReadBack)
{
    TemporaryFolder folder;
    auto filter = KWMutableFilter::filterWithFilters({ KWFilter::filterWithCIFilterName("CIColorInvert") });
    auto url = NSURL::fileURLWithPath(folder / "invert.filter");
    rt::Ref<NSError> error;
    ASSERT_TRUE(filter->writeToFile(url.get(), &error));
    EXPECT_FALSE(error);
    auto back = rt::dynamicCast<KWMutableFilter>(KWFilter::filterWithContentsOfURL(url.get()));
    ASSERT_TRUE(back);
    ASSERT_EQ(back->subFilters().size(), 1u);
    EXPECT_EQ(back->subFilters()[0]->CIFilter()->name(), "CIColorInvert");

    struct Case {
        const char* what;
        rt::Ref<NSURL> url;
    };
    const Case failures[] = {
        { "missing folder", NSURL::fileURLWithPath(folder / "none/invert.filter") },
        { "a folder", NSURL::fileURLWithPath(folder.path()) },
        { "not a file URL", NSURL::URLWithString("https://example.invalid/invert.filter") },
        { "nothing", nullptr },
    };
    for (const auto& c : failures) {
        SCOPED_TRACE(c.what);
        rt::Ref<NSError> failure;
        EXPECT_FALSE(filter->writeToFile(c.url.get(), &failure));
        EXPECT_TRUE(failure);
        EXPECT_FALSE(KWFilter::filterWithContentsOfURL(c.url.get()));
    }
}

TEST(KWFilterTest, EffectTypesNameTheirFiltersAndNothingElse)
{
    struct Case {
        long type;
        const char* name;
        const char* coreImageName; // nullptr: none
    };
    const Case cases[] = {
        { -1, "Original", nullptr },
        { 0, "Original", nullptr },
        { 1, "Curve", "CILinearToSRGBToneCurve" },
        { 2, "Chrome", "CIPhotoEffectChrome" },
        { 3, "Fade", "CIPhotoEffectFade" },
        { 4, "Instant", "CIPhotoEffectInstant" },
        { 5, "Mono", "CIPhotoEffectMono" },
        { 6, "Noir", "CIPhotoEffectNoir" },
        { 7, "Process", "CIPhotoEffectProcess" },
        { 8, "Tonal", "CIPhotoEffectTonal" },
        { 9, "Transfer", "CIPhotoEffectTransfer" },
        { 10, "Linear", "CISRGBToneCurveToLinear" },
        { 11, "Invert", "CIColorInvert" },
        { 12, "Monochrome", "CIColorMonochrome" },
        { 13, "Original", nullptr },
        { 1L << 40, "Original", nullptr },
    };
    auto picture = kwFilterTestUIImage({ 30, 60, 90, 255 });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(KWFilterNameForType(c.type), c.name);
        auto filter = KWFilterForType(c.type);
        auto filtered = KWFilterImageForType(picture, c.type);
        if (!c.coreImageName) {
            EXPECT_EQ(KWFilterCINameForType(c.type), std::nullopt);
            EXPECT_FALSE(filter);
            EXPECT_EQ(filtered, picture); // the very object
            continue;
        }
        EXPECT_EQ(KWFilterCINameForType(c.type), c.coreImageName);
        ASSERT_TRUE(filter);
        EXPECT_FALSE(rt::dynamicCast<KWMutableFilter>(filter));
        EXPECT_EQ(filter->CIFilter()->name(), c.coreImageName);
        ASSERT_TRUE(filtered);
        EXPECT_NE(filtered, picture);
        EXPECT_EQ(filtered->CGImage()->width(), 2u);
        // Nothing is cached.
        EXPECT_NE(KWFilterForType(c.type), filter);
    }
    EXPECT_EQ(kwFilterTestPixel(KWFilterImageForType(picture, 11)), (cg::PixelRGBA { 225, 195, 165, 255 }));
    EXPECT_FALSE(KWFilterImageForType(nullptr, 11));
    EXPECT_FALSE(KWFilterImageForType(nullptr, 0));
}

TEST(KWFilterTest, AnEntryOfSeveralNamesIsAChainHeadedByTheFirstNameMade)
{
    struct Case {
        const char* entry;
        const char* head; // nullptr: no filter
        std::vector<std::string> subs; // the chain's sub-filters, in order
        bool chain;
    };
    const Case cases[] = {
        { "CIColorInvert", "CIColorInvert", {}, false },
        { "CIKWFilterTestMissing", nullptr, {}, false },
        { "", nullptr, {}, false },
        { "CIColorMonochrome|CIColorInvert", "CIColorMonochrome", { "CIColorInvert" }, true },
        // Names Core Image does not make are skipped wherever they stand.
        { "CIKWFilterTestMissing|CIColorMonochrome|CIKWFilterTestGone|CIColorInvert|CIPhotoEffectMono",
            "CIColorMonochrome", { "CIColorInvert", "CIPhotoEffectMono" }, true },
        { "CIColorInvert|CIKWFilterTestMissing", "CIColorInvert", {}, true },
        { "|CIColorInvert|", "CIColorInvert", {}, true },
        { "CIKWFilterTestMissing|CIKWFilterTestGone", nullptr, {}, false },
        { "|", nullptr, {}, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        auto filter = KWFilterForCINameEntry(c.entry);
        if (!c.head) {
            EXPECT_FALSE(filter);
            continue;
        }
        ASSERT_TRUE(filter);
        EXPECT_EQ(filter->CIFilter()->name(), c.head);
        auto chain = rt::dynamicCast<KWMutableFilter>(filter);
        ASSERT_EQ(chain != nullptr, c.chain);
        std::vector<std::string> subs;
        for (const auto& sub : chain ? chain->subFilters() : std::vector<rt::Ref<KWFilter>> {}) {
            EXPECT_FALSE(rt::dynamicCast<KWMutableFilter>(sub));
            subs.push_back(sub->CIFilter()->name());
        }
        EXPECT_EQ(subs, c.subs);
    }

    // The head is applied last: the chain's pixels are those of the later name, then the first.
    auto picture = kwFilterTestPicture({ 200, 60, 20, 255 });
    auto invert = KWFilter::filterWithCIFilterName("CIColorInvert");
    auto mono = KWFilter::filterWithCIFilterName("CIColorMonochrome");
    auto invertThenMono
        = kwFilterTestPixel(mono->imageByProcessingImage(invert->imageByProcessingImage(picture)));
    auto monoThenInvert
        = kwFilterTestPixel(invert->imageByProcessingImage(mono->imageByProcessingImage(picture)));
    ASSERT_NE(invertThenMono, monoThenInvert);
    auto chain = KWFilterForCINameEntry("CIColorMonochrome|CIColorInvert");
    EXPECT_EQ(kwFilterTestPixel(chain->imageByProcessingImage(picture)), invertThenMono);
}

TEST(KWFilterTest, TheDataFilterViewTakesTheFilterOfItsType)
{
    auto view = rt::make<KWDataFilterImageView>(CGRectMake(0, 0, 2, 2));
    view->setData(NSDictionary::dictionary(
        { { NSString::string("KWDataFilterImageViewData"), NSNumber::numberWithInt(11) } }));
    EXPECT_EQ(view->type(), 11u);
    ASSERT_TRUE(view->filter());
    EXPECT_EQ(view->filter()->CIFilter()->name(), "CIColorInvert");
    view->setImageByUIImage(kwFilterTestUIImage({ 255, 0, 0, 255 }));
    EXPECT_EQ(view->renderedUIImage()->CGImage()->pixelAt(1, 1), (cg::PixelRGBA { 0, 255, 255, 255 }));
    for (unsigned long type : { 0UL, 13UL, ~0UL }) {
        view->setType(type);
        EXPECT_FALSE(view->filter()) << type;
    }
}

namespace {
// Records the times the views process their pictures at.
class KWFilterTestTimes final : public KWFilter {
public:
    mutable std::vector<double> times;
    rt::Ref<CIImage> imageByProcessingImage(const rt::Ref<CIImage>& image, double time) const override
    {
        times.push_back(time);
        return image;
    }
};
} // namespace

TEST(KWFilterTest, TheAnimatedViewFiltersItsFramesAtTheirIndexes)
{
    auto gif = rt::make<KWFilterGifView>(CGRectMake(0, 0, 2, 2));
    auto filter = rt::make<KWFilterTestTimes>();
    gif->setFilter(filter);
    gif->setImageByUIImage(UIImage::animatedImageWithImages(
        { kwFilterTestUIImage({ 255, 0, 0, 255 }), kwFilterTestUIImage({ 0, 255, 0, 255 }),
            kwFilterTestUIImage({ 0, 0, 255, 255 }) },
        0.3));
    filter->times.clear();
    auto animated = gif->renderedAnimatedUIImage();
    ASSERT_TRUE(animated);
    EXPECT_EQ(animated->images().size(), 3u);
    EXPECT_EQ(filter->times, (std::vector<double> { 0, 1, 2 }));
    gif->unsetupDisplayLink();
}

TEST(KWFilterTest, OneFilterServesCallersOnSeveralThreadsAtOnce)
{
    // Each caller's input goes on a copy of the Core Image filter, so no caller sees another's.
    auto invert = KWFilter::filterWithCIFilterName("CIColorInvert");
    const cg::PixelRGBA colours[] { { 255, 0, 0, 255 }, { 0, 0, 255, 255 } };
    std::vector<int> wrong(2, 0);
    std::vector<std::thread> callers;
    for (size_t i = 0; i < 2; ++i) {
        callers.emplace_back([&, i] {
            auto picture = kwFilterTestUIImage(colours[i]);
            cg::PixelRGBA expected { uint8_t(255 - colours[i].r), uint8_t(255 - colours[i].g),
                uint8_t(255 - colours[i].b), 255 };
            for (int round = 0; round < 50; ++round) {
                if (kwFilterTestPixel(invert->UIImageByProcessingUIImage(picture)) != expected)
                    ++wrong[i];
            }
        });
    }
    for (auto& caller : callers)
        caller.join();
    EXPECT_EQ(wrong, (std::vector<int> { 0, 0 }));
}
