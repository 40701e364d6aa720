#include "platform/photos/PhotoFolder.h"

#include "platform/base/NSArray.h"
#include "platform/base/NSData.h"
#include "platform/base/NSDate.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSJSONSerialization.h"
#include "platform/base/NSLog.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"
#include "platform/photos/MediaFacts.h"
#include "platform/photos/PhotoLibraryStore.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace photos {

namespace {

// The manifest is read whole; a larger one is refused rather than read.
constexpr uintmax_t kMaximumManifestBytes = 16 * 1024 * 1024;

double modificationTime(const std::string& path)
{
    struct stat info { };
    if (::stat(path.c_str(), &info) != 0)
        return 0;
    return static_cast<double>(info.st_mtim.tv_sec) + static_cast<double>(info.st_mtim.tv_nsec) / 1e9;
}

// "YYYY-MM-DD", optionally "THH:MM[:SS[.fff]]" and "Z" or "±HH:MM" (UTC without one).
std::optional<double> parseISODate(std::string_view text)
{
    int year, month, day, hour = 0, minute = 0, consumed = 0;
    double second = 0;
    std::string copy(text);
    if (std::sscanf(copy.c_str(), "%4d-%2d-%2d%n", &year, &month, &day, &consumed) != 3 || consumed != 10)
        return std::nullopt;
    size_t at = 10;
    if (at < copy.size() && (copy[at] == 'T' || copy[at] == ' ')) {
        int used = 0;
        if (std::sscanf(copy.c_str() + at + 1, "%2d:%2d%n", &hour, &minute, &used) != 2 || used != 5)
            return std::nullopt;
        at += 1 + used;
        if (at < copy.size() && copy[at] == ':') {
            char* end = nullptr;
            second = std::strtod(copy.c_str() + at + 1, &end);
            if (end == copy.c_str() + at + 1)
                return std::nullopt;
            at = static_cast<size_t>(end - copy.c_str());
        }
    }
    double offset = 0;
    if (at < copy.size()) {
        if (copy[at] == 'Z' && at + 1 == copy.size()) {
            at += 1;
        } else if (copy[at] == '+' || copy[at] == '-') {
            int oh = 0, om = 0, used = 0;
            if (std::sscanf(copy.c_str() + at + 1, "%2d:%2d%n", &oh, &om, &used) != 2 || used != 5)
                return std::nullopt;
            offset = (copy[at] == '-' ? -1 : 1) * (oh * 3600.0 + om * 60.0);
            at += 1 + used;
        }
    }
    if (at != copy.size() || month < 1 || day < 1 || hour < 0 || minute < 0 || !(second >= 0 && second < 61))
        return std::nullopt;
    // The shared conversion refuses a day the month does not have (no rolling into the next one).
    auto start = datetext::secondsFromCivil(datetext::Civil { year, static_cast<unsigned>(month),
        static_cast<unsigned>(day), static_cast<unsigned>(hour), static_cast<unsigned>(minute), 0, 0 });
    if (!start)
        return std::nullopt;
    return *start + second - offset;
}

struct Reader final {
    std::string dir;
    std::string canonicalDir;
    std::string error;

    bool fail(std::string text)
    {
        if (error.empty())
            error = std::move(text);
        return false;
    }

    // The real absolute path of a name inside DIR; refuses names that leave it (absolute, "..", or a
    // link that resolves outside).
    std::optional<std::string> resolve(const std::string& name, const std::string& where)
    {
        // The system reads a name only up to a NUL: "x\u0000.jpg" would name "x".
        if (name.find('\0') != std::string::npos) {
            fail(where + ": \"" + devlog::oneLine(name) + "\" cannot name a file (it holds a NUL)");
            return std::nullopt;
        }
        fs::path relative(name);
        if (name.empty() || relative.is_absolute()) {
            fail(where + ": \"" + devlog::oneLine(name) + "\" leaves the folder");
            return std::nullopt;
        }
        for (auto& part : relative) {
            if (part == "..") {
                fail(where + ": \"" + devlog::oneLine(name) + "\" leaves the folder");
                return std::nullopt;
            }
        }
        std::string path = (fs::path(dir) / relative).lexically_normal().string();
        std::error_code ec;
        auto real = fs::weakly_canonical(path, ec);
        if (ec) {
            fail(where + ": \"" + devlog::oneLine(name) + "\" cannot be read");
            return std::nullopt;
        }
        auto realText = real.string();
        if (realText.compare(0, canonicalDir.size(), canonicalDir) != 0
            || (realText.size() > canonicalDir.size() && realText[canonicalDir.size()] != '/')) {
            fail(where + ": \"" + devlog::oneLine(name) + "\" leaves the folder");
            return std::nullopt;
        }
        // The real path: a link inside the folder is followed once, here, and the file it names is
        // what is read later (where a link is no longer followed).
        return realText;
    }
};

std::string describeType(const rt::Object* value)
{
    if (!value)
        return "null";
    if (dynamic_cast<const NSString*>(value))
        return "a text";
    if (dynamic_cast<const NSNumber*>(value))
        return "a number";
    if (dynamic_cast<const NSArray*>(value))
        return "an array";
    if (dynamic_cast<const NSDictionary*>(value))
        return "an object";
    return "null";
}

bool isNull(const rt::Id& value)
{
    return !value
        || (!dynamic_cast<NSString*>(value.get()) && !dynamic_cast<NSNumber*>(value.get())
            && !dynamic_cast<NSArray*>(value.get()) && !dynamic_cast<NSDictionary*>(value.get()));
}

std::optional<std::string> textOf(const rt::Id& value)
{
    if (auto text = rt::dynamicCast<NSString>(value))
        return text->utf8();
    return std::nullopt;
}

// A finite number that is no boolean.
std::optional<double> numberOf(const rt::Id& value)
{
    auto number = rt::dynamicCast<NSNumber>(value);
    if (!number || number->isBoolean() || !std::isfinite(number->doubleValue()))
        return std::nullopt;
    return number->doubleValue();
}

std::optional<long> wholeOf(const rt::Id& value, double low, double high)
{
    auto number = numberOf(value);
    if (!number || *number != std::floor(*number) || *number < low || *number > high)
        return std::nullopt;
    return static_cast<long>(*number);
}

std::optional<bool> flagOf(const rt::Id& value)
{
    auto number = rt::dynamicCast<NSNumber>(value);
    if (!number || !number->isBoolean())
        return std::nullopt;
    return number->boolValue();
}

std::optional<PHAssetMediaType> mediaTypeOf(const rt::Id& value)
{
    if (auto text = textOf(value)) {
        if (*text == "image")
            return PHAssetMediaTypeImage;
        if (*text == "video")
            return PHAssetMediaTypeVideo;
        if (*text == "audio")
            return PHAssetMediaTypeAudio;
        if (*text == "unknown")
            return PHAssetMediaTypeUnknown;
        return std::nullopt;
    }
    if (auto whole = wholeOf(value, 0, 3))
        return static_cast<PHAssetMediaType>(*whole);
    return std::nullopt;
}

bool readAsset(Reader& reader, const NSDictionary* entry, size_t index, std::vector<AssetRecord>& assets)
{
    std::string where = "manifest.json: asset " + std::to_string(index + 1);
    auto value = [&](std::string_view key) { return entry->objectForKey(key); };
    auto bad = [&](std::string_view key, std::string_view wanted) {
        return reader.fail(where + ": \"" + std::string(key) + "\" should be " + std::string(wanted)
            + ", not " + describeType(value(key).get()));
    };

    AssetRecord record;
    auto file = textOf(value("file"));
    if (!file)
        return bad("file", "a text");
    auto path = reader.resolve(*file, where);
    if (!path)
        return false;
    record.file = *path;
    record.originalFile = *path;
    if (auto original = value("original"); !isNull(original)) {
        auto name = textOf(original);
        if (!name)
            return bad("original", "a text");
        auto originalPath = reader.resolve(*name, where);
        if (!originalPath)
            return false;
        record.originalFile = *originalPath;
    }
    if (auto id = value("id"); !isNull(id)) {
        auto text = textOf(id);
        if (!text)
            return bad("id", "a text");
        if (text->empty())
            return reader.fail(where + ": \"id\" should not be empty");
        record.localIdentifier = *text;
    } else {
        record.localIdentifier = *file;
    }
    for (auto& other : assets) {
        if (other.localIdentifier == record.localIdentifier)
            return reader.fail(
                where + ": the id \"" + devlog::oneLine(record.localIdentifier) + "\" is used twice");
    }
    // A filename given as null stands for an asset without one.
    if (entry->objectForKey("filename")) {
        auto name = value("filename");
        if (!isNull(name)) {
            auto text = textOf(name);
            if (!text)
                return bad("filename", "a text or null");
            record.filename = *text;
        }
    } else {
        record.filename = fs::path(*file).filename().string();
    }
    bool utiGiven = false;
    if (auto uti = value("uti"); !isNull(uti)) {
        auto text = textOf(uti);
        if (!text)
            return bad("uti", "a text");
        record.uniformTypeIdentifier = *text;
        utiGiven = true;
    }
    bool typeGiven = false;
    if (auto type = value("type"); !isNull(type)) {
        auto kind = mediaTypeOf(type);
        if (!kind)
            return bad("type", "image, video, audio, unknown or 0 to 3");
        record.mediaType = *kind;
        typeGiven = true;
    }
    if (auto subtypes = value("subtypes"); !isNull(subtypes)) {
        auto whole = wholeOf(subtypes, 0, 4294967295.0);
        if (!whole)
            return bad("subtypes", "a whole number");
        record.mediaSubtypes = static_cast<unsigned long>(*whole);
    }
    bool dateGiven = false;
    if (auto date = value("date"); !isNull(date)) {
        std::optional<double> seconds = numberOf(date);
        if (!seconds) {
            if (auto text = textOf(date))
                seconds = parseISODate(*text);
        }
        if (!seconds)
            return bad("date", "seconds since 1970 or an ISO 8601 date");
        record.creationDate = *seconds;
        dateGiven = true;
    }
    bool durationGiven = false;
    if (auto duration = value("duration"); !isNull(duration)) {
        auto seconds = numberOf(duration);
        if (!seconds || *seconds < 0)
            return bad("duration", "seconds, 0 or more");
        record.duration = *seconds;
        durationGiven = true;
    }
    bool sizeGiven = false;
    if (auto size = value("size"); !isNull(size)) {
        auto pair = rt::dynamicCast<NSArray>(size);
        std::optional<long> width, height;
        if (pair && pair->count() == 2) {
            width = wholeOf(pair->objectAtIndex(0), 0, 1e9);
            height = wholeOf(pair->objectAtIndex(1), 0, 1e9);
        }
        if (!width || !height)
            return bad("size", "[width, height]");
        record.pixelWidth = *width;
        record.pixelHeight = *height;
        sizeGiven = true;
    }
    if (auto cloud = value("cloud"); !isNull(cloud)) {
        CloudSteps steps;
        if (auto flag = flagOf(cloud)) {
            if (*flag)
                record.cloud = steps;
        } else if (auto object = rt::dynamicCast<NSDictionary>(cloud)) {
            if (auto progress = object->objectForKey("progress"); !isNull(progress)) {
                auto list = rt::dynamicCast<NSArray>(progress);
                if (!list)
                    return bad("cloud", "true or {\"progress\": [0 to 1 …], \"fails\": true|false}");
                for (size_t i = 0; i < list->count(); ++i) {
                    auto step = numberOf(list->objectAtIndex(i));
                    if (!step || *step < 0 || *step > 1)
                        return bad("cloud", "true or {\"progress\": [0 to 1 …], \"fails\": true|false}");
                    steps.progress.push_back(*step);
                }
            }
            if (auto fails = object->objectForKey("fails"); !isNull(fails)) {
                auto flag2 = flagOf(fails);
                if (!flag2)
                    return bad("cloud", "true or {\"progress\": [0 to 1 …], \"fails\": true|false}");
                steps.fails = *flag2;
            }
            record.cloud = steps;
        } else {
            return bad("cloud", "true or {\"progress\": [0 to 1 …], \"fails\": true|false}");
        }
    }
    if (auto degraded = value("degraded"); !isNull(degraded)) {
        auto flag = flagOf(degraded);
        if (!flag)
            return bad("degraded", "true or false");
        record.degraded = *flag;
    }

    std::string givenUTI = record.uniformTypeIdentifier;
    probeAssetFile(record, sizeGiven, durationGiven, typeGiven);
    if (utiGiven)
        record.uniformTypeIdentifier = givenUTI;
    if (!dateGiven)
        record.creationDate = modificationTime(record.file);
    assets.push_back(std::move(record));
    return true;
}

bool readAlbum(Reader& reader, const NSDictionary* entry, size_t index,
    const std::vector<AssetRecord>& assets, std::vector<AlbumRecord>& albums)
{
    std::string where = "manifest.json: album " + std::to_string(index + 1);
    auto value = [&](std::string_view key) { return entry->objectForKey(key); };
    auto bad = [&](std::string_view key, std::string_view wanted) {
        return reader.fail(where + ": \"" + std::string(key) + "\" should be " + std::string(wanted)
            + ", not " + describeType(value(key).get()));
    };
    AlbumRecord album;
    auto type = wholeOf(value("type"), 1, 3);
    if (!type)
        return bad("type", "1 (album), 2 (smart album) or 3");
    album.type = *type;
    auto subtype = wholeOf(value("subtype"), 0, 2147483647.0);
    if (!subtype)
        return bad("subtype", "a whole number");
    album.subtype = *subtype;
    if (auto title = value("title"); !isNull(title)) {
        auto text = textOf(title);
        if (!text)
            return bad("title", "a text");
        album.title = *text;
    }
    if (auto id = value("id"); !isNull(id)) {
        auto text = textOf(id);
        if (!text)
            return bad("id", "a text");
        if (text->empty())
            return reader.fail(where + ": \"id\" should not be empty");
        album.localIdentifier = *text;
    } else {
        album.localIdentifier = "album/" + std::to_string(index + 1);
    }
    for (auto& other : albums) {
        if (other.localIdentifier == album.localIdentifier)
            return reader.fail(
                where + ": the id \"" + devlog::oneLine(album.localIdentifier) + "\" is used twice");
    }
    if (auto ids = value("ids"); !isNull(ids)) {
        auto list = rt::dynamicCast<NSArray>(ids);
        if (!list)
            return bad("ids", "an array of asset ids");
        for (size_t i = 0; i < list->count(); ++i) {
            auto id = textOf(list->objectAtIndex(i));
            if (!id)
                return bad("ids", "an array of asset ids");
            bool known = std::any_of(
                assets.begin(), assets.end(), [&](const AssetRecord& a) { return a.localIdentifier == *id; });
            if (!known)
                return reader.fail(where + ": no asset has the id \"" + devlog::oneLine(*id) + "\"");
            album.assetIdentifiers.push_back(*id);
        }
    }
    if (auto count = value("count"); !isNull(count)) {
        auto whole = wholeOf(count, 0, 2147483647.0);
        if (!whole)
            return bad("count", "a whole number, 0 or more");
        album.estimatedCount = *whole;
    }
    if (auto folder = value("folder"); !isNull(folder)) {
        auto text = textOf(folder);
        if (!text)
            return bad("folder", "a text");
        album.folder = *text;
    }
    albums.push_back(std::move(album));
    return true;
}

FolderResult readFolderWithoutManifest(Reader& reader)
{
    FolderContents contents;
    std::vector<std::string> names;
    std::error_code ec;
    for (auto& entry : fs::directory_iterator(reader.dir, ec)) {
        auto name = entry.path().filename().string();
        if (name.empty() || name[0] == '.')
            continue;
        std::error_code ignored;
        if (entry.is_directory(ignored))
            continue;
        names.push_back(name);
    }
    if (ec)
        return { std::nullopt,
            "cannot read the folder " + devlog::oneLine(reader.dir) + ": " + ec.message() };
    std::sort(names.begin(), names.end());
    for (auto& name : names) {
        Reader probe { reader.dir, reader.canonicalDir, {} };
        auto path = probe.resolve(name, name);
        if (!path) {
            contents.skipped.push_back("skipped " + devlog::oneLine(name) + ": it leaves the folder");
            continue;
        }
        AssetRecord record;
        record.localIdentifier = name;
        record.file = *path;
        record.originalFile = *path;
        record.filename = name;
        probeAssetFile(record, false, false, false);
        if (record.unreadable || record.missing) {
            contents.skipped.push_back("skipped " + devlog::oneLine(name) + ": no decoder reads it");
            continue;
        }
        record.creationDate = modificationTime(*path);
        contents.assets.push_back(std::move(record));
    }
    contents.albums.push_back(cameraRoll("Recents"));
    return { std::move(contents), {} };
}

Reader readerFor(std::string_view dir, std::string& error)
{
    Reader reader;
    std::error_code ec;
    if (dir.empty() || !fs::is_directory(dir, ec)) {
        error = "no folder at " + devlog::oneLine(dir);
        return reader;
    }
    reader.dir = fs::absolute(std::string(dir), ec).lexically_normal().string();
    while (reader.dir.size() > 1 && reader.dir.back() == '/')
        reader.dir.pop_back();
    reader.canonicalDir = fs::canonical(reader.dir, ec).string();
    if (ec)
        error = "cannot read the folder " + devlog::oneLine(dir) + ": " + ec.message();
    return reader;
}

FolderResult readManifest(Reader& reader, std::string_view text)
{
    auto parsed = NSJSONSerialization::JSONObjectWithData(text);
    if (!parsed)
        return { std::nullopt, "manifest.json: " + parsed.error().message };
    auto root = rt::dynamicCast<NSDictionary>(parsed.value());
    if (!root)
        return { std::nullopt, "manifest.json: the top level should be an object" };
    FolderContents contents;
    if (auto assets = root->objectForKey("assets"); !isNull(assets)) {
        auto list = rt::dynamicCast<NSArray>(assets);
        if (!list)
            return { std::nullopt, "manifest.json: \"assets\" should be an array" };
        for (size_t i = 0; i < list->count(); ++i) {
            auto entry = rt::dynamicCast<NSDictionary>(list->objectAtIndex(i));
            if (!entry)
                return { std::nullopt,
                    "manifest.json: asset " + std::to_string(i + 1) + " should be an object" };
            if (!readAsset(reader, entry.get(), i, contents.assets))
                return { std::nullopt, reader.error };
        }
    }
    if (auto albums = root->objectForKey("albums"); !isNull(albums)) {
        auto list = rt::dynamicCast<NSArray>(albums);
        if (!list)
            return { std::nullopt, "manifest.json: \"albums\" should be an array" };
        for (size_t i = 0; i < list->count(); ++i) {
            auto entry = rt::dynamicCast<NSDictionary>(list->objectAtIndex(i));
            if (!entry)
                return { std::nullopt,
                    "manifest.json: album " + std::to_string(i + 1) + " should be an object" };
            if (!readAlbum(reader, entry.get(), i, contents.assets, contents.albums))
                return { std::nullopt, reader.error };
        }
    }
    bool hasCameraRoll = std::any_of(contents.albums.begin(), contents.albums.end(),
        [](const AlbumRecord& a) { return a.holdsEverything(); });
    if (!hasCameraRoll)
        contents.albums.insert(contents.albums.begin(), cameraRoll("Recents"));
    return { std::move(contents), {} };
}

} // namespace

void probeAssetFile(AssetRecord& record, bool sizeGiven, bool durationGiven, bool typeGiven)
{
    std::error_code ec;
    if (!fs::is_regular_file(record.file, ec)) {
        record.missing = true;
        return;
    }
    std::optional<MediaFacts> facts;
    if (typeGiven && (record.mediaType == PHAssetMediaTypeVideo || record.mediaType == PHAssetMediaTypeAudio))
        facts = movieFacts(record.file);
    else
        facts = fileFacts(record.file);
    if (!facts
        || (typeGiven && record.mediaType != PHAssetMediaTypeUnknown
            && facts->mediaType != record.mediaType)) {
        record.unreadable = true;
        return;
    }
    if (!typeGiven)
        record.mediaType = facts->mediaType;
    if (record.uniformTypeIdentifier.empty())
        record.uniformTypeIdentifier = facts->uniformTypeIdentifier;
    if (!sizeGiven) {
        record.pixelWidth = facts->pixelWidth;
        record.pixelHeight = facts->pixelHeight;
    }
    if (!durationGiven)
        record.duration = facts->duration;
    record.orientation = facts->orientation;
}

FolderResult readPhotoManifest(std::string_view dir, std::string_view manifestText)
{
    std::string error;
    auto reader = readerFor(dir, error);
    if (!error.empty())
        return { std::nullopt, error };
    return readManifest(reader, manifestText);
}

FolderResult readPhotoFolder(std::string_view dir)
{
    std::string error;
    auto reader = readerFor(dir, error);
    if (!error.empty())
        return { std::nullopt, error };
    auto manifest = fs::path(reader.dir) / "manifest.json";
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(manifest, ec)))
        return readFolderWithoutManifest(reader);
    // The manifest is one of DIR's names too: a link out is refused like any other.
    if (!reader.resolve("manifest.json", "manifest.json"))
        return { std::nullopt, reader.error };
    auto size = fs::file_size(manifest, ec);
    if (ec)
        return { std::nullopt, "manifest.json: cannot be read" };
    if (size > kMaximumManifestBytes)
        return { std::nullopt, "manifest.json: larger than 16 MiB" };
    std::vector<uint8_t> bytes;
    if (fileio::readFile(manifest.string(), bytes) != 0)
        return { std::nullopt, "manifest.json: cannot be read" };
    return readManifest(reader, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::string loadPhotoFolder(std::string_view dir)
{
    auto result = readPhotoFolder(dir);
    if (!result.contents)
        return result.error;
    for (auto& line : result.contents->skipped)
        std::fprintf(stderr, "shellapp: --photos: %s\n", line.c_str());
    std::vector<std::string> inserted, removed;
    {
        auto& s = store();
        std::lock_guard guard(s.lock);
        for (auto& asset : s.assets)
            removed.push_back(asset.localIdentifier);
        s.assets = std::move(result.contents->assets);
        s.albums = std::move(result.contents->albums);
        for (auto& asset : s.assets)
            inserted.push_back(asset.localIdentifier);
    }
    postChange(std::move(inserted), std::move(removed), false);
    return {};
}

} // namespace photos
