#include "picker/JZQPCommonTools.h"

#include "picker/JZQPAssetModel.h"
#include "picker/NSStringQpExtension.h"
#include "platform/base/NSBundle.h"
#include "platform/base/NSData.h"
#include "platform/base/PropertyList.h"
#include "platform/coregraphics/NSStringDrawing.h"
#include "platform/dispatch/Queue.h"
#include "platform/kivbase/H5CoreTool.h"
#include "platform/kivbase/JZIconFont.h"
#include "platform/kivbase/PTDeviceOSInfo.h"
#include "platform/photos/PHImageManager.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UINavigationController.h"
#include "plugins/capture/options/PGGalleryOption.h"

namespace {

// The editor's operation type that offers the crop tool alone.
constexpr uint64_t kJZQPCropOnlyEditorType = 32;

} // namespace

bool JZQPCommonTools::qp_isIPhoneX()
{
    return PTDeviceOSInfo::isNotchedType(PTDeviceOSInfo::deviceType());
}

double JZQPCommonTools::qp_statusBarHeight()
{
    return qp_isIPhoneX() ? 44 : 20;
}

std::string JZQPCommonTools::qp_sentenceWithAppName(std::string sentence)
{
    auto info = qp_getInfoDictionary();
    std::string name;
    for (const char* key : { "CFBundleDisplayName", "CFBundleName" }) {
        if (auto text = rt::dynamicCast<NSString>(info->objectForKey(key)); text && text->length() > 0) {
            name = text->utf8();
            break;
        }
    }
    if (auto at = sentence.find("%@"); at != std::string::npos)
        sentence.replace(at, 2, name);
    return sentence;
}

rt::Ref<NSDictionary> JZQPCommonTools::qp_getInfoDictionary()
{
    auto bundle = NSBundle::mainBundle();
    // The bundle has no localised info dictionary of its own: the plain one serves both.
    if (auto info = bundle->infoDictionary(); info && info->count() > 0)
        return info;
    if (auto path = bundle->pathForResource("Info", "plist")) {
        auto data = NSData::dataWithContentsOfFile(*path);
        auto list = data ? rt::dynamicCast<NSDictionary>(NSPropertyListSerialization::propertyListWithData(
                        data.get(), NSPropertyListImmutable))
                         : nullptr;
        if (list)
            return list;
    }
    return rt::make<NSDictionary>();
}

rt::Ref<UIFont> JZQPCommonTools::qp_iconFontOfSize(double size)
{
    auto name = H5CoreTool::dynamicLoadFont(JZIconFont::iconFontPath());
    auto font = name ? UIFont::fontWithNameSize(name, size) : nullptr;
    return font ? font : UIFont::systemFontOfSize(size);
}

double JZQPCommonTools::qp_textWidth(std::string_view text, double fontSize)
{
    auto attributes
        = NSDictionary::dictionary({ { nsstr(NSFontAttributeName), UIFont::systemFontOfSize(fontSize) } });
    return NSStringQpExtension::qp_calculateSizeWithAttributes(text, attributes.get(), CGSizeZero).width;
}

rt::Id JZQPCommonTools::qp_makeCropEditor(const rt::Ref<PGBaseOption>& option, rt::Id delegate)
{
    rt::Class* cls = rt::classFromString("JZPhotoSizeEditController");
    rt::Id editor = cls ? rt::send<rt::Id>(cls->alloc(), rt::sel("init")) : rt::Id();
    if (!editor)
        return editor;
    rt::send<void>(editor, rt::sel("setOperationType:"), kJZQPCropOnlyEditorType);
    rt::send<void>(editor, rt::sel("setOption:"), option);
    rt::send<void>(editor, rt::sel("setDelegate:"), std::move(delegate));
    return editor;
}

void JZQPCommonTools::qp_loadEditorImage(
    const rt::Ref<JZQPAssetModel>& model, std::function<void(rt::Ref<UIImage>)> done)
{
    if (!model || model->editedImage() || !model->asset()) {
        // Editing goes on from the last result.
        rt::Ref<UIImage> edited = model ? model->editedImage() : nullptr;
        dsp::Queue::main().async([done = std::move(done), edited] { done(edited); });
        return;
    }
    auto options = rt::make<PHImageRequestOptions>();
    options->networkAccessAllowed = true;
    PHImageManager::defaultManager()->requestImageDataForAsset(model->asset().get(), options.get(),
        [done = std::move(done)](NSData* data, NSString*, UIImageOrientation, NSDictionary*) {
            auto image = data ? UIImage::imageWithData(rt::Ref<NSData>(data)) : nullptr;
            dsp::Queue::main().async([done, image] { done(image); });
        });
}

bool JZQPCommonTools::qp_pushEditor(UINavigationController* navigation, rt::Id editor)
{
    auto controller = rt::dynamicCast<UIViewController>(editor);
    if (!navigation || !controller)
        return false;
    UIApplication::sharedApplication()->setStatusBarHidden(true);
    navigation->pushViewController(controller, false);
    return true;
}

RT_IMPLEMENT(JZQPCommonTools)
{
    cls.classMethod<&JZQPCommonTools::qp_isIPhoneX>("qp_isIPhoneX");
    cls.classMethod<&JZQPCommonTools::qp_statusBarHeight>("qp_statusBarHeight");
    cls.classMethod<&JZQPCommonTools::qp_getInfoDictionary>("qp_getInfoDictionary");
}
