// The photo editing controllers: operation bits, presets and their assertions, the crop-size ratio,
// and the crop-only and full editors' ways out, each in a navigation controller presented full
// screen in the key window on the virtual clock.
#include "editor/CropChannel_test.h"
#include "editor/EditorScreens_test.h"
#include "editor/JZPhotoEditingController.h"
#include "editor/JZPhotoSizeEditController.h"
#include "editor/JZScaleSizeModel.h"
#include "editor/KWClipToolbar.h"
#include "editor/KWEditingView.h"
#include "editor/KWPhotoEdit.h"
#include "editor/KWPhotoEditingController.h"
#include "editor/KWSafeAreaMaskView.h"
#include "editor/UIViewKWEditingProtocol.h"
#include "picker/JZQPImageManager.h"
#include "platform/base/NSAssertion.h"
#include "platform/base/NSNumber.h"
#include "platform/coregraphics/CGImage.h"
#include "platform/dispatch/Queue.h"
#include "platform/runtime/Exception.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/KeyWindowFixture_test.h"
#include "platform/uikit/UIAlertController.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIKitDriver.h"
#include "platform/uikit/UIKitDriverTouches.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UITouch.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <gtest/gtest.h>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

rt::Ref<UIImage> quartersImage(size_t width, size_t height)
{
    return editor_test::quartersPhoto(width, height, editor_test::kPhotoQuarters);
}

rt::Ref<PGBaseOption> cropOption(int32_t width, int32_t height)
{
    auto option = rt::make<PGBaseOption>();
    option->setCrop(NSDictionary::dictionary({ { NSString::string("width"), NSNumber::numberWithInt(width) },
        { NSString::string("height"), NSNumber::numberWithInt(height) } }));
    option->setCropWidth(width);
    option->setCropHeight(height);
    return option;
}

rt::Ref<NSDictionary> presets(std::initializer_list<std::pair<std::string_view, rt::Id>> entries)
{
    std::vector<NSDictionary::Entry> list;
    for (const auto& [key, value] : entries)
        list.emplace_back(NSString::string(key), value);
    return rt::make<NSDictionary>(std::move(list));
}

// A full editor's delegate that answers the optional cancel, alone or beside the required one.
class PhotoEditorCancelEditProbe : public rt::Object {
    RT_CLASS(PhotoEditorCancelEditProbe, rt::Object)
public:
    void didCancelEdit(const rt::Id& controller, const rt::Id& edit)
    {
        heard.push_back("didCancelPhotoEdit");
        from = controller;
        editGiven = bool(edit);
    }
    std::vector<std::string> heard;
    rt::Id from;
    bool editGiven { false };
};
RT_IMPLEMENT(PhotoEditorCancelEditProbe)
{
    cls.method<&PhotoEditorCancelEditProbe::didCancelEdit>("kw_PhotoEditingController:didCancelPhotoEdit:");
}

class PhotoEditorBothCancelsProbe final : public PhotoEditorCancelEditProbe {
    RT_CLASS(PhotoEditorBothCancelsProbe, PhotoEditorCancelEditProbe)
public:
    void didCancel(const rt::Id& controller)
    {
        heard.push_back("DidCancel");
        from = controller;
    }
};
RT_IMPLEMENT(PhotoEditorBothCancelsProbe)
{
    cls.method<&PhotoEditorBothCancelsProbe::didCancel>("kw_PhotoEditingControllerDidCancel:");
}

// The crop bar's button wired to `action`, or none when the bar doesn't offer it.
rt::Ref<UIButton> photoEditorBarButton(const rt::Ref<KWClipToolbar>& bar, const char* action)
{
    for (const auto& view : bar->subviews()) {
        auto button = rt::dynamicCast<UIButton>(view);
        if (!button)
            continue;
        auto actions = button->actionsForTarget(rt::Id(bar), UIControlEventTouchUpInside);
        if (std::find(actions.begin(), actions.end(), rt::sel(action)) != actions.end())
            return button;
    }
    return nullptr;
}

class PhotoEditingControllerTest : public KeyWindowTest {
protected:
    ~PhotoEditingControllerTest() override { CropChannel::clear(); }

    // As the openers do it: operation type, image, options, then pushed without animation on a
    // navigation controller presented full screen.
    template <class Controller>
    rt::Ref<Controller> open(uint64_t type, rt::Ref<PGBaseOption> option,
        rt::Ref<NSDictionary> attrs = nullptr, rt::Ref<UIImage> image = nullptr)
    {
        auto editor = rt::make<Controller>();
        editor->init();
        editor->setOperationType(type);
        editor->setEditImage(image ? image : quartersImage(600, 400));
        editor->setOption(option);
        editor->setOperationAttrs(attrs);
        editor->setDelegate(probe);
        push(editor);
        return editor;
    }
    // Pushes a prepared editor onto a new navigation controller presented full screen.
    void push(const rt::Ref<KWPhotoEditingController>& editor)
    {
        navigation = editor_test::pushFullScreen(*root, editor);
    }
    void closeEditor()
    {
        root->dismissViewController(false);
        dsp::runUntilIdle();
    }
    // The crop tool of the full editor, opened as the tool bar opens it.
    rt::Ref<KWClipToolbar> enterCropTool(KWPhotoEditingController& editor)
    {
        editor.EditingView()->setClipping(true, true);
        editor.changeClipMenu(true);
        settle();
        return editor.clippingToolBarIfMade();
    }
    rt::Ref<JZPhotoSizeEditController> openCropOnly(int32_t width = 1200, int32_t height = 800)
    {
        return open<JZPhotoSizeEditController>(32, cropOption(width, height));
    }

    void settle() { dsp::advance(2s); }
    // Pumps the main loop until the channel answered `count` times or five seconds of the clock.
    bool waitForAnswers(const CropChannel& channel, int count)
    {
        return dsp::runUntil(
            dsp::Clock::now() + kCropRenderDeadline, [&] { return channel.answers() >= count; });
    }
    bool waitForFinishes(size_t count)
    {
        return dsp::runUntil(
            dsp::Clock::now() + kCropRenderDeadline, [&] { return probe->finishes.size() >= count; });
    }

    rt::Ref<UINavigationController> navigation;
    rt::Ref<editor_test::EditorDelegateProbe> probe = rt::make<editor_test::EditorDelegateProbe>();
};

} // namespace

TEST(KWPhotoEditingControllerTypes, OperationBitsBecomeToolBarBits)
{
    struct Case {
        uint64_t operation;
        uint64_t toolBar;
    };
    const Case cases[] = {
        { 45, 29 }, // draw, text, splash, crop: the full editor
        { 32, 16 }, // crop only
        { 16, 128 }, // filter
        { 2, 2 }, // sticker
        { 63, 1 | 2 | 4 | 8 | 16 | 128 },
        { 0, 0 },
        { 64 | 128 | (uint64_t { 1 } << 40), 0 }, // bits no tool owns
        { KWPhotoEditOperationTypeAll, 1 | 2 | 4 | 8 | 16 | 128 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(KWPhotoEditingController::editToolbarTypeForOperationType(c.operation), c.toolBar)
            << c.operation;
}

TEST(KWPhotoEditingControllerTypes, AnAnimatedImageTakesTheSplashToolsAway)
{
    auto still = quartersImage(8, 8);
    auto animated = UIImage::animatedImageWithImages({ quartersImage(8, 8), quartersImage(8, 8) }, 0.2);
    ASSERT_TRUE(animated);

    auto editor = rt::make<KWPhotoEditingController>();
    EXPECT_EQ(editor->operationType(), KWPhotoEditOperationTypeAll);
    editor->setOperationType(45);
    editor->setEditImage(still);
    EXPECT_EQ(editor->operationType(), 45u);
    editor->setEditImage(
        animated, NSArray::array({ NSNumber::numberWithDouble(0.1), NSNumber::numberWithDouble(0.1) }));
    EXPECT_EQ(editor->operationType(), 37u);
    EXPECT_EQ(editor->durations()->count(), 2u);
    // Opened by name, as the picker and the camera do.
    auto byName = rt::send<rt::Id>(rt::Class::named("JZPhotoSizeEditController")->alloc(), rt::sel("init"));
    ASSERT_TRUE(rt::dynamicCast<JZPhotoSizeEditController>(byName));
    EXPECT_EQ(rt::send<uint64_t>(byName, rt::sel("operationType")), KWPhotoEditOperationTypeAll);
}

TEST(KWPhotoEditingControllerPresets, GettersAnswerTheirTypeAndAssertOnTheWrongOne)
{
    std::vector<std::pair<std::string, std::string>> failures;
    ScopedNSAssertionHandler handler(
        [&](std::string_view message, std::string_view file) { failures.emplace_back(message, file); });

    auto editor = rt::make<KWPhotoEditingController>();
    // No dictionary: every default.
    EXPECT_EQ(editor->presetDrawColorIndex(), 2);
    EXPECT_EQ(editor->presetDrawBrush(), (KWPhotoEditingController::DrawBrushPreset { 0, 0 }));
    EXPECT_EQ(editor->presetTextColorIndex(), 0);
    EXPECT_EQ(editor->presetSplashIndex(), 0);
    EXPECT_EQ(editor->presetFilterType(), -1);
    EXPECT_EQ(editor->presetCropAspectRatioIndex(false), 0u);
    EXPECT_TRUE(editor->operationBOOLForKey(KWPhotoEditCropCanRotateAttributeName));
    EXPECT_TRUE(editor->operationBOOLForKey(KWPhotoEditCropCanAspectRatioAttributeName));
    EXPECT_FALSE(editor->operationBOOLForKey("SomeOtherKey"));
    EXPECT_FALSE(editor->operationArrayForKey(KWPhotoEditCropExtraAspectRatioAttributeName));
    EXPECT_TRUE(failures.empty());

    struct Case {
        const char* name;
        std::string_view key;
        rt::Id value;
        std::function<void(KWPhotoEditingController&)> check;
        std::optional<std::string> assertion;
    };
    const Case cases[] = {
        { "colour as text", KWPhotoEditDrawColorAttributeName, NSString::string("3"),
            [](auto& e) {
                EXPECT_EQ(e.operationSubTypeForKey(KWPhotoEditDrawColorAttributeName), 0);
                EXPECT_EQ(e.presetDrawColorIndex(), 2);
            },
            "The type corresponding to this key KWPhotoEditDrawColorAttributeName is "
            "KWPhotoEditOperationSubType" },
        { "colour 20 out of range", KWPhotoEditDrawColorAttributeName, NSNumber::numberWithInt(20),
            [](auto& e) { EXPECT_EQ(e.presetDrawColorIndex(), 2); }, std::nullopt },
        { "colour 1", KWPhotoEditDrawColorAttributeName, NSNumber::numberWithInt(1),
            [](auto& e) { EXPECT_EQ(e.presetDrawColorIndex(), 0); }, std::nullopt },
        { "colour 14", KWPhotoEditDrawColorAttributeName, NSNumber::numberWithInt(14),
            [](auto& e) { EXPECT_EQ(e.presetDrawColorIndex(), 13); }, std::nullopt },
        { "brush 55", KWPhotoEditDrawBrushAttributeName, NSNumber::numberWithInt(55),
            [](auto& e) {
                EXPECT_EQ(e.presetDrawBrush(), (KWPhotoEditingController::DrawBrushPreset { 4, 1 }));
            },
            std::nullopt },
        { "text colour 113", KWPhotoEditTextColorAttributeName, NSNumber::numberWithInt(113),
            [](auto& e) { EXPECT_EQ(e.presetTextColorIndex(), 13); }, std::nullopt },
        { "splash 302", KWPhotoEditSplashAttributeName, NSNumber::numberWithInt(302),
            [](auto& e) { EXPECT_EQ(e.presetSplashIndex(), 2); }, std::nullopt },
        { "filter 400", KWPhotoEditFilterAttributeName, NSNumber::numberWithInt(400),
            [](auto& e) { EXPECT_EQ(e.presetFilterType(), 1); }, std::nullopt },
        { "crop ratio 507", KWPhotoEditCropAspectRatioAttributeName, NSNumber::numberWithInt(507),
            [](auto& e) {
                EXPECT_EQ(e.presetCropAspectRatioIndex(false), 8u);
                EXPECT_EQ(e.presetCropAspectRatioIndex(true), 0u);
            },
            std::nullopt },
        { "a huge number", KWPhotoEditCropAspectRatioAttributeName, NSNumber::numberWithDouble(1e300),
            [](auto& e) { EXPECT_EQ(e.presetCropAspectRatioIndex(false), 0u); }, std::nullopt },
        { "rotate NO", KWPhotoEditCropCanRotateAttributeName, NSNumber::numberWithBool(false),
            [](auto& e) { EXPECT_FALSE(e.operationBOOLForKey(KWPhotoEditCropCanRotateAttributeName)); },
            std::nullopt },
        { "rotate as text", KWPhotoEditCropCanRotateAttributeName, NSString::string("YES"),
            [](auto& e) { EXPECT_FALSE(e.operationBOOLForKey(KWPhotoEditCropCanRotateAttributeName)); },
            "The type corresponding to this key KWPhotoEditCropCanRotateAttributeName is BOOL" },
        { "extra ratios as a number", KWPhotoEditCropExtraAspectRatioAttributeName,
            NSNumber::numberWithInt(1),
            [](auto& e) {
                EXPECT_FALSE(e.operationArrayForKey(KWPhotoEditCropExtraAspectRatioAttributeName));
            },
            "The type corresponding to this key KWPhotoEditCropExtraAspectRatioAttributeName is NSArray" },
        { "a key outside the table", "SomeOtherKey", NSString::string("x"),
            [](auto& e) {
                EXPECT_EQ(e.operationSubTypeForKey("SomeOtherKey"), 0);
                EXPECT_FALSE(e.operationArrayForKey("SomeOtherKey"));
                EXPECT_FALSE(e.operationBOOLForKey("SomeOtherKey"));
            },
            std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        failures.clear();
        editor->setOperationAttrs(presets({ { c.key, c.value } }));
        c.check(*editor);
        if (c.assertion) {
            ASSERT_FALSE(failures.empty());
            EXPECT_EQ(failures.front().first, *c.assertion);
            EXPECT_EQ(failures.front().second, "KWPhotoEditingController");
        } else {
            EXPECT_TRUE(failures.empty());
        }
    }
}

TEST(KWPhotoEditingControllerPresets, WithoutAHandlerTheWrongTypeRaises)
{
    auto editor = rt::make<KWPhotoEditingController>();
    editor->setOperationAttrs(presets({ { KWPhotoEditDrawColorAttributeName, NSString::string("3") } }));
    EXPECT_THROW(editor->operationSubTypeForKey(KWPhotoEditDrawColorAttributeName), rt::Exception);
}

TEST(JZScaleSizeModelTest, RatiosAreReducedByTheirGreatestCommonDivisor)
{
    struct Case {
        int32_t width;
        int32_t height;
        int32_t aspectWidth;
        int32_t aspectHeight;
    };
    const Case cases[] = {
        { 1200, 800, 3, 2 },
        { 1, 1, 1, 1 },
        { 7, 5, 7, 5 },
        { 800, 1200, 2, 3 },
        { INT32_MAX, 2, INT32_MAX, 2 }, // coprime, from a page: no countdown from 2^31
        { INT32_MAX, INT32_MAX, 1, 1 },
        { 1073741824, 536870912, 2, 1 },
        { 0, 800, 0, 800 }, // below 1: answered as given
        { 1200, 0, 1200, 0 },
        { -6, 4, -6, 4 },
        { INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(JZScaleSizeModel::aspectWidth(c.width, c.height), c.aspectWidth)
            << c.width << "x" << c.height;
        EXPECT_EQ(JZScaleSizeModel::aspectHeight(c.width, c.height), c.aspectHeight)
            << c.width << "x" << c.height;
    }
    // The grid reads the model through its protocol, by selector.
    auto model = rt::make<JZScaleSizeModel>();
    model->setJz_aspectWidth(3);
    model->setJz_aspectHeight(2);
    auto delimiter = NSMutableString::string(":");
    model->setJz_aspectDelimiter(delimiter);
    delimiter->appendString(NSString::string("!").get());
    EXPECT_EQ(rt::send<int32_t>(model, rt::sel("kw_aspectWidth")), 3);
    EXPECT_EQ(rt::send<int32_t>(model, rt::sel("kw_aspectHeight")), 2);
    EXPECT_EQ(rt::send<rt::Ref<NSString>>(model, rt::sel("kw_aspectDelimiter"))->utf8(), ":");
    EXPECT_FALSE(rt::send<bool>(model, rt::sel("autoAspectRatio")));
    EXPECT_EQ(
        rt::send<int32_t>(rt::Id(JZScaleSizeModel::staticClass()), rt::sel("aspectHeight:width:"), 1200, 800),
        2);
}

TEST_F(PhotoEditingControllerTest, CropOptionsOpenTheCropOnlyEditorWithTheirRatioFixed)
{
    struct Case {
        int32_t width;
        int32_t height;
        int32_t aspectWidth;
        int32_t aspectHeight;
    };
    for (const Case c : { Case { 1200, 800, 3, 2 }, Case { 1, 1, 1, 1 }, Case { 7, 5, 7, 5 } }) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        auto editor = openCropOnly(c.width, c.height);
        auto canvas = editor->EditingView();
        ASSERT_TRUE(canvas);
        auto extra = canvas->extraAspectRatioList();
        ASSERT_TRUE(extra);
        ASSERT_EQ(extra->count(), 1u);
        auto model = rt::dynamicCast<JZScaleSizeModel>(extra->objectAtIndex(0));
        ASSERT_TRUE(model);
        EXPECT_EQ(model->jz_aspectWidth(), c.aspectWidth);
        EXPECT_EQ(model->jz_aspectHeight(), c.aspectHeight);
        EXPECT_EQ(model->jz_aspectDelimiter()->utf8(), ":");
        EXPECT_TRUE(canvas->fixedAspectRatio());
        EXPECT_EQ(canvas->aspectRatioIndex(), 0u); // a fixed ratio answers 0
        EXPECT_EQ(canvas->gridView()->aspectRatio(), 101u); // the first extra ratio
        EXPECT_TRUE(canvas->isClipping());
        EXPECT_EQ(canvas->controller().get(), editor.get());
        // The options reach the canvas, its clipping view and the crop bar from the controller.
        EXPECT_EQ(canvas->option().get(), editor->option().get());
        EXPECT_EQ(canvas->clippingView()->option().get(), editor->option().get());
        auto bar = editor->clippingToolBarIfMade();
        ASSERT_TRUE(bar);
        EXPECT_EQ(bar->option().get(), editor->option().get());
        EXPECT_TRUE(bar->superview());
        EXPECT_DOUBLE_EQ(bar->alpha(), 1);
        EXPECT_FALSE(bar->clampButton()); // no ratio choice in crop mode
        EXPECT_TRUE(editor->edit_naviBar()->isHidden());
        EXPECT_FALSE(editor->singleTapRecognizer()->isEnabled());
        EXPECT_TRUE(navigation->isNavigationBarHidden());
        ASSERT_TRUE(editor->edit_toolBar());
        EXPECT_TRUE(editor->edit_toolBar()->isHidden());
        EXPECT_EQ(editor->edit_toolBar()->type(), 16U);
        root->dismissViewController(false);
        dsp::runUntilIdle();
    }
}

TEST_F(PhotoEditingControllerTest, CropOptionsWithoutAWidthOrHeightNeverReachCropMode)
{
    for (auto option : { cropOption(0, 800), cropOption(1200, 0), cropOption(-5, 800) }) {
        auto editor = open<JZPhotoSizeEditController>(32, option);
        EXPECT_FALSE(editor->isCropMode());
        EXPECT_FALSE(editor->EditingView()->isClipping());
        EXPECT_FALSE(editor->clippingToolBarIfMade());
        EXPECT_FALSE(editor->edit_naviBar()->isHidden());
        EXPECT_TRUE(editor->singleTapRecognizer()->isEnabled());
        root->dismissViewController(false);
        dsp::runUntilIdle();
    }
}

TEST_F(PhotoEditingControllerTest, TheManagersCropOptionsDoNotMakeTheFullEditorCropOnly)
{
    // An earlier crop of the process left its options and photo in the manager.
    auto manager = JZQPImageManager::manager();
    manager->setOption(cropOption(1200, 800));
    auto stale = quartersImage(50, 300);
    manager->setOriginalEditImage(stale);

    auto photo = quartersImage(600, 400);
    auto editor = open<JZPhotoEditingController>(45, nullptr, nullptr, photo);
    EXPECT_TRUE(navigation->isNavigationBarHidden());
    auto canvas = editor->EditingView();
    EXPECT_FALSE(canvas->isClipping());
    EXPECT_FALSE(canvas->option());
    // The crop tool as the tool bar opens it.
    canvas->setClipping(true, true);
    editor->changeClipMenu(true);
    settle();
    auto bar = editor->clippingToolBarIfMade();
    ASSERT_TRUE(bar);
    EXPECT_TRUE(bar->clampButton()); // the ratio may be chosen
    EXPECT_TRUE(editor->isHideNaviBar());
    EXPECT_FALSE(editor->singleTapRecognizer()->isEnabled());

    // Reset puts the manager's photo back only in the crop-only editor: here it only resets.
    editor->kw_clipToolbarDidRotate(bar);
    settle();
    EXPECT_NE(canvas->clippingView()->angle(), 0);
    EXPECT_TRUE(bar->enableReset());
    editor->kw_clipToolbarDidReset(bar);
    settle();
    EXPECT_EQ(canvas->image().get(), editor->editImage().get());
    EXPECT_NE(canvas->image().get(), stale.get());
    EXPECT_EQ(canvas->clippingView()->angle(), 0);
    EXPECT_FALSE(bar->enableReset());

    // Done on the crop bar leaves cropping and brings the bars back.
    editor->kw_clipToolbarDidFinish(bar);
    settle();
    EXPECT_FALSE(canvas->isClipping());
    EXPECT_FALSE(bar->superview());
    EXPECT_FALSE(editor->isHideNaviBar());
    EXPECT_TRUE(editor->singleTapRecognizer()->isEnabled());
    EXPECT_DOUBLE_EQ(editor->edit_naviBar()->alpha(), 1);
}

TEST_F(PhotoEditingControllerTest, ResetInCropOnlyModePutsTheOriginalImageBack)
{
    auto original = quartersImage(600, 400);
    JZQPImageManager::manager()->setOriginalEditImage(original);
    auto editor = openCropOnly();
    auto canvas = editor->EditingView();
    auto bar = editor->clippingToolBarIfMade();
    editor->kw_clipToolbarDidRotate(bar);
    settle();
    // The crop-only turn turns the image itself.
    EXPECT_EQ(canvas->image()->size(), CGSizeMake(400, 600));
    EXPECT_TRUE(bar->enableReset()); // kept on in crop mode
    editor->kw_clipToolbarDidReset(bar);
    settle();
    EXPECT_EQ(canvas->image().get(), original.get());
    EXPECT_TRUE(canvas->isClipping());

    // Without the manager's image it only resets.
    JZQPImageManager::manager()->setOriginalEditImage(nullptr);
    editor->kw_clipToolbarDidRotate(bar);
    settle();
    auto turned = canvas->image();
    editor->kw_clipToolbarDidReset(bar);
    settle();
    EXPECT_EQ(canvas->image().get(), turned.get());
    EXPECT_TRUE(canvas->isClipping());
}

TEST_F(PhotoEditingControllerTest, ARotationWhileTheLastOneRunsIsIgnored)
{
    auto editor = openCropOnly();
    auto canvas = editor->EditingView();
    auto bar = editor->clippingToolBarIfMade();
    editor->kw_clipToolbarDidRotate(bar);
    editor->kw_clipToolbarDidRotate(bar);
    dsp::advance(50ms);
    editor->kw_clipToolbarDidRotate(bar);
    settle();
    // One quarter turn, not three, and the crop's angle is back at 0.
    EXPECT_EQ(canvas->image()->size(), CGSizeMake(400, 600));
    EXPECT_EQ(canvas->clippingView()->angle(), 0);
    editor->kw_clipToolbarDidRotate(bar);
    settle();
    EXPECT_EQ(canvas->image()->size(), CGSizeMake(600, 400));
}

TEST_F(PhotoEditingControllerTest, CropCancelCallsTheCancelCallbackEachTime)
{
    CropChannel channel;
    channel.install();
    auto editor = openCropOnly();
    auto bar = editor->clippingToolBarIfMade();
    editor->kw_clipToolbarDidCancel(bar);
    editor->kw_clipToolbarDidCancel(bar);
    EXPECT_EQ(channel.record->cancels, 2);
    EXPECT_EQ(channel.record->cancelled.get(), editor.get());
    EXPECT_TRUE(JZQPImageManager::manager()->cropCancelCallback());
    // The editor stays as it was: its owner takes it away.
    EXPECT_TRUE(editor->EditingView()->isClipping());
    EXPECT_EQ(navigation->topViewController().get(), editor.get());
    EXPECT_EQ(probe->cancels, 0);
}

TEST_F(PhotoEditingControllerTest, TwoCropDonesReportOnce)
{
    CropChannel channel;
    channel.install();
    auto editor = openCropOnly();
    auto bar = editor->clippingToolBarIfMade();
    // A pinch's worth of zoom makes sure there is something to render.
    editor->EditingView()->clippingView()->setZoomScale(
        editor->EditingView()->clippingView()->zoomScale() * 1.5);
    settle();
    editor->kw_clipToolbarDidFinish(bar);
    editor->kw_clipToolbarDidFinish(bar);
    ASSERT_TRUE(waitForAnswers(channel, 1));
    settle();
    dsp::runUntil(dsp::Clock::now() + 500ms, [&] { return channel.answers() > 1; });
    std::lock_guard guard(channel.record->lock);
    EXPECT_EQ(channel.record->successes, 1);
    EXPECT_EQ(channel.record->failures, 0);
    EXPECT_TRUE(channel.record->successOnGlobal);
    ASSERT_TRUE(channel.record->image);
    EXPECT_FALSE(JZQPImageManager::manager()->cropSuccessCallback());
    EXPECT_TRUE(JZQPImageManager::manager()->cropFailCallback()); // not called, so kept
    EXPECT_EQ(probe->finishes.size(), 0u);
}

TEST_F(PhotoEditingControllerTest, CropDoneWithoutEditDataFailsOnTheMainThread)
{
    CropChannel channel;
    channel.install();
    // A ratio that can't be chosen keeps the grid free, so an untouched crop has no edit data.
    auto editor = open<JZPhotoSizeEditController>(32, cropOption(1200, 800),
        presets({ { KWPhotoEditCropCanAspectRatioAttributeName, NSNumber::numberWithBool(false) } }));
    ASSERT_FALSE(editor->EditingView()->photoEditData());
    editor->kw_clipToolbarDidFinish(editor->clippingToolBarIfMade());
    // Reported at once, before any turn of the loop.
    std::lock_guard guard(channel.record->lock);
    EXPECT_EQ(channel.record->failures, 1);
    EXPECT_TRUE(channel.record->failureOnMain);
    ASSERT_TRUE(channel.record->error);
    EXPECT_EQ(channel.record->error->domain()->utf8(), "kiv.crop.error");
    EXPECT_EQ(channel.record->error->code(), -1);
    EXPECT_EQ(channel.record->error->userInfo()->count(), 0u);
    EXPECT_FALSE(JZQPImageManager::manager()->cropFailCallback());
    EXPECT_TRUE(JZQPImageManager::manager()->cropSuccessCallback());
}

TEST_F(PhotoEditingControllerTest, FullModeDoneUntouchedHandsTheDelegateNothing)
{
    auto editor = open<JZPhotoEditingController>(45, nullptr);
    editor->finishButtonClick();
    // The overlay shows while the result is made.
    ASSERT_TRUE(editor->progressHUD());
    EXPECT_TRUE(editor->progressHUD()->superview());
    ASSERT_TRUE(waitForFinishes(1));
    ASSERT_EQ(probe->finishes.size(), 1u);
    EXPECT_FALSE(probe->finishes[0]);
    EXPECT_TRUE(probe->onMain[0]);
    dsp::runUntilIdle();
    // The overlay is gone.
    EXPECT_FALSE(editor->progressHUD()->superview());
    // Cancel goes to the delegate and nowhere else.
    editor->cancelButtonClick();
    editor->cancelButtonClick();
    EXPECT_EQ(probe->cancels, 2);
}

TEST_F(PhotoEditingControllerTest, TheRatioSheetChoosesAFreeOrExtraRatio)
{
    auto editor = open<JZPhotoEditingController>(45, nullptr);
    auto canvas = editor->EditingView();
    canvas->setClipping(true, true);
    editor->changeClipMenu(true);
    settle();
    auto bar = editor->clippingToolBarIfMade();
    ASSERT_TRUE(bar);

    // The sheet lists the canvas's ratios after its cancel action.
    editor->kw_clipToolbarDidAspectRatio(bar);
    settle();
    auto sheet = rt::dynamicCast<UIAlertController>(navigation->presentedViewController());
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->preferredStyle(), UIAlertControllerStyleActionSheet);
    EXPECT_FALSE(sheet->title());
    EXPECT_EQ(sheet->actions().size(), canvas->aspectRatioDescs()->count() + 1);
    EXPECT_EQ(sheet->actions()[0]->style(), UIAlertActionStyleCancel);
    ASSERT_TRUE(sheet->tapAction(2)); // the second ratio
    settle();
    EXPECT_FALSE(navigation->presentedViewController());
    EXPECT_TRUE(bar->selectAspectRatio());
    EXPECT_EQ(canvas->aspectRatioIndex(), 2u);

    // Chosen again while a ratio is selected: back to free without a sheet.
    editor->kw_clipToolbarDidAspectRatio(bar);
    settle();
    EXPECT_FALSE(navigation->presentedViewController());
    EXPECT_FALSE(bar->selectAspectRatio());
    EXPECT_EQ(canvas->aspectRatioIndex(), 0u);

    // Cancelling the sheet leaves the ratio free.
    editor->kw_clipToolbarDidAspectRatio(bar);
    settle();
    sheet = rt::dynamicCast<UIAlertController>(navigation->presentedViewController());
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(sheet->tapAction(0));
    settle();
    EXPECT_FALSE(bar->selectAspectRatio());
    EXPECT_EQ(canvas->aspectRatioIndex(), 0u);
}

TEST_F(PhotoEditingControllerTest, OnAPadTheRatioSheetIsAPopoverAnchoredAtTheTappedButton)
{
    // A pad's screen: a phone's is too narrow for the pad's toolbar spacing.
    UIDevice::currentDevice()->setUserInterfaceIdiom(UIUserInterfaceIdiom::Pad);
    UIScreen::setMainScreen({ 768, 1024 }, 2, {});
    window->setFrame(UIScreen::mainScreen()->bounds());
    auto editor = open<JZPhotoEditingController>(45, nullptr);
    auto canvas = editor->EditingView();
    canvas->setClipping(true, true);
    editor->changeClipMenu(true);
    settle();
    auto bar = editor->clippingToolBarIfMade();
    ASSERT_TRUE(bar && bar->clampButton());
    bar->clippingClamp(bar->clampButton());
    settle();
    auto sheet = rt::dynamicCast<UIAlertController>(navigation->presentedViewController());
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->modalPresentationStyle(), UIModalPresentationStyle::Popover);
    auto popover = sheet->popoverPresentationController();
    EXPECT_EQ(popover->sourceView().get(), bar.get());
    EXPECT_EQ(popover->sourceRect(), bar->clampButton()->frame());
    EXPECT_TRUE(popover->isShowing());
    navigation->dismissViewController(false);
    settle();

    // A bar that is not on screen has nothing to anchor a popover: no sheet.
    auto loose = rt::make<KWClipToolbar>(CGRect { { 0, 0 }, { 300, 44 } });
    editor->kw_clipToolbarDidAspectRatio(loose);
    settle();
    EXPECT_FALSE(navigation->presentedViewController());
}

TEST_F(PhotoEditingControllerTest, HidingTheCropBarWhileItIsNotShownChangesNothing)
{
    auto editor = open<JZPhotoEditingController>(45, nullptr);
    editor->changeClipMenu(false);
    settle();
    EXPECT_FALSE(editor->isHideNaviBar());
    EXPECT_FALSE(editor->clippingToolBarIfMade());
    EXPECT_DOUBLE_EQ(editor->edit_naviBar()->alpha(), 1);

    // Shown and hidden once: the bars go and come back.
    editor->changeClipMenu(true, false);
    EXPECT_TRUE(editor->isHideNaviBar());
    EXPECT_DOUBLE_EQ(editor->edit_naviBar()->alpha(), 0);
    editor->changeClipMenu(false, false);
    EXPECT_FALSE(editor->isHideNaviBar());
    EXPECT_FALSE(editor->clippingToolBarIfMade()->superview());
    editor->changeClipMenu(false, false);
    EXPECT_FALSE(editor->isHideNaviBar());
}

TEST_F(PhotoEditingControllerTest, TheTapRecogniserTakesTouchesOnlyInsideTheCanvas)
{
    auto editor = open<JZPhotoEditingController>(45, nullptr);
    editor->setNaviHeight(64);
    // The bar's height is read when the view loads; this one loaded with 0, so give it room.
    editor->edit_naviBar()->setFrame({ { 0, 0 }, { editor->view()->bounds().size.width, 64 } });

    // A tap on the bar is the bar's.
    ui::touchTap(*window, { 200, 40 });
    settle();
    EXPECT_FALSE(editor->isHideNaviBar());
    // A tap on the canvas toggles the bars, and again.
    CGPoint middle { CGRectGetMidX(window->bounds()), CGRectGetMidY(window->bounds()) };
    ui::touchTap(*window, middle);
    settle();
    EXPECT_TRUE(editor->isHideNaviBar());
    EXPECT_DOUBLE_EQ(editor->edit_naviBar()->alpha(), 0);
    ui::touchTap(*window, middle);
    settle();
    EXPECT_FALSE(editor->isHideNaviBar());
    EXPECT_DOUBLE_EQ(editor->edit_naviBar()->alpha(), 1);
    EXPECT_FALSE(
        editor->gestureRecognizerShouldReceiveTouch(editor->singleTapRecognizer(), rt::make<UITouch>()));
}

TEST_F(PhotoEditingControllerTest, TheCropGestureCallbacksFadeTheCropBarAndFollowCanReset)
{
    auto editor = open<JZPhotoEditingController>(45, nullptr);
    auto canvas = editor->EditingView();
    canvas->setClipping(true, true);
    editor->changeClipMenu(true);
    settle();
    auto bar = editor->clippingToolBarIfMade();
    editor->kw_EditingViewWillBeginEditing(canvas);
    settle();
    EXPECT_DOUBLE_EQ(bar->alpha(), 0);
    EXPECT_FALSE(bar->enableReset());
    if (auto mask = editor->edit_clipping_safeAreaMaskView()) {
        EXPECT_FALSE(mask->showMaskLayer());
    }
    canvas->rotate();
    settle();
    editor->kw_EditingViewDidEndEditing(canvas);
    settle();
    EXPECT_DOUBLE_EQ(bar->alpha(), 1);
    EXPECT_TRUE(canvas->canReset());
    EXPECT_TRUE(bar->enableReset());
    if (auto mask = editor->edit_clipping_safeAreaMaskView()) {
        EXPECT_TRUE(mask->showMaskLayer());
    }
    bar->setEnableReset(false);
    editor->kw_EditingViewDidAppearClip(canvas);
    EXPECT_TRUE(bar->enableReset());
}

TEST_F(PhotoEditingControllerTest, AFailedCropRenderReportsTheFailureNotASnapshot)
{
    CropChannel channel;
    channel.install();
    auto editor = openCropOnly();
    auto canvas = editor->EditingView();
    ASSERT_TRUE(canvas->photoEditData());
    // A crop that lies wholly outside the picture: nothing can be cut.
    canvas->clippingView()->setContentOffset({ 1e7, 1e7 });
    editor->kw_clipToolbarDidFinish(editor->clippingToolBarIfMade());
    ASSERT_TRUE(waitForAnswers(channel, 1));
    std::lock_guard guard(channel.record->lock);
    EXPECT_EQ(channel.record->successes, 0);
    EXPECT_EQ(channel.record->failures, 1);
    EXPECT_TRUE(channel.record->failureOnGlobal);
    ASSERT_TRUE(channel.record->error);
    EXPECT_EQ(channel.record->error->domain()->utf8(), "kiv.crop.error");
    EXPECT_FALSE(JZQPImageManager::manager()->cropFailCallback());
    EXPECT_TRUE(JZQPImageManager::manager()->cropSuccessCallback());
}

TEST_F(PhotoEditingControllerTest, TheFullEditorsCropBarKeepsTheCropOnDoneAndRestoresItOnCancel)
{
    auto editor = open<JZPhotoEditingController>(45, nullptr);
    auto canvas = editor->EditingView();
    auto bar = enterCropTool(*editor);
    ASSERT_TRUE(bar);
    ASSERT_TRUE(canvas->isClipping());

    // A ratio chosen, the bar left unselected, then Done: the crop stays and the bar follows the
    // canvas's ratio.
    canvas->setAspectRatioIndex(2);
    settle();
    bar->setSelectAspectRatio(false);
    editor->kw_clipToolbarDidFinish(bar);
    EXPECT_FALSE(canvas->isClipping());
    EXPECT_TRUE(bar->superview()); // fading out
    settle();
    EXPECT_FALSE(bar->superview());
    EXPECT_FALSE(editor->isHideNaviBar());
    EXPECT_DOUBLE_EQ(editor->edit_naviBar()->alpha(), 1);
    EXPECT_TRUE(editor->singleTapRecognizer()->isEnabled());
    EXPECT_EQ(canvas->aspectRatioIndex(), 2u);
    EXPECT_TRUE(bar->selectAspectRatio());
    auto kept = canvas->photoEditData();
    ASSERT_TRUE(kept);

    // Entered again, turned and set free, then cancelled: the kept crop and its ratio come back.
    ASSERT_EQ(enterCropTool(*editor).get(), bar.get());
    EXPECT_TRUE(bar->superview());
    EXPECT_TRUE(bar->selectAspectRatio()); // follows the canvas's ratio
    editor->kw_clipToolbarDidRotate(bar);
    canvas->setAspectRatioIndex(0); // the bar is left showing a ratio
    settle();
    EXPECT_NE(canvas->clippingView()->angle(), 0);
    EXPECT_EQ(canvas->aspectRatioIndex(), 0u);
    editor->kw_clipToolbarDidCancel(bar);
    EXPECT_FALSE(canvas->isClipping());
    EXPECT_EQ(bar->selectAspectRatio(), canvas->aspectRatioIndex() != 0);
    EXPECT_TRUE(bar->superview());
    settle();
    EXPECT_FALSE(bar->superview());
    EXPECT_FALSE(editor->isHideNaviBar());
    EXPECT_DOUBLE_EQ(editor->edit_naviBar()->alpha(), 1);
    EXPECT_TRUE(editor->singleTapRecognizer()->isEnabled());
    EXPECT_EQ(canvas->clippingView()->angle(), 0);
    EXPECT_EQ(canvas->aspectRatioIndex(), 2u);
    auto restored = canvas->photoEditData();
    ASSERT_TRUE(restored);
    EXPECT_TRUE(restored->isEqual(kept.get()));
    // The bar shows the restored ratio when the crop tool opens again.
    ASSERT_EQ(enterCropTool(*editor).get(), bar.get());
    EXPECT_TRUE(bar->selectAspectRatio());
    EXPECT_EQ(canvas->aspectRatioIndex(), 2u);
    // Nothing reached the delegate on the way.
    EXPECT_EQ(probe->cancels, 0);
    EXPECT_TRUE(probe->finishes.empty());
}

TEST_F(PhotoEditingControllerTest, CancelReachesTheDelegateByTheMessageItAnswers)
{
    auto editor = open<JZPhotoEditingController>(45, nullptr);
    // Answers both: only the required message.
    auto both = rt::make<PhotoEditorBothCancelsProbe>();
    editor->setDelegate(both);
    editor->cancelButtonClick();
    EXPECT_EQ(both->heard, (std::vector<std::string> { "DidCancel" }));
    EXPECT_EQ(both->from.get(), editor.get());

    // Answers only the optional one: it comes with no edit.
    auto optional = rt::make<PhotoEditorCancelEditProbe>();
    editor->setDelegate(optional);
    editor->cancelButtonClick();
    EXPECT_EQ(optional->heard, (std::vector<std::string> { "didCancelPhotoEdit" }));
    EXPECT_EQ(optional->from.get(), editor.get());
    EXPECT_FALSE(optional->editGiven);

    // Answers neither, or there is no delegate: nothing happens, and the editor stays.
    auto silent = rt::make<rt::Object>();
    editor->setDelegate(silent);
    editor->cancelButtonClick();
    editor->setDelegate(nullptr);
    editor->cancelButtonClick();
    settle();
    EXPECT_EQ(navigation->topViewController().get(), editor.get());
    EXPECT_EQ(both->heard.size(), 1u);
    EXPECT_EQ(optional->heard.size(), 1u);
}

TEST_F(PhotoEditingControllerTest, TheEditorsHideTheNavigationBarOnlyWhileShown)
{
    auto check = [&](auto editor, rt::Ref<UIViewController> below) {
        EXPECT_TRUE(editor->prefersStatusBarHidden());
        EXPECT_TRUE(rt::send<bool>(rt::Id(editor), rt::sel("prefersStatusBarHidden")));
        EXPECT_TRUE(navigation->isNavigationBarHidden());
        // Another controller over it shows the bar; back to the editor hides it again.
        navigation->pushViewController(rt::make<UIViewController>(), false);
        settle();
        EXPECT_FALSE(navigation->isNavigationBarHidden());
        navigation->popViewController(false);
        settle();
        EXPECT_EQ(navigation->topViewController().get(), editor.get());
        EXPECT_TRUE(navigation->isNavigationBarHidden());
        // Popped: the bar is back for the controller below.
        navigation->popViewController(false);
        settle();
        EXPECT_EQ(navigation->topViewController().get(), below.get());
        EXPECT_FALSE(navigation->isNavigationBarHidden());
        closeEditor();
    };
    {
        SCOPED_TRACE("full");
        auto editor = open<JZPhotoEditingController>(45, nullptr);
        check(editor, navigation->viewControllers().front());
    }
    {
        SCOPED_TRACE("crop only");
        auto editor = openCropOnly();
        check(editor, navigation->viewControllers().front());
    }
}

TEST_F(PhotoEditingControllerTest, AReopenedEditRestoresTheCanvasAndSkipsTheCropPresets)
{
    // A crop with a chosen ratio, finished in the full editor.
    auto first = open<JZPhotoEditingController>(45, nullptr);
    auto bar = enterCropTool(*first);
    ASSERT_TRUE(bar);
    first->EditingView()->setAspectRatioIndex(3);
    settle();
    first->kw_clipToolbarDidFinish(bar);
    settle();
    auto state = first->EditingView()->photoEditData();
    ASSERT_TRUE(state);
    first->finishButtonClick();
    ASSERT_TRUE(waitForFinishes(1));
    auto edit = probe->finishes.at(0);
    ASSERT_TRUE(edit);
    ASSERT_TRUE(edit->editData());
    closeEditor();

    // Reopened with presets that would otherwise choose the crop's ratio and a filter.
    auto again = rt::make<JZPhotoEditingController>();
    again->init();
    again->setOperationType(KWPhotoEditOperationTypeAll);
    again->setPhotoEdit(edit);
    again->setOperationAttrs(
        presets({ { KWPhotoEditCropAspectRatioAttributeName, NSNumber::numberWithInt(505) },
            { KWPhotoEditFilterAttributeName, NSNumber::numberWithInt(400) } }));
    again->setDelegate(probe);
    EXPECT_TRUE(again->editData());
    EXPECT_EQ(again->editImage()->size(), edit->editImage()->size());
    push(again);
    auto canvas = again->EditingView();
    ASSERT_TRUE(canvas);
    EXPECT_FALSE(again->editData()); // handed over once
    auto restored = canvas->photoEditData();
    ASSERT_TRUE(restored);
    EXPECT_TRUE(restored->isEqual(state.get()));
    EXPECT_EQ(canvas->aspectRatioIndex(), 3u);
    EXPECT_EQ(canvas->defaultAspectRatioIndex(), 0u); // the preset 505 was skipped
    // Entering the crop tool keeps the restored ratio rather than the preset's.
    enterCropTool(*again);
    EXPECT_EQ(canvas->aspectRatioIndex(), 3u);
}

TEST_F(PhotoEditingControllerTest, TheCropRatioPresetChoosesTheCanvasDefaultRatio)
{
    auto extra = rt::make<JZScaleSizeModel>();
    extra->setJz_aspectWidth(3);
    extra->setJz_aspectHeight(2);
    extra->setJz_aspectDelimiter(NSString::string(":"));
    struct Case {
        const char* name;
        uint64_t type;
        rt::Id preset;
        bool extraRatios;
        uint64_t index;
    };
    const Case cases[] = {
        { "absent", 45, nullptr, false, 0 },
        { "500", 45, NSNumber::numberWithInt(500), false, 1 },
        { "503", 45, NSNumber::numberWithInt(503), false, 4 },
        { "507", 45, NSNumber::numberWithInt(507), false, 8 },
        { "499 below", 45, NSNumber::numberWithInt(499), false, 0 },
        { "508 above", 45, NSNumber::numberWithInt(508), false, 0 },
        { "-1", 45, NSNumber::numberWithInt(-1), false, 0 },
        { "with extra ratios", 45, NSNumber::numberWithInt(503), true, 0 },
        { "without the crop tool", 15, NSNumber::numberWithInt(503), false, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<NSDictionary::Entry> entries;
        if (c.preset)
            entries.emplace_back(NSString::string(KWPhotoEditCropAspectRatioAttributeName), c.preset);
        if (c.extraRatios)
            entries.emplace_back(
                NSString::string(KWPhotoEditCropExtraAspectRatioAttributeName), NSArray::array({ extra }));
        auto editor
            = open<JZPhotoEditingController>(c.type, nullptr, rt::make<NSDictionary>(std::move(entries)));
        auto canvas = editor->EditingView();
        EXPECT_EQ(canvas->defaultAspectRatioIndex(), c.index);
        if (c.type & KWPhotoEditOperationTypeCrop) {
            // The crop tool opens with it.
            enterCropTool(*editor);
            EXPECT_EQ(canvas->aspectRatioIndex(), c.index);
        }
        closeEditor();
    }
}

TEST_F(PhotoEditingControllerTest, TheCropPresetsDecideTheCropBarsButtons)
{
    auto no = NSNumber::numberWithBool(false);
    auto yes = NSNumber::numberWithBool(true);
    struct Case {
        const char* name;
        bool cropOnly;
        rt::Ref<NSDictionary> attrs;
        bool rotate;
        bool ratio;
        bool fixed;
    };
    const Case cases[] = {
        { "full, no presets", false, nullptr, true, true, false },
        { "full, no rotation", false, presets({ { KWPhotoEditCropCanRotateAttributeName, no } }), false, true,
            false },
        { "full, no ratio choice", false, presets({ { KWPhotoEditCropCanAspectRatioAttributeName, no } }),
            true, false, true },
        { "crop only, no presets", true, nullptr, true, false, true },
        { "crop only, ratio choice asked for", true,
            presets({ { KWPhotoEditCropCanAspectRatioAttributeName, yes } }), true, false, true },
        { "crop only, no rotation", true, presets({ { KWPhotoEditCropCanRotateAttributeName, no } }), false,
            false, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        rt::Ref<KWPhotoEditingController> editor;
        rt::Ref<KWClipToolbar> bar;
        if (c.cropOnly) {
            editor = open<JZPhotoSizeEditController>(32, cropOption(1200, 800), c.attrs);
            bar = editor->clippingToolBarIfMade();
        } else {
            editor = open<JZPhotoEditingController>(45, nullptr, c.attrs);
            bar = enterCropTool(*editor);
        }
        ASSERT_TRUE(bar);
        EXPECT_EQ(editor->EditingView()->fixedAspectRatio(), c.fixed);
        EXPECT_EQ(editor->kw_clipToolbarCanRotate(bar), c.rotate);
        EXPECT_EQ(editor->kw_clipToolbarCanAspectRatio(bar), c.ratio);
        EXPECT_EQ(bool(photoEditorBarButton(bar, "clippingRotate:")), c.rotate);
        EXPECT_EQ(bool(photoEditorBarButton(bar, "clippingClamp:")), c.ratio);
        EXPECT_EQ(bool(bar->clampButton()), c.ratio);
        // Cancel, Done and Reset are always there.
        for (const char* action : { "clippingCancel:", "clippingOk:", "clippingReset:" })
            EXPECT_TRUE(photoEditorBarButton(bar, action)) << action;
        closeEditor();
    }
}

TEST_F(PhotoEditingControllerTest, ATurnedImageReplacesTheCanvasImageAndCroppingStartsAgain)
{
    auto editor = openCropOnly();
    auto canvas = editor->EditingView();
    // The crop itself turned, as a turn of the crop view would leave it.
    canvas->clippingView()->setAngle(90);
    auto turned = quartersImage(400, 600);
    rt::send<void>(rt::Id(editor), rt::sel("refreshViewController:"), turned);
    // The clipping view's return to its unturned state is animated.
    EXPECT_TRUE(canvas->clippingView()->isReseting());
    settle();
    EXPECT_FALSE(canvas->clippingView()->isReseting());
    EXPECT_EQ(canvas->image().get(), turned.get());
    EXPECT_EQ(canvas->imageSize(), CGSizeMake(400, 600));
    EXPECT_EQ(canvas->clippingView()->angle(), 0);
    EXPECT_TRUE(canvas->isClipping());
    // Still the crop-only editor: fixed ratio, the crop bar its only control.
    EXPECT_TRUE(canvas->fixedAspectRatio());
    EXPECT_EQ(canvas->gridView()->aspectRatio(), 101u);
    EXPECT_TRUE(editor->clippingToolBarIfMade()->superview());
    EXPECT_DOUBLE_EQ(canvas->gridView()->alpha(), 1);
    // The upright picture is cropped at the requested 3:2 still.
    for (CGRect crop : { canvas->gridView()->gridRect(), canvas->clippingView()->frame() })
        EXPECT_NEAR(crop.size.width / crop.size.height, 1.5, 0.01);
}
