#include "platform/kivbase/QNDUIDriverPhotos.h"

#include "platform/kivbase/QNDUIDriverPlugin.h"
#include "platform/kivbase/QNDUIDriverSounds.h"

#include "platform/base/NSNumber.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/photos/PHPhotoLibrary.h"
#include "platform/photos/PhotosLimitedPicker.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIKitDriverTouches.h"
#include "platform/uikit/UIScrollView.h"
#include "platform/uikit/UIWindow.h"

#include <algorithm>
#include <memory>
#include <string_view>

namespace uikitdriver {

namespace {

// The services whose permission prompts the driver answers. A service adds its row here and
// defines its answerer beside its other actions.
struct PromptService final {
    std::string_view name;
    PermissionPromptAnswerer answer;
};

constexpr PromptService kPromptServices[] = {
    { "photos", &answerPhotosPermissionPrompt },
    // The camera's answerer reads its own answer (grant or deny).
    { "camera", [](const UIKitDriverCall& call, const std::string&) { answerCameraPermissionPrompt(call); } },
};

UIKitDriverError invalidPhotos(std::string message)
{
    return UIKitDriverError { UIKitDriverErrorCode::InvalidParameter, std::move(message) };
}

// The texts of the array at `key`; nothing when the key is absent and not required.
ErrorOr<std::optional<std::vector<std::string>>, UIKitDriverError> textsArgument(
    const UIKitDriverCall& call, std::string_view key, bool required)
{
    rt::Id value = call.arguments ? call.arguments->objectForKey(key) : rt::Id();
    if (!value && !required)
        return std::optional<std::vector<std::string>>();
    auto list = rt::dynamicCast<NSArray>(value);
    if (!list)
        return invalidPhotos("\"" + std::string(key) + "\" is an array of texts");
    std::vector<std::string> texts;
    for (auto& item : *list) {
        auto text = rt::dynamicCast<NSString>(item);
        if (!text)
            return invalidPhotos("\"" + std::string(key) + "\" is an array of texts");
        texts.push_back(text->utf8());
    }
    return std::optional(std::move(texts));
}

rt::Ref<NSArray> textArray(const std::vector<std::string>& texts)
{
    auto list = NSMutableArray::array();
    for (auto& text : texts)
        list->addObject(nsstr(text));
    return list;
}

// The picker when its view is on screen.
rt::Ref<PHLimitedPickerController> shownPicker()
{
    auto picker = PHLimitedPickerController::presentedPicker();
    return picker && picker->isViewLoaded() && UIKitDriver::isOnScreen(*picker->view()) ? picker : nullptr;
}

// Taps the views one after the other as a finger does, each brought into the grid's view first,
// then calls `done` (with false when one of them could not be reached).
void tapInTurn(rt::Ref<PHLimitedPickerController> picker, std::vector<rt::Ref<UIView>> views, size_t next,
    std::function<void(bool)> done)
{
    if (next == views.size())
        return done(true);
    auto view = views[next];
    if (auto cell = rt::dynamicCast<PHLimitedPickerCell>(view))
        picker->grid()->scrollRectToVisible(cell->frame(), false);
    auto window = view->window();
    if (!window || !UIKitDriver::isOnScreen(*view))
        return done(false);
    CGRect b = view->bounds();
    CGPoint centre = view->convertPointToView(CGPointMake(CGRectGetMidX(b), CGRectGetMidY(b)), nullptr);
    ui::playTouchesLater(*window, ui::tapScript(centre, 1, 1),
        [picker, views = std::move(views), next, done = std::move(done)]() mutable {
            tapInTurn(std::move(picker), std::move(views), next + 1, std::move(done));
        });
}

} // namespace

void answerPermissionPromptAction(const UIKitDriverCall& call)
{
    auto service = call.text("service");
    auto answer = call.text("answer");
    if (!service || !answer)
        return call.reply(!service ? service.error() : answer.error());
    for (auto& row : kPromptServices) {
        if (row.name == service.value())
            return row.answer(call, answer.value());
    }
    std::string known;
    for (auto& row : kPromptServices)
        known += (known.empty() ? "" : ", ") + std::string(row.name);
    call.reply(invalidPhotos(
        "no permission prompt of the service \"" + service.value() + "\" (there are: " + known + ")"));
}

void answerPhotosPermissionPrompt(const UIKitDriverCall& call, const std::string& answer)
{
    PHAuthorizationStatus status;
    if (answer == "grant")
        status = PHAuthorizationStatusAuthorized;
    else if (answer == "limited")
        status = PHAuthorizationStatusLimited;
    else if (answer == "deny")
        status = PHAuthorizationStatusDenied;
    else
        return call.reply(invalidPhotos("\"answer\" is grant, limited or deny, not \"" + answer + "\""));
    auto ids = textsArgument(call, "ids", false);
    if (!ids)
        return call.reply(ids.error());
    if (ids.value() && status != PHAuthorizationStatusLimited)
        return call.reply(invalidPhotos("\"ids\" go with the answer limited"));
    auto limit = call.limit();
    if (!limit)
        return call.reply(limit.error());
    auto allowed = ids.value().value_or(std::vector<std::string>());
    auto reply = call.reply;
    whenReady(
        dsp::Clock::now() + limit.value(), [] { return photos::pendingAuthorizationRequests() > 0; },
        [reply, status, allowed](bool pending) {
            // Answered between the look and now by someone else: nothing is pending any more.
            if (!pending || !photos::answerPendingAuthorization(status, allowed))
                return reply(UIKitDriverError {
                    UIKitDriverErrorCode::NotFound, "no photo library permission prompt is pending" });
            reply(rt::Id(NSNumber::numberWithLongLong(
                PHPhotoLibrary::authorizationStatusForAccessLevel(PHAccessLevelReadWrite))));
        });
}

void chooseLimitedPhotosAction(const UIKitDriverCall& call)
{
    auto ids = textsArgument(call, "ids", true);
    if (!ids)
        return call.reply(ids.error());
    rt::Id cancelValue = call.arguments ? call.arguments->objectForKey("cancel") : rt::Id();
    auto cancelNumber = rt::dynamicCast<NSNumber>(cancelValue);
    if (cancelValue && (!cancelNumber || !cancelNumber->isBoolean()))
        return call.reply(invalidPhotos("\"cancel\" is true or false"));
    bool cancel = cancelNumber && cancelNumber->boolValue();
    auto limit = call.limit();
    if (!limit)
        return call.reply(limit.error());
    auto wanted = *ids.value();
    auto reply = call.reply;
    whenReady(
        dsp::Clock::now() + limit.value(), [] { return static_cast<bool>(shownPicker()); },
        [reply, wanted, cancel](bool shown) {
            auto picker = shown ? shownPicker() : nullptr;
            if (!picker)
                return reply(UIKitDriverError {
                    UIKitDriverErrorCode::NotFound, "no limited-library picker is shown" });
            for (auto& id : wanted) {
                if (!picker->cellForIdentifier(id))
                    return reply(invalidPhotos("the picker shows no photo \"" + id + "\""));
            }
            std::vector<rt::Ref<UIView>> taps;
            for (auto& cell : picker->cells()) {
                bool want = std::find(wanted.begin(), wanted.end(), cell->assetIdentifier()) != wanted.end();
                if (cell->isSelected() != want)
                    taps.push_back(cell);
            }
            taps.push_back(
                cancel ? rt::Ref<UIView>(picker->cancelButton()) : rt::Ref<UIView>(picker->doneButton()));
            tapInTurn(picker, std::move(taps), 0, [reply, picker](bool reached) {
                if (!reached)
                    return reply(UIKitDriverError { UIKitDriverErrorCode::OperationFailed,
                        "a cell or button of the picker could not be tapped" });
                if (PHLimitedPickerController::presentedPicker() == picker)
                    return reply(UIKitDriverError {
                        UIKitDriverErrorCode::OperationFailed, "the picker did not close" });
                reply(rt::Id(textArray(photos::limitedIdentifiers())));
            });
        });
}

void photoLibraryAction(const UIKitDriverCall& call)
{
    auto list = NSMutableArray::array();
    for (auto& record : photos::allAssetRecords()) {
        auto entry = NSMutableDictionary::dictionary();
        entry->setObject(nsstr(record.localIdentifier), "id");
        entry->setObject(
            record.filename ? rt::Id(nsstr(*record.filename)) : rt::Id(NSNull::null()), "filename");
        entry->setObject(NSNumber::numberWithLongLong(record.mediaType), "mediaType");
        entry->setObject(NSNumber::numberWithLongLong(record.pixelWidth), "pixelWidth");
        entry->setObject(NSNumber::numberWithLongLong(record.pixelHeight), "pixelHeight");
        entry->setObject(NSNumber::numberWithDouble(record.creationDate), "creationDate");
        entry->setObject(NSNumber::numberWithDouble(record.duration), "duration");
        list->addObject(entry);
    }
    call.reply(rt::Id(list));
}

void deletePhotoAssetsAction(const UIKitDriverCall& call)
{
    auto ids = textsArgument(call, "ids", true);
    if (!ids)
        return call.reply(ids.error());
    size_t removed = photos::deleteAssets(*ids.value());
    call.reply(rt::Id(NSNumber::numberWithLongLong(static_cast<long long>(removed))));
}

} // namespace uikitdriver
