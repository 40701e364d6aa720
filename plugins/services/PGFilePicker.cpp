// Documents the user picks, copied into the downloads root.
#include "plugins/services/PGFile.h"

#include "platform/base/NSData.h"
#include "platform/base/NSURL.h"
#include "platform/dispatch/Queue.h"
#include "platform/kivbase/Constants.h"
#include "platform/kivbase/PGPluginParamHelper.h"
#include "platform/kivbase/PTDeviceOSInfo.h"
#include "platform/uikit/UIDocumentPickerViewController.h"
#include "plugins/services/PGFileSupport.h"

namespace {

// The key of the file name option; the engine keeps this text among its fixed key texts.
constexpr const char* kFilenameKey = g_qnd_string_filename;

// OS level 2 is the first on which a picker may take several documents.
constexpr long kMultipleSelectionLevel = 2;

constexpr const char* kDocumentTypes[] = {
    "public.content",
    "public.text",
    "public.source-code",
    "public.image",
    "public.xml",
    "public.data",
    "public.audiovisual-content",
    "com.adobe.pdf",
    "com.apple.keynote.key",
    "com.microsoft.word.doc",
    "com.microsoft.excel.xls",
    "com.microsoft.powerpoint.ppt",
};

} // namespace

bool PGDocument::iCloudEnable()
{
    // Older systems needed a ubiquity container, which this system never has.
    return PTDeviceOSInfo::systemVersion() >= kMultipleSelectionLevel;
}

void PGDocument::downloadWithDocumentURL(
    const rt::Ref<NSURL>& url, const std::function<void(rt::Ref<NSData>)>& callback)
{
    if (!url || !url->isFileURL()) {
        callback(nullptr);
        return;
    }
    auto document = rt::make<PGDocument>();
    rt::Ref<NSError> error;
    auto contents = NSData::dataWithContentsOfFile(url->path(), &error);
    if (!contents || !document->loadFromContents(contents, nsstr(url->pathExtension()), &error)) {
        callback(nullptr);
        return;
    }
    callback(document->data());
}

bool PGDocument::loadFromContents(const rt::Id& contents, const rt::Ref<NSString>&, rt::Ref<NSError>*)
{
    m_data = rt::dynamicCast<NSData>(contents);
    return m_data != nullptr;
}

void PGFile::chooseFile(PGMethod* method)
{
    if (!pgfile::hasArguments(method))
        return;
    auto callbackId = pgfile::callbackOf(method);
    m_chooseFileCBID = callbackId;
    if (!PGDocument::iCloudEnable()) {
        answerChooseFile(callbackId,
            QNDPluginResult::resultWithStatusMessageToErrorObject(PGCommandStatus::Error,
                static_cast<long long>(PGFileError::NotAuthorized),
                getErrorMeassge(static_cast<long long>(PGFileError::NotAuthorized))));
        return;
    }
    bool multiple = false;
    if (auto options = rt::dynamicCast<NSDictionary>(method->getArgumentAtIndex(1))) {
        multiple = PGPluginParamHelper::getBoolValue(options->objectForKey("multiple").get(), false);
        if (rt::Id name = options->objectForKey(kFilenameKey))
            m_chooseFileSaveFileName = PGPluginParamHelper::getStringValue(name.get());
    }
    std::vector<rt::Id> types;
    for (auto* type : kDocumentTypes)
        types.push_back(nsstr(type));
    auto picker = UIDocumentPickerViewController::pickerWithDocumentTypes(
        rt::make<NSArray>(std::move(types)), UIDocumentPickerMode::Open);
    if (PTDeviceOSInfo::systemVersion() >= kMultipleSelectionLevel)
        picker->setAllowsMultipleSelection(multiple);
    picker->setDelegate(rt::Ref<PGFile>(this));
    picker->presentAnimated(UIAnimated::Yes);
}

void PGFile::documentPickerDidPickDocumentAtURL(UIDocumentPickerViewController*, NSURL* url)
{
    std::vector<rt::Ref<NSURL>> urls;
    if (url)
        urls.emplace_back(url);
    _downloadDocumentFileWithURLs(urls);
}

void PGFile::documentPickerDidPickDocumentsAtURLs(UIDocumentPickerViewController*, NSArray* picked)
{
    std::vector<rt::Ref<NSURL>> urls;
    if (picked) {
        for (auto& item : *picked) {
            if (auto url = rt::dynamicCast<NSURL>(item))
                urls.push_back(url);
        }
    }
    _downloadDocumentFileWithURLs(urls);
}

void PGFile::documentPickerWasCancelled(UIDocumentPickerViewController*)
{
    answerChooseFile(m_chooseFileCBID,
        QNDPluginResult::resultWithStatusMessageToErrorObject(PGCommandStatus::Error,
            static_cast<long long>(PGFileError::Cancel),
            getErrorMeassge(static_cast<long long>(PGFileError::Cancel))));
}

void PGFile::_downloadDocumentFileWithURLs(const std::vector<rt::Ref<NSURL>>& urls)
{
    // The call being answered is the one pending now, even if another begins while documents are copied.
    rt::Ref<NSString> callbackId = m_chooseFileCBID;
    if (!callbackId)
        return;
    rt::Ref<PGFile> self(this);
    auto executionError = [] {
        return QNDPluginResult::resultWithStatusMessageToErrorObject(PGCommandStatus::Error,
            static_cast<long long>(PGFileError::Execution),
            getErrorMeassge(static_cast<long long>(PGFileError::Execution)));
    };
    if (urls.empty()) {
        dsp::Queue::main().async(
            [self, callbackId, executionError] { self->answerChooseFile(callbackId, executionError()); });
        return;
    }
    std::string saveName = m_chooseFileSaveFileName ? m_chooseFileSaveFileName->utf8() : std::string();
    std::string downloads = m_publicDownloads;
    dsp::Queue::global().async([self, callbackId, urls, saveName, downloads, executionError] {
        auto saved = NSMutableArray::array();
        bool failed = downloads.empty();
        for (auto& url : urls) {
            if (failed)
                break;
            PGDocument::downloadWithDocumentURL(url, [&](rt::Ref<NSData> data) {
                if (!data) {
                    failed = true;
                    return;
                }
                std::string suggested = pgfile::lastComponent(url->absoluteString());
                suggested = url::percentDecode(suggested).value_or(suggested);
                // Either name is reduced to one component of the downloads folder: a name with
                // "/" or ".." in it (escaped in the URL, or given by the page) never leaves it.
                std::string name = PTPathUtil::safeFileName(saveName.empty() ? suggested : saveName);
                auto target
                    = PTPathUtil::absolutePathSuggestedPath("", downloads + "/", name, "dowload", "unknow");
                if (!target || !pgfile::parentOf(*target) || *pgfile::parentOf(*target) != downloads
                    || !data->writeToFile(*target, WriteMode::Atomically)) {
                    failed = true;
                    return;
                }
                saved->addObject(nsstr(*target));
            });
        }
        rt::Ref<QNDPluginResult> result = failed ? executionError()
                                                 : QNDPluginResult::resultWithStatus(PGCommandStatus::OK,
                                                     NSDictionary::dictionary({ { nsstr("files"), saved } }));
        dsp::Queue::main().async([self, callbackId, result] { self->answerChooseFile(callbackId, result); });
    });
}

void PGFile::answerChooseFile(rt::Ref<NSString> callbackId, rt::Ref<QNDPluginResult> result)
{
    if (!callbackId || !m_chooseFileCBID)
        return;
    // Each call is answered once; the id is then forgotten so nothing later reaches it. (The id is
    // taken by value: callers pass the stored one itself.)
    if (m_chooseFileCBID->isEqualToString(callbackId.get()))
        m_chooseFileCBID = nullptr;
    toCallback(callbackId, result);
}

RT_IMPLEMENT(PGDocument)
{
    cls.classMethod<&PGDocument::iCloudEnable>("iCloudEnable");
    cls.method<&PGDocument::data>("data");
}
