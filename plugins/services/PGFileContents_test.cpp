#include "plugins/services/PGFileFixture_test.h"

#include <filesystem>

namespace {

class PGFileContentsTest : public PGFileTest {
protected:
    void SetUp() override
    {
        PGFileTest::SetUp();
        // "h", "é" (two bytes), "llo w", "ö" (two bytes), "rld": 13 bytes.
        m_text = m_folder.write("data/apps/files/doc/text.txt", "h\xC3\xA9llo w\xC3\xB6rld");
        m_digits = m_folder.write("data/apps/files/doc/digits.bin", "0123456789");
        m_folder.write("outside/secret.txt", "secret");
        std::filesystem::create_symlink(m_folder / "outside/secret.txt", m_doc + "/link.txt");
    }
    std::string m_text;
    std::string m_digits;
};

TEST_F(PGFileContentsTest, TextIsReadByInclusiveByteRanges)
{
    struct Case {
        const char* range; // after the unused encoding parameter
        long long code; // 0: success
        const char* text;
    } cases[] = {
        { "0,4", 0, "h\xC3\xA9ll" }, // five bytes
        { "", 0, "h\xC3\xA9llo w\xC3\xB6rld" }, { "0,1", 5, "" }, // cuts "é" in two
        { "2,12", 5, "" }, { "3,100", 0, "llo w\xC3\xB6rld" }, { "-5,0", 0, "h" }, { "5,4", 0, "" },
        { "50,60", 0, "" }, { "\"0\",4", 0, "h\xC3\xA9llo w\xC3\xB6rld" }, // a range of texts is no range
    };
    for (auto& c : cases) {
        std::string parameters
            = "[" + quoted(m_text) + ",\"utf-8\"" + (*c.range ? std::string(",") + c.range : "") + "]";
        auto answer = call("readAsText", parameters);
        if (c.code) {
            EXPECT_EQ(answer.code(), c.code) << c.range;
            EXPECT_EQ(answer.errorText(), "Coding error") << c.range;
            continue;
        }
        ASSERT_TRUE(answer.ok()) << c.range << " " << answer.json;
        EXPECT_EQ(answer.asText(), c.text) << c.range;
    }
}

TEST_F(PGFileContentsTest, ReadsFailWithTheCodeOfTheirCause)
{
    std::filesystem::create_directories(m_doc + "/folder");
    m_folder.write("data/apps/files/doc/raw.zzz", "x");
    m_folder.write("data/apps/files/doc/bad.txt", "\xFF\xFE");
    struct Case {
        const char* method;
        std::string path; // empty: none given
        long long code;
    } cases[] = {
        { "readAsText", m_doc + "/missing.txt", 1 },
        { "readAsText", m_doc + "/folder", 1 },
        { "readAsText", m_doc + "/bad.txt", 5 },
        { "readAsText", m_folder / "outside/secret.txt", 4 },
        { "readAsText", m_doc + "/link.txt", 4 },
        { "readAsText", m_doc + "/../../../../outside/secret.txt", 4 },
        { "readAsText", "", 1 },
        { "readAsDataURL", "", 8 },
        { "readAsBase64", "", 8 },
        { "readAsDataURL", m_doc + "/raw.zzz", 5 },
        { "readAsBase64", m_doc + "/missing.txt", 1 },
        { "readAsDataURL", m_doc + "/link.txt", 4 },
        { "readAsBase64", m_doc + "2/x.txt", 4 },
    };
    for (auto& c : cases) {
        auto answer = call(c.method, c.path.empty() ? "[]" : "[" + quoted(c.path) + "]");
        EXPECT_EQ(answer.code(), c.code) << c.method << " " << c.path << " " << answer.json;
        EXPECT_EQ(answer.errorText(), PGFile::getErrorMeassge(c.code)->utf8());
    }
}

TEST_F(PGFileContentsTest, BytesComeAsBase64OrAsADataURL)
{
    struct Case {
        const char* method;
        const char* range;
        const char* text;
    } cases[] = {
        { "readAsBase64", "", "MDEyMzQ1Njc4OQ==" },
        { "readAsBase64", ",2,4", "MjM0" },
        { "readAsBase64", ",9,3", "" },
        { "readAsDataURL", "", "data:text/plain;base64,MDEyMzQ1Njc4OQ==" },
        { "readAsDataURL", ",0,0", "data:text/plain;base64,MA==" },
    };
    std::string digits = m_folder.write("data/apps/files/doc/digits.txt", "0123456789");
    for (auto& c : cases) {
        auto answer = call(c.method, "[" + quoted(digits) + c.range + "]");
        ASSERT_TRUE(answer.ok()) << c.method << c.range << " " << answer.json;
        EXPECT_EQ(answer.asText(), c.text) << c.method << c.range;
    }
}

TEST_F(PGFileContentsTest, WritesCutTheFileAtTheirPosition)
{
    struct Case {
        const char* method;
        const char* data;
        const char* position; // empty: none given
        long long written;
        std::string after;
    } cases[] = {
        { "write", "\"ab\"", "0", 2, "ab" },
        { "write", "\"ab\"", "", 2, "ab" },
        { "write", "\"\xC3\xA9\"", "3", 2, "012\xC3\xA9" },
        { "write", "\"x\"", "12", 1, std::string("0123456789\0\0x", 13) },
        { "writeAsBinary", "\"AAEC\"", "4", 3, std::string("0123\0\1\2", 7) },
        { "writeAsBinary", "\"\"", "5", 0, "01234" },
    };
    for (auto& c : cases) {
        m_folder.write("data/apps/files/doc/digits.bin", "0123456789");
        std::string parameters = "[" + quoted(m_digits) + "," + c.data
            + (*c.position ? std::string(",") + c.position : "") + "]";
        auto answer = call(c.method, parameters);
        ASSERT_TRUE(answer.ok()) << c.method << " " << c.data << " " << answer.json;
        EXPECT_EQ(answer.asInteger(), c.written) << c.method << " " << c.data;
        EXPECT_EQ(TemporaryFolder::read(m_digits), c.after) << c.method << " " << c.data;
    }
}

TEST_F(PGFileContentsTest, WritesThatCannotHappenChangeNothing)
{
    struct Case {
        const char* method;
        std::string path;
        const char* data;
        const char* position;
        long long code;
    } cases[] = {
        { "write", m_doc + "/missing.txt", "\"ab\"", "0", 9 }, // writing never creates a file
        { "write", m_digits, "42", "0", 11 },
        { "writeAsBinary", m_digits, "\"not base64!\"", "0", 11 },
        { "write", m_digits, "\"ab\"", "-1", 9 },
        { "write", m_www + "/pages/notes.txt", "\"ab\"", "0", 6 },
        { "write", m_doc + "/link.txt", "\"ab\"", "0", 6 },
        { "write", m_folder / "outside/secret.txt", "\"ab\"", "0", 6 },
        { "write", m_doc, "\"ab\"", "0", 6 },
        { "truncate", m_doc + "/missing.txt", "1", "0", 9 },
        { "truncate", m_www + "/pages/notes.txt", "1", "0", 6 },
        { "truncate", m_doc + "/link.txt", "1", "0", 6 },
        { "truncate", m_digits, "-1", "0", 9 },
    };
    for (auto& c : cases) {
        auto answer = call(c.method, "[" + quoted(c.path) + "," + c.data + "," + c.position + "]");
        EXPECT_EQ(answer.code(), c.code) << c.method << " " << c.path << " " << answer.json;
    }
    EXPECT_EQ(TemporaryFolder::read(m_digits), "0123456789");
    EXPECT_EQ(TemporaryFolder::read(m_folder / "outside/secret.txt"), "secret");
    EXPECT_EQ(TemporaryFolder::read(m_www + "/pages/notes.txt"), "package notes");
    EXPECT_FALSE(std::filesystem::exists(m_doc + "/missing.txt"));
}

TEST_F(PGFileContentsTest, TruncateKeepsARangeAndMovesItToTheFront)
{
    struct Case {
        const char* length;
        const char* position;
        long long offset;
        const char* after;
    } cases[] = {
        { "3", "2", 3, "234" },
        { "3", "0", 3, "012" },
        { "5", "8", 2, "89" }, // only bytes that exist are kept
        { "0", "4", 0, "" },
        { "4", "20", 0, "" },
    };
    for (auto& c : cases) {
        m_folder.write("data/apps/files/doc/digits.bin", "0123456789");
        auto answer = call("truncate", "[" + quoted(m_digits) + "," + c.length + "," + c.position + "]");
        ASSERT_TRUE(answer.ok()) << c.length << "@" << c.position << " " << answer.json;
        EXPECT_EQ(answer.asInteger(), c.offset) << c.length << "@" << c.position;
        EXPECT_EQ(TemporaryFolder::read(m_digits), c.after) << c.length << "@" << c.position;
    }
}

TEST_F(PGFileContentsTest, ARangeLargerThanOneStepMovesIntact)
{
    std::string bytes;
    for (int i = 0; i < 3 * 1024 * 1024 + 17; ++i)
        bytes += static_cast<char>('a' + i % 23);
    std::string big = m_folder.write("data/apps/files/doc/big.bin", bytes);
    auto answer = call("truncate", "[" + quoted(big) + ",3000000,100001]");
    ASSERT_TRUE(answer.ok()) << answer.json;
    EXPECT_EQ(answer.asInteger(), 3000000);
    EXPECT_TRUE(TemporaryFolder::read(big) == bytes.substr(100001, 3000000));
}

} // namespace
