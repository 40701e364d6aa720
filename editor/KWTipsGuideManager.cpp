#include "editor/KWTipsGuideManager.h"

#include "editor/KWTipsGuideView.h"
#include "platform/base/NSData.h"
#include "platform/base/NSError.h"
#include "platform/base/NSLog.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"
#include "platform/base/NSValue.h"
#include "platform/base/Paths.h"
#include "platform/base/PropertyList.h"

#include <cmath>
#include <mutex>

namespace {

std::mutex& kwTipsGuideSharedLock()
{
    static std::mutex lock;
    return lock;
}

rt::Ref<KWTipsGuideManager>& kwTipsGuideShared()
{
    static rt::Ref<KWTipsGuideManager> shared;
    return shared;
}

std::string kwTipsGuideBase64(std::string_view text)
{
    return NSData::dataWithText(text)->base64EncodedString();
}

} // namespace

rt::Ref<KWTipsGuideManager> KWTipsGuideManager::manager()
{
    std::lock_guard guard(kwTipsGuideSharedLock());
    auto& shared = kwTipsGuideShared();
    if (!shared)
        shared = rt::make<KWTipsGuideManager>();
    return shared;
}

void KWTipsGuideManager::setManagerForTests(const rt::Ref<KWTipsGuideManager>& manager)
{
    std::lock_guard guard(kwTipsGuideSharedLock());
    kwTipsGuideShared() = manager;
}

void KWTipsGuideManager::turnOffForProcess()
{
    auto quiet = rt::make<KWTipsGuideManager>(MemoryOnly {});
    quiet->setEnable(false);
    setManagerForTests(quiet);
}

KWTipsGuideManager::KWTipsGuideManager(MemoryOnly)
    : m_serialQueue { dsp::Queue::serial("KWTipsGuideManager.SerialQueue") }
{
}

KWTipsGuideManager::KWTipsGuideManager()
    : KWTipsGuideManager(paths::join(paths::cachesDirectory(), kFolderName))
{
}

KWTipsGuideManager::KWTipsGuideManager(std::string folder)
    : m_dataPath { paths::join(folder, kFileName) }
    , m_serialQueue { dsp::Queue::serial("KWTipsGuideManager.SerialQueue") }
{
    paths::makeDirectories(folder);
    readData();
}

KWTipsGuideManager::~KWTipsGuideManager() = default;

rt::Ref<NSMutableDictionary> KWTipsGuideManager::datas()
{
    if (!m_datas)
        m_datas = NSMutableDictionary::dictionary();
    return m_datas;
}

void KWTipsGuideManager::readData()
{
    if (m_dataPath.empty())
        return;
    rt::Ref<NSMutableDictionary> read;
    m_serialQueue.sync([&] {
        auto data = NSData::dataWithContentsOfFile(m_dataPath);
        if (!data || data->length() == 0)
            return;
        rt::Ref<NSError> error;
        rt::Id list = NSPropertyListSerialization::propertyListWithData(
            data.get(), NSPropertyListMutableContainersAndLeaves, nullptr, &error);
        if (!list) {
            NSLog(
                "KWTipsGuide read error:" + (error ? error->localizedDescription()->utf8() : std::string()));
            return;
        }
        // A list of another shape is as unreadable as broken bytes: the state is one dictionary.
        read = rt::dynamicCast<NSMutableDictionary>(list);
        if (!read)
            NSLog("KWTipsGuide read error:The file holds no dictionary.");
    });
    // A file gone or spoilt since the first read must not wipe what this run counted: the next
    // save writes the state back.
    bool first = !m_readOnce;
    m_readOnce = true;
    if (read || first)
        m_datas = read;
}

void KWTipsGuideManager::saveData()
{
    if (m_dataPath.empty())
        return;
    auto state = datas();
    m_serialQueue.sync([&] {
        rt::Ref<NSError> error;
        auto data = NSPropertyListSerialization::dataWithPropertyList(
            state.get(), NSPropertyListBinaryFormat_v1_0, &error);
        if (data && data->writeToFile(m_dataPath, WriteMode::Atomically, &error))
            return;
        NSLog("KWTipsGuide save error:" + (error ? error->localizedDescription()->utf8() : std::string()));
    });
}

std::string KWTipsGuideManager::getMainKeyWithClass(std::string_view className)
{
    return className.empty() ? std::string() : kwTipsGuideBase64(className);
}

std::string KWTipsGuideManager::getSubKeyWithRects(
    const std::vector<CGRect>&, const std::vector<std::string>& tips)
{
    std::string joined;
    for (size_t i = 0; i < tips.size(); ++i) {
        if (i)
            joined += ",";
        joined += tips[i];
    }
    return kwTipsGuideBase64(joined);
}

CGRect KWTipsGuideManager::rectForMaskView(const UIView* view)
{
    if (!view)
        return CGRectZero;
    CGRect frame = view->frame();
    return { std::floor(frame.origin.x - 5), std::floor(frame.origin.y - 5),
        std::floor(frame.size.width + 10), std::floor(frame.size.height + 10) };
}

std::vector<CGRect> KWTipsGuideManager::rectsForMaskViews(const std::vector<rt::Ref<UIView>>& views)
{
    std::vector<CGRect> rects;
    rects.reserve(views.size());
    for (auto& view : views)
        rects.push_back(rectForMaskView(view.get()));
    return rects;
}

rt::Ref<NSMutableDictionary> KWTipsGuideManager::classDictionary(const std::string& mainKey) const
{
    if (!m_datas || mainKey.empty())
        return nullptr;
    // Anything else under the key (a file written by hand) counts as no entry.
    return rt::dynamicCast<NSMutableDictionary>(m_datas->objectForKey(mainKey));
}

std::optional<long> KWTipsGuideManager::countForClass(
    std::string_view className, const std::vector<std::string>& tips)
{
    auto entries = classDictionary(getMainKeyWithClass(className));
    if (!entries)
        return std::nullopt;
    auto number = rt::dynamicCast<NSNumber>(entries->objectForKey(getSubKeyWithRects({}, tips)));
    if (!number)
        return std::nullopt;
    return number->longValue();
}

void KWTipsGuideManager::writeClass(std::string_view className, const std::vector<CGRect>& rects,
    const std::vector<std::string>& tips, unsigned long times)
{
    std::string mainKey = getMainKeyWithClass(className);
    if (mainKey.empty())
        return;
    std::string subKey = getSubKeyWithRects(rects, tips);
    auto entries = classDictionary(mainKey);
    // Only a count counts as known: anything else under the key (a file written by hand) would
    // otherwise stand for "every time" for good.
    if (entries && rt::dynamicCast<NSNumber>(entries->objectForKey(subKey)))
        return;
    if (!entries) {
        entries = NSMutableDictionary::dictionary();
        datas()->setObject(entries, mainKey);
    }
    // The file keeps signed counts; a count beyond them is as good as "every time but once".
    long long count
        = times > static_cast<unsigned long>(LLONG_MAX) ? LLONG_MAX : static_cast<long long>(times);
    entries->setObject(NSNumber::numberWithLongLong(count), subKey);
    saveData();
}

bool KWTipsGuideManager::isValidWithClass(
    std::string_view className, const std::vector<CGRect>& rects, const std::vector<std::string>& tips)
{
    std::string mainKey = getMainKeyWithClass(className);
    if (!m_enable || mainKey.empty())
        return false;
    auto entries = classDictionary(mainKey);
    if (!entries)
        return false;
    std::string subKey = getSubKeyWithRects(rects, tips);
    auto number = rt::dynamicCast<NSNumber>(entries->objectForKey(subKey));
    long long count = number ? number->longLongValue() : 0;
    if (count == 0)
        return true;
    if (count < 0)
        return false;
    entries->setObject(NSNumber::numberWithLongLong(count == 1 ? -1 : count - 1), subKey);
    saveData();
    return true;
}

void KWTipsGuideManager::removeClass(
    std::string_view className, const std::vector<CGRect>& rects, const std::vector<std::string>& tips)
{
    std::string mainKey = getMainKeyWithClass(className);
    auto entries = classDictionary(mainKey);
    if (entries) {
        entries->removeObjectForKey(NSString::string(getSubKeyWithRects(rects, tips)).get());
        if (entries->count() == 0)
            datas()->removeObjectForKey(NSString::string(mainKey).get());
    }
    saveData();
}

void KWTipsGuideManager::removeClass(std::string_view className)
{
    std::string mainKey = getMainKeyWithClass(className);
    if (!mainKey.empty())
        datas()->removeObjectForKey(NSString::string(mainKey).get());
    saveData();
}

void KWTipsGuideManager::writeClass(std::string_view className, const std::vector<rt::Ref<UIView>>& views,
    const std::vector<std::string>& tips, unsigned long times)
{
    writeClass(className, rectsForMaskViews(views), tips, times);
}

bool KWTipsGuideManager::isValidWithClass(std::string_view className,
    const std::vector<rt::Ref<UIView>>& views, const std::vector<std::string>& tips)
{
    return isValidWithClass(className, rectsForMaskViews(views), tips);
}

void KWTipsGuideManager::removeClass(std::string_view className, const std::vector<rt::Ref<UIView>>& views,
    const std::vector<std::string>& tips)
{
    removeClass(className, rectsForMaskViews(views), tips);
}

rt::Ref<KWTipsGuideView> kw_showInView(const rt::Object* asker, const rt::Ref<UIView>& view,
    const std::vector<CGRect>& maskRects, const std::vector<std::string>& tips, unsigned long times)
{
    if (!asker)
        return nullptr;
    std::string className(rt::classNameOf(asker));
    auto manager = KWTipsGuideManager::manager();
    manager->writeClass(className, maskRects, tips, times);
    if (!manager->isValidWithClass(className, maskRects, tips))
        return nullptr;
    auto guide = rt::make<KWTipsGuideView>();
    guide->showInView(view, maskRects, tips);
    return guide;
}

rt::Ref<KWTipsGuideView> kw_showInView(const rt::Object* asker, const rt::Ref<UIView>& view,
    const std::vector<rt::Ref<UIView>>& maskViews, const std::vector<std::string>& tips, unsigned long times)
{
    return kw_showInView(asker, view, KWTipsGuideManager::rectsForMaskViews(maskViews), tips, times);
}

namespace {

// The selector forms every object answers: rectangles as NSValue, texts as NSString, in arrays;
// entries of another kind are skipped.
std::vector<CGRect> kwTipsGuideRects(const NSArray* values)
{
    std::vector<CGRect> rects;
    if (values)
        for (auto& value : values->items())
            if (auto rect = rt::dynamicCast<NSValue>(value))
                rects.push_back(rect->CGRectValue());
    return rects;
}

std::vector<rt::Ref<UIView>> kwTipsGuideViews(const NSArray* values)
{
    std::vector<rt::Ref<UIView>> views;
    if (values)
        for (auto& value : values->items())
            if (auto view = rt::dynamicCast<UIView>(value))
                views.push_back(view);
    return views;
}

std::vector<std::string> kwTipsGuideTexts(const NSArray* values)
{
    std::vector<std::string> texts;
    if (values)
        for (auto& value : values->items())
            if (auto text = rt::dynamicCast<NSString>(value))
                texts.push_back(text->utf8());
    return texts;
}

void kwTipsGuideShowRectsTimes(
    rt::Object* self, UIView* view, NSArray* rects, NSArray* tips, unsigned long times)
{
    kw_showInView(self, rt::Ref<UIView>(view), kwTipsGuideRects(rects), kwTipsGuideTexts(tips), times);
}

void kwTipsGuideShowRects(rt::Object* self, UIView* view, NSArray* rects, NSArray* tips)
{
    kwTipsGuideShowRectsTimes(self, view, rects, tips, 1);
}

void kwTipsGuideShowViewsTimes(
    rt::Object* self, UIView* view, NSArray* views, NSArray* tips, unsigned long times)
{
    kw_showInView(self, rt::Ref<UIView>(view), kwTipsGuideViews(views), kwTipsGuideTexts(tips), times);
}

void kwTipsGuideShowViews(rt::Object* self, UIView* view, NSArray* views, NSArray* tips)
{
    kwTipsGuideShowViewsTimes(self, view, views, tips, 1);
}

// The manager's own selector forms; the asking class is a class object (nothing: no guide).
std::string kwTipsGuideClassName(const rt::Class* asker)
{
    return asker ? asker->instanceSide()->name() : std::string();
}

rt::Ref<KWTipsGuideManager> kwTipsGuideSharedManager(rt::Class*)
{
    return KWTipsGuideManager::manager();
}

void kwTipsGuideWriteRects(
    KWTipsGuideManager* self, rt::Class* asker, NSArray* rects, NSArray* tips, unsigned long times)
{
    self->writeClass(kwTipsGuideClassName(asker), kwTipsGuideRects(rects), kwTipsGuideTexts(tips), times);
}

bool kwTipsGuideIsValidRects(KWTipsGuideManager* self, rt::Class* asker, NSArray* rects, NSArray* tips)
{
    return self->isValidWithClass(
        kwTipsGuideClassName(asker), kwTipsGuideRects(rects), kwTipsGuideTexts(tips));
}

void kwTipsGuideRemoveRects(KWTipsGuideManager* self, rt::Class* asker, NSArray* rects, NSArray* tips)
{
    self->removeClass(kwTipsGuideClassName(asker), kwTipsGuideRects(rects), kwTipsGuideTexts(tips));
}

void kwTipsGuideWriteViews(
    KWTipsGuideManager* self, rt::Class* asker, NSArray* views, NSArray* tips, unsigned long times)
{
    self->writeClass(kwTipsGuideClassName(asker), kwTipsGuideViews(views), kwTipsGuideTexts(tips), times);
}

bool kwTipsGuideIsValidViews(KWTipsGuideManager* self, rt::Class* asker, NSArray* views, NSArray* tips)
{
    return self->isValidWithClass(
        kwTipsGuideClassName(asker), kwTipsGuideViews(views), kwTipsGuideTexts(tips));
}

void kwTipsGuideRemoveViews(KWTipsGuideManager* self, rt::Class* asker, NSArray* views, NSArray* tips)
{
    self->removeClass(kwTipsGuideClassName(asker), kwTipsGuideViews(views), kwTipsGuideTexts(tips));
}

void kwTipsGuideRemoveAll(KWTipsGuideManager* self, rt::Class* asker)
{
    // No class must not forget the guides of every class without a name.
    if (asker)
        self->removeClass(kwTipsGuideClassName(asker));
}

} // namespace

RT_IMPLEMENT(KWTipsGuideManager)
{
    rt::Class* root = rt::Object::staticClass();
    rt::addFunction<&kwTipsGuideShowRectsTimes>(root, "kw_showInView:maskRects:withTips:times:");
    rt::addFunction<&kwTipsGuideShowRects>(root, "kw_showInView:maskRects:withTips:");
    rt::addFunction<&kwTipsGuideShowViewsTimes>(root, "kw_showInView:maskViews:withTips:times:");
    rt::addFunction<&kwTipsGuideShowViews>(root, "kw_showInView:maskViews:withTips:");
    cls.method<&KWTipsGuideManager::readData>("readData");
    cls.method<&KWTipsGuideManager::saveData>("saveData");
    cls.method<&KWTipsGuideManager::isEnable>("isEnable");
    cls.method<&KWTipsGuideManager::setEnable>("setEnable:");
    cls.method<&KWTipsGuideManager::datas>("datas");
    cls.classMethod<&kwTipsGuideSharedManager>("manager");
    cls.method<&kwTipsGuideWriteRects>("writeClass:maskRects:withTips:times:");
    cls.method<&kwTipsGuideIsValidRects>("isValidWithClass:maskRects:withTips:");
    cls.method<&kwTipsGuideRemoveRects>("removeClass:maskRects:withTips:");
    cls.method<&kwTipsGuideWriteViews>("writeClass:maskViews:withTips:times:");
    cls.method<&kwTipsGuideIsValidViews>("isValidWithClass:maskViews:withTips:");
    cls.method<&kwTipsGuideRemoveViews>("removeClass:maskViews:withTips:");
    cls.method<&kwTipsGuideRemoveAll>("removeClass:");
}
