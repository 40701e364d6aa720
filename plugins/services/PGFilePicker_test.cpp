#include "plugins/services/PGFileFixture_test.h"

#include "platform/kivbase/PTDeviceOSInfo.h"

#include <filesystem>

namespace {

class PGFilePickerTest : public PGFileTest {
protected:
    void TearDown() override
    {
        PTDeviceOSInfo::setSystemVersion(2);
        PGFileTest::TearDown();
    }
    std::vector<std::string> savedFiles(const FileAnswer& answer)
    {
        std::vector<std::string> files;
        auto dict = answer.dictionary();
        auto list = dict ? rt::dynamicCast<NSArray>(dict->objectForKey("files")) : nullptr;
        if (list) {
            for (auto& item : *list)
                files.push_back(rt::dynamicCast<NSString>(item)->utf8());
        }
        return files;
    }
};

TEST_F(PGFilePickerTest, PickedDocumentsAreCopiedIntoTheDownloads)
{
    std::string a = m_folder.write("picked/a b.txt", "first");
    std::string c = m_folder.write("picked/c.pdf", "second");
    UIDocumentPickerViewController::pickOnNextPresentation({ a, c });
    auto answer = call("chooseFile", R"({"multiple":true})");
    ASSERT_TRUE(answer.ok()) << answer.json;
    EXPECT_EQ(
        savedFiles(answer), (std::vector<std::string> { m_downloads + "/a b.txt", m_downloads + "/c.pdf" }));
    EXPECT_EQ(TemporaryFolder::read(m_downloads + "/a b.txt"), "first");
    EXPECT_EQ(TemporaryFolder::read(m_downloads + "/c.pdf"), "second");
    EXPECT_FALSE(m_plugin->chooseFileCBID());

    auto history = UIDocumentPickerViewController::presentationHistory();
    ASSERT_EQ(history.size(), 1u);
    EXPECT_TRUE(history[0]->allowsMultipleSelection());
    EXPECT_EQ(history[0]->documentPickerMode(), UIDocumentPickerMode::Open);
    ASSERT_EQ(history[0]->documentTypes()->count(), 12u);
    EXPECT_EQ(
        rt::dynamicCast<NSString>(history[0]->documentTypes()->objectAtIndex(0))->utf8(), "public.content");
}

TEST_F(PGFilePickerTest, NamesNeverLeaveTheDownloads)
{
    m_folder.write("picked/sub/keep.txt", "k");
    std::string evil = m_folder.write("picked/evil.txt", "payload");
    // The name in the URL is percent-decoded: "..%2Fevil.txt" must not become a way up.
    auto url = NSURL::URLWithString("file://" + m_folder.path() + "/picked/sub/..%2Fevil.txt");
    ASSERT_TRUE(url);
    std::string callbackId = send("chooseFile", "{}");
    dsp::runUntilIdle();
    auto pickers = UIDocumentPickerViewController::presentedPickers();
    ASSERT_EQ(pickers.size(), 1u);
    pickers[0]->pick({ url });
    dsp::runMainLoop();
    auto answer = answerOf(callbackId);
    ASSERT_TRUE(answer && answer->ok()) << (answer ? answer->json : "no answer");
    EXPECT_EQ(savedFiles(*answer), std::vector<std::string> { m_downloads + "/evil.txt" });

    // A name given by the page is reduced to its last component too; a taken one gets a number.
    UIDocumentPickerViewController::pickOnNextPresentation({ evil });
    auto named = call("chooseFile", R"({"filename":"../../escape.txt"})");
    UIDocumentPickerViewController::pickOnNextPresentation({ evil });
    auto again = call("chooseFile", "{}"); // the name of the earlier call is kept
    EXPECT_EQ(savedFiles(named), std::vector<std::string> { m_downloads + "/escape.txt" });
    EXPECT_EQ(savedFiles(again), std::vector<std::string> { m_downloads + "/escape_1.txt" });
    EXPECT_FALSE(std::filesystem::exists(m_folder / "data/escape.txt"));
    EXPECT_EQ(m_plugin->chooseFileSaveFileName()->utf8(), "../../escape.txt");
}

TEST_F(PGFilePickerTest, CancelsUnreadableDocumentsAndOldSystemsAreAnsweredOnce)
{
    UIDocumentPickerViewController::cancelOnNextPresentation();
    auto cancelled = call("chooseFile", "{}");
    EXPECT_EQ(cancelled.code(), 3);
    EXPECT_EQ(cancelled.errorText(), "Cancel");

    std::string readable = m_folder.write("picked/fine.txt", "fine");
    UIDocumentPickerViewController::pickOnNextPresentation({ m_folder / "picked/gone.txt", readable });
    std::string callbackId = send("chooseFile", R"({"multiple":true})");
    dsp::runMainLoop();
    dsp::runUntilIdle();
    auto failed = answerOf(callbackId);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->code(), 10);
    EXPECT_EQ(answerCount(callbackId), 1u);

    PTDeviceOSInfo::setSystemVersion(1);
    auto old = call("chooseFile", "{}");
    EXPECT_EQ(old.code(), 2);
    EXPECT_EQ(old.errorText(), "Not authorized");
    EXPECT_TRUE(UIDocumentPickerViewController::presentedPickers().empty());
}

TEST_F(PGFilePickerTest, ASinglePickerHandsOverOneDocument)
{
    std::string a = m_folder.write("picked/a.txt", "a");
    std::string b = m_folder.write("picked/b.txt", "b");
    UIDocumentPickerViewController::pickOnNextPresentation({ a, b });
    auto answer = call("chooseFile", R"({"multiple":false})");
    EXPECT_EQ(savedFiles(answer), std::vector<std::string> { m_downloads + "/a.txt" });
}

TEST(PGDocument, LoadsOnlyBytes)
{
    auto document = rt::make<PGDocument>();
    EXPECT_TRUE(document->loadFromContents(NSData::dataWithText("x"), nsstr("txt"), nullptr));
    EXPECT_EQ(document->data()->view(), "x");
    EXPECT_FALSE(document->loadFromContents(nsstr("text"), nsstr("txt"), nullptr));
    EXPECT_FALSE(document->data());
}

} // namespace
