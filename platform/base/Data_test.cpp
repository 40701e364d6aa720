#include "platform/base/NSData.h"
#include "platform/base/NSDate.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSError.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"
#include "platform/base/TemporaryFolder_test.h"
#include "platform/runtime/Exception.h"
#include "platform/runtime/Message.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <numeric>
#include <unistd.h>

namespace {

std::vector<uint8_t> counting(size_t count)
{
    std::vector<uint8_t> bytes(count);
    std::iota(bytes.begin(), bytes.end(), uint8_t { 0 });
    return bytes;
}

TEST(Data, DescriptionShowsGroupsOfFourAndElidesTheMiddle)
{
    struct Case {
        std::vector<uint8_t> bytes;
        const char* text;
    } cases[] = {
        { {}, "{length = 0, bytes = 0x}" },
        { { 'h', 'e', 'l', 'l', 'o' }, "{length = 5, bytes = 0x68656c6c 6f}" },
        { counting(8), "{length = 8, bytes = 0x00010203 04050607}" },
        { counting(24), "{length = 24, bytes = 0x00010203 04050607 08090a0b 0c0d0e0f 10111213 14151617}" },
        { counting(100),
            "{length = 100, bytes = 0x00010203 04050607 08090a0b 0c0d0e0f ... 5c5d5e5f 60616263}" },
    };
    for (auto& c : cases)
        EXPECT_EQ(NSData::dataWithBytes(c.bytes)->describe(), c.text);
}

TEST(Data, EqualityIsByBytesAcrossMutability)
{
    auto data = NSData::dataWithText("abc");
    auto mutableData = NSMutableData::data();
    mutableData->appendBytes(data->bytes());
    EXPECT_TRUE(data->isEqual(mutableData.get()));
    EXPECT_EQ(data->hash(), mutableData->hash());
    EXPECT_FALSE(data->isEqual(NSData::dataWithText("abd").get()));
    EXPECT_FALSE(data->isEqual(nsstr("abc").get()));
    // A copy of mutable data is a snapshot.
    auto snapshot = mutableData->copy();
    mutableData->appendData(mutableData.get());
    EXPECT_EQ(mutableData->view(), "abcabc");
    EXPECT_EQ(snapshot->view(), "abc");
}

TEST(Data, RangesOutsideTheDataRaise)
{
    auto data = NSMutableData::dataWithLength(4);
    EXPECT_EQ(data->subdataWithRange(1, 3)->length(), 3u);
    EXPECT_THROW(data->subdataWithRange(2, 3), rt::Exception);
    // A length that wraps around the address space must not pass the check.
    EXPECT_THROW(data->subdataWithRange(1, SIZE_MAX), rt::Exception);
    EXPECT_THROW(data->replaceBytesInRange(5, 0, {}), rt::Exception);
    const uint8_t bytes[] = { 9, 9 };
    data->replaceBytesInRange(1, 2, bytes);
    EXPECT_EQ(data->describe(), "{length = 4, bytes = 0x00090900}");
    data->replaceBytesInRange(0, 4, data->bytes().subspan(1, 1)); // the source lies inside the buffer
    EXPECT_EQ(data->describe(), "{length = 1, bytes = 0x09}");
}

TEST(Data, Base64)
{
    struct Case {
        const char* text;
        NSDataBase64DecodingOptions options;
        const char* decoded; // nullptr: refused
    } cases[] = {
        { "", NSDataBase64DecodingNone, "" },
        { "aGVsbG8=", NSDataBase64DecodingNone, "hello" },
        { "aGVsbA==", NSDataBase64DecodingNone, "hell" },
        { "aGVs", NSDataBase64DecodingNone, "hel" },
        { "aGVsbG8", NSDataBase64DecodingNone, nullptr },
        { "aGVs\nbG8=", NSDataBase64DecodingNone, nullptr },
        { "aGVs\nbG8=", NSDataBase64DecodingIgnoreUnknownCharacters, "hello" },
        { "aGVsbG8=aGVs", NSDataBase64DecodingNone, nullptr },
        { "a===", NSDataBase64DecodingNone, nullptr },
        { "a", NSDataBase64DecodingNone, nullptr },
    };
    for (auto& c : cases) {
        auto data = NSData::dataWithBase64EncodedString(c.text, c.options);
        if (!c.decoded) {
            EXPECT_FALSE(data) << c.text;
            continue;
        }
        ASSERT_TRUE(data) << c.text;
        EXPECT_EQ(data->view(), c.decoded);
        EXPECT_EQ(NSData::dataWithText(c.decoded)->base64EncodedString(), c.options ? "aGVsbG8=" : c.text);
    }
}

class DataFiles : public testing::Test {
protected:
    TemporaryFolder m_folder;
};

TEST_F(DataFiles, WritesAndReadsBackBothWays)
{
    auto data = NSData::dataWithText(std::string("a\0b", 3));
    for (WriteMode mode : { WriteMode::InPlace, WriteMode::Atomically }) {
        std::string path = m_folder / "file.bin";
        rt::Ref<NSError> error;
        ASSERT_TRUE(data->writeToFile(path, mode, &error));
        EXPECT_FALSE(error);
        auto read = NSData::dataWithContentsOfFile(path);
        ASSERT_TRUE(read);
        EXPECT_TRUE(read->isEqual(data.get()));
    }
    // The atomic write leaves no temporary file behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_folder.path()), {}), 1);
}

TEST_F(DataFiles, AtomicReplacementKeepsTheModeOfTheFileItReplaces)
{
    std::string path = m_folder.write("private", "old");
    ::chmod(path.c_str(), 0600);
    ASSERT_TRUE(NSData::dataWithText("new")->writeToFile(path, WriteMode::Atomically));
    struct stat info { };
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(TemporaryFolder::read(path), "new");
}

TEST_F(DataFiles, FailuresAnswerTheCocoaFileError)
{
    std::string missingFolder = m_folder / "missing/file";
    rt::Ref<NSError> error;
    EXPECT_FALSE(NSData::dataWithText("x")->writeToFile(missingFolder, WriteMode::Atomically, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), NSFileNoSuchFileError);
    EXPECT_EQ(error->userInfo()->objectForKey(NSFilePathErrorKey)->describe(), missingFolder);
    auto underlying = rt::dynamicCast<NSError>(error->userInfo()->objectForKey(NSUnderlyingErrorKey));
    ASSERT_TRUE(underlying);
    EXPECT_EQ(underlying->domain()->utf8(), NSPOSIXErrorDomain);
    EXPECT_EQ(underlying->code(), ENOENT);

    error = nullptr;
    EXPECT_FALSE(NSData::dataWithContentsOfFile(m_folder / "absent", &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), NSFileReadNoSuchFileError);
    EXPECT_FALSE(NSData::dataWithContentsOfFile(m_folder.path()));
    EXPECT_FALSE(NSData::dataWithContentsOfFile(""));
    EXPECT_FALSE(NSData::dataWithContentsOfFile(std::string_view("a\0b", 3)));
    // Writing over a folder fails and leaves it alone.
    EXPECT_FALSE(NSData::dataWithText("x")->writeToFile(m_folder.path(), WriteMode::Atomically));
    EXPECT_TRUE(std::filesystem::is_directory(m_folder.path()));
}

TEST_F(DataFiles, AnUnwritableFolderGivesTheNoPermissionCode)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind the superuser";
    std::filesystem::create_directory(m_folder / "locked");
    ::chmod((m_folder / "locked").c_str(), 0500);
    rt::Ref<NSError> error;
    EXPECT_FALSE(
        NSData::dataWithText("x")->writeToFile(m_folder / "locked/file", WriteMode::Atomically, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), NSFileWriteNoPermissionError);
}

TEST_F(DataFiles, ReachableByNameThroughTheRuntime)
{
    std::string path = m_folder / "runtime.txt";
    auto data = NSData::dataWithText("via runtime");
    EXPECT_TRUE(rt::send<bool>(data, rt::sel("writeToFile:atomically:"), nsstr(path), true));
    rt::Class* cls = rt::classFromString("NSData");
    ASSERT_TRUE(cls);
    auto read = rt::send<rt::Ref<NSData>>(cls, rt::sel("dataWithContentsOfFile:"), nsstr(path));
    ASSERT_TRUE(read);
    EXPECT_EQ(rt::send<unsigned long long>(read, rt::sel("length")), 11u);
}

TEST(Date, DescriptionIsUtcInThePlatformsForm)
{
    struct Case {
        double seconds;
        const char* text;
    } cases[] = {
        { 0, "1970-01-01 00:00:00 +0000" },
        { 1797048306.75, "2026-12-12 04:05:06 +0000" },
        { -0.5, "1969-12-31 23:59:59 +0000" },
        { 951868799, "2000-02-29 23:59:59 +0000" },
        { -62135596800, "0001-01-01 00:00:00 +0000" },
        { 253402300799, "9999-12-31 23:59:59 +0000" },
    };
    for (auto& c : cases)
        EXPECT_EQ(NSDate::dateWithTimeIntervalSince1970(c.seconds)->describe(), c.text) << c.seconds;
    // Values no calendar can hold still describe themselves without undefined arithmetic.
    EXPECT_FALSE(NSDate::dateWithTimeIntervalSince1970(1e300)->describe().empty());
    EXPECT_FALSE(NSDate::dateWithTimeIntervalSince1970(NAN)->describe().empty());
}

TEST(Date, Iso8601TextsReadBackExactly)
{
    EXPECT_EQ(datetext::iso8601(1797048306.9), "2026-12-12T04:05:06Z");
    EXPECT_EQ(datetext::parseIso8601("2026-12-12T04:05:06Z"), 1797048306.0);
    EXPECT_EQ(datetext::parseIso8601("2000-02-29T23:59:59Z"), 951868799.0);
    for (const char* bad :
        { "2026-02-29T00:00:00Z", "2026-13-01T00:00:00Z", "2026-12-12T24:00:00Z", "2026-12-12 04:05:06Z",
            "2026-12-12T04:05:06", "2026-1-12T04:05:06Z", "+026-12-12T04:05:06Z", "" })
        EXPECT_FALSE(datetext::parseIso8601(bad)) << bad;
}

TEST(Date, NowComesFromTheInstalledClock)
{
    double now = 1700000000.5;
    setDateClock([&now] { return now; });
    EXPECT_EQ(NSDate::date()->timeIntervalSince1970(), 1700000000.5);
    auto later = NSDate::dateWithTimeIntervalSinceNow(10);
    now += 4;
    EXPECT_DOUBLE_EQ(later->timeIntervalSinceNow(), 6);
    auto viaRuntime = rt::send<rt::Ref<NSDate>>(rt::classFromString("NSDate"), rt::sel("date"));
    EXPECT_EQ(viaRuntime->timeIntervalSince1970(), now);
    setDateClock(nullptr);
    EXPECT_GT(NSDate::date()->timeIntervalSince1970(), 1.6e9);
}

TEST(Date, CompareAndEquality)
{
    auto early = NSDate::dateWithTimeIntervalSince1970(10);
    auto late = NSDate::dateWithTimeIntervalSinceReferenceDate(0);
    EXPECT_EQ(late->timeIntervalSince1970(), NSTimeIntervalSince1970);
    EXPECT_EQ(early->compare(late.get()), NSOrderedAscending);
    EXPECT_EQ(late->compare(early.get()), NSOrderedDescending);
    EXPECT_EQ(early->compare(NSDate::dateWithTimeIntervalSince1970(10).get()), NSOrderedSame);
    EXPECT_THROW(early->compare(nullptr), rt::Exception);
    EXPECT_TRUE(early->isEqual(NSDate::dateWithTimeIntervalSince1970(10).get()));
    EXPECT_DOUBLE_EQ(late->timeIntervalSinceDate(early.get()), NSTimeIntervalSince1970 - 10);
    EXPECT_EQ(rt::send<long>(early, rt::sel("compare:"), late), -1);
}

TEST(Error, LocalizedDescription)
{
    struct Case {
        rt::Ref<NSError> error;
        const char* text;
    } cases[] = {
        { NSError::error("com.example", 7),
            "The operation couldn\u2019t be completed. (com.example error 7.)" },
        { NSError::error(NSCocoaErrorDomain, -1),
            "The operation couldn\u2019t be completed. (NSCocoaErrorDomain error -1.)" },
        { NSError::error(
              "D", 1, NSDictionary::dictionary({ { nsstr(NSLocalizedDescriptionKey), nsstr("Broken") } })),
            "Broken" },
        { NSError::posixError(ENOENT), "No such file or directory" },
    };
    for (auto& c : cases)
        EXPECT_EQ(c.error->localizedDescription()->utf8(), c.text);
}

TEST(Error, DescriptionAsThePlatformPrintsIt)
{
    EXPECT_EQ(NSError::error("D", 3)->describe(),
        "Error Domain=D Code=3 \"The operation couldn\u2019t be completed. (D error 3.)\"");
    auto info = NSDictionary::dictionary({ { nsstr(NSLocalizedDescriptionKey), nsstr("text") },
        { nsstr("Count"), NSNumber::numberWithInt(2) } });
    EXPECT_EQ(NSError::error("D", 3, info)->describe(),
        "Error Domain=D Code=3 \"text\" UserInfo={Count=2, NSLocalizedDescription=text}");
    EXPECT_EQ(NSError::fileError(ENOENT, FileAccess::Write, "/x")->describe(),
        "Error Domain=NSCocoaErrorDomain Code=4 \"The operation couldn\u2019t be completed. "
        "(NSCocoaErrorDomain error 4.)\" "
        "UserInfo={NSFilePath=/x, NSUnderlyingError=Error Domain=NSPOSIXErrorDomain Code=2 \"No such file or "
        "directory\"}");
    auto error = NSError::error("D", 9);
    EXPECT_EQ(rt::send<long>(error, rt::sel("code")), 9);
    EXPECT_EQ(rt::send<rt::Ref<NSString>>(error, rt::sel("domain"))->utf8(), "D");
}

TEST(Error, CocoaCodesForErrno)
{
    struct Case {
        int error;
        FileAccess access;
        long code;
    } cases[] = {
        { ENOENT, FileAccess::Read, NSFileReadNoSuchFileError },
        { EACCES, FileAccess::Read, NSFileReadNoPermissionError },
        { EIO, FileAccess::Read, NSFileReadUnknownError },
        { ENOENT, FileAccess::Write, NSFileNoSuchFileError },
        { EACCES, FileAccess::Write, NSFileWriteNoPermissionError },
        { EROFS, FileAccess::Write, NSFileWriteNoPermissionError },
        { EEXIST, FileAccess::Write, NSFileWriteFileExistsError },
        { ENOSPC, FileAccess::Write, NSFileWriteOutOfSpaceError },
        { EIO, FileAccess::Write, NSFileWriteUnknownError },
    };
    for (auto& c : cases)
        EXPECT_EQ(NSError::cocoaCodeForErrno(c.error, c.access), c.code) << c.error;
}

} // namespace
