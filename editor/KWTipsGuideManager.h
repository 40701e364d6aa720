// Remembers, per asking class and per set of tip texts, how many more times a user guide is shown:
// n > 0 shows it n more times, 0 every time, -1 never again. The state is one dictionary kept in
// the binary property list "KWTipsGuide.plist" in the folder "KWTipsGuideManager" under the caches
// directory: class-name key (Base64 of the name) -> tips key (Base64 of the texts joined by ",")
// -> count. The rectangles are not part of the key, so the same texts over other places are the
// same guide.
//
// The file is read once, when the manager is made, and written after each change; both run
// synchronously on the manager's serial queue so that two writes never overlap. A file of any bytes
// reads as an empty state (logged "KWTipsGuide read error:%@"); a failed save is logged
// ("KWTipsGuide save error:%@") and leaves the old file. The dictionary itself belongs to the
// calling thread (the main thread in the editor).
#pragma once

#include "editor/KWTipsGuideView.h"
#include "platform/base/Geometry.h"
#include "platform/base/NSArray.h"
#include "platform/base/NSDictionary.h"
#include "platform/dispatch/Queue.h"
#include "platform/runtime/Declare.h"
#include "platform/uikit/UIView.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

class KWTipsGuideManager final : public rt::Object {
    RT_CLASS(KWTipsGuideManager, rt::Object)
public:
    static constexpr const char* kFileName = "KWTipsGuide.plist";
    static constexpr const char* kFolderName = "KWTipsGuideManager";

    // The shared manager over the caches directory, made once.
    static rt::Ref<KWTipsGuideManager> manager();
    // Test side: the shared manager from now on (nothing: made again over the caches directory).
    static void setManagerForTests(const rt::Ref<KWTipsGuideManager>& manager);
    // Turns the guide off for the whole process: the shared manager becomes one that keeps its state
    // in memory only and shows nothing. For programs that make editor screens or text items without
    // a user (tests, benchmarks, fuzz targets): they must neither touch the user's caches folder nor
    // lay an overlay over what they look at. setManagerForTests(nullptr) undoes it.
    static void turnOffForProcess();
    // A manager whose file lies in `folder` (made when missing), read at once.
    explicit KWTipsGuideManager(std::string folder);
    // A manager with no file: it starts empty and never reads or writes.
    struct MemoryOnly { };
    explicit KWTipsGuideManager(MemoryOnly);
    KWTipsGuideManager();
    ~KWTipsGuideManager() override;

    bool isEnable() const { return m_enable; }
    void setEnable(bool enable) { m_enable = enable; }
    // The whole state; made empty on first use when nothing was read.
    rt::Ref<NSMutableDictionary> datas();
    // Empty for a manager with no file.
    const std::string& dataPath() const { return m_dataPath; }
    const dsp::Queue& serialQueue() const { return m_serialQueue; }

    // Stores `times` for the guide unless it is known already; saves when it stored.
    void writeClass(std::string_view className, const std::vector<CGRect>& rects,
        const std::vector<std::string>& tips, unsigned long times);
    // Whether the guide is to be shown now; counts a showing down (and saves) when it is.
    bool isValidWithClass(
        std::string_view className, const std::vector<CGRect>& rects, const std::vector<std::string>& tips);
    // Forgets the guide (and the class when it was its last); saves.
    void removeClass(
        std::string_view className, const std::vector<CGRect>& rects, const std::vector<std::string>& tips);
    // Forgets every guide of the class; saves.
    void removeClass(std::string_view className);

    // The same with views, each standing for its frame grown by 5 points (see rectForMaskView).
    void writeClass(std::string_view className, const std::vector<rt::Ref<UIView>>& views,
        const std::vector<std::string>& tips, unsigned long times);
    bool isValidWithClass(std::string_view className, const std::vector<rt::Ref<UIView>>& views,
        const std::vector<std::string>& tips);
    void removeClass(std::string_view className, const std::vector<rt::Ref<UIView>>& views,
        const std::vector<std::string>& tips);

    // Base64 of the class name's bytes; empty for an empty name.
    static std::string getMainKeyWithClass(std::string_view className);
    // Base64 of the texts joined with ","; the rectangles play no part.
    static std::string getSubKeyWithRects(
        const std::vector<CGRect>& rects, const std::vector<std::string>& tips);
    // A view's frame grown by 5 points on every side, rounded down.
    static CGRect rectForMaskView(const UIView* view);
    static std::vector<CGRect> rectsForMaskViews(const std::vector<rt::Ref<UIView>>& views);
    // The stored count of a guide, or nothing when it is not known.
    std::optional<long> countForClass(std::string_view className, const std::vector<std::string>& tips);

    // The file access (the manager's serial queue, synchronously). A read that fails after the first
    // keeps the state in memory; only the first read starts empty.
    void readData();
    void saveData();

private:
    rt::Ref<NSMutableDictionary> classDictionary(const std::string& mainKey) const;

    bool m_enable { true };
    rt::Ref<NSMutableDictionary> m_datas;
    std::string m_dataPath;
    bool m_readOnce { false };
    dsp::Queue m_serialQueue;
};

// The guide methods every object answers (the asking class is the receiver's): register the guide
// with `times` (1 unless given), then show a KWTipsGuideView over `view` when the manager says so.
// Answer the view shown, or nothing.
rt::Ref<KWTipsGuideView> kw_showInView(const rt::Object* asker, const rt::Ref<UIView>& view,
    const std::vector<CGRect>& maskRects, const std::vector<std::string>& tips, unsigned long times = 1);
rt::Ref<KWTipsGuideView> kw_showInView(const rt::Object* asker, const rt::Ref<UIView>& view,
    const std::vector<rt::Ref<UIView>>& maskViews, const std::vector<std::string>& tips,
    unsigned long times = 1);
