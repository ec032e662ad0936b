// The session's codec registry and the passes of its codec lookup, with codec
// doubles built on the real codec interface.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "codec/find_file_interface.h"
#include "codec/format_codec_api_version.h"
#include "codec/image_format_codec.h"
#include "runtime/exceptions.h"
#include "runtime/session.h"
#include "support/codec_doubles.h"
#include "support/session_fixture.h"

using namespace Imgo;
using ImgoTest::ScopedSession;
using Answer = ImageFormatCodec::FormatDecodability;

namespace {

class FakeCodec : public ImgoTest::CodecDouble {
public:
    FakeCodec(std::string name, std::vector<std::string> extensions, FormatType type, Answer answer)
        : name(std::move(name)), extensions_(std::move(extensions)), type_(type), answer_(answer)
    {
    }

    void getApiVersionInfo(unsigned int& major, unsigned int& minor) const override
    {
        if (apiMajor == 7) {
            ImageFormatCodec::getApiVersionInfo(major, minor);
            return;
        }
        major = apiMajor;
        minor = 0;
    }
    FormatType getFormatDecodabilityType() override { return type_; }
    Answer isDecodableFile(const FileSpecifier&, FindFileInterface* finder) override
    {
        ++asked;
        lastFinder = finder;
        if (throwsImgo)
            throw new IMGOException(AsciiStringBuffer("cannot look"));
        if (throwsOther)
            throw std::runtime_error("not ours");
        return answer_;
    }
    bool isExtensionMatch(const char* extension) const override
    {
        lastExtension = extension;
        for (const std::string& e : extensions_)
            if (e == extension)
                return true;
        return false;
    }

    std::string name;
    unsigned apiMajor = 7;
    bool throwsImgo = false;
    bool throwsOther = false;
    int asked = 0;
    FindFileInterface* lastFinder = nullptr;
    mutable std::string lastExtension;

private:
    std::vector<std::string> extensions_;
    FormatType type_;
    Answer answer_;
};

constexpr auto kContent = ImageFormatCodec::RecognisedByContent;
constexpr auto kWeak = ImageFormatCodec::WeakRecognition;

class NullFinder : public FindFileInterface {
public:
    bool findFile(const ImageFormatCodec*, const FileSpecifier&, const StringBuffer&, FileSpecifier&) override
    {
        return false;
    }
    bool findImageFile(const ImageFormatCodec*, const FileSpecifier&, const FileSpecifier&, FileSpecifier&) override
    {
        return false;
    }
};

class CodecLookupTest : public ::testing::Test {
protected:
    const ImageFormatCodec* find(const std::string& name, Answer& answer)
    {
        const ImageFormatCodec* found = &sentinel;
        answer = session->findFormatCodec(ImgoTest::pathSpecifier(session.directory().file(name)), found);
        return found == &sentinel ? nullptr : found;
    }
    void add(FakeCodec& codec) { ASSERT_TRUE(session->registerFormatCodec(&codec)); }

    ScopedSession session;
    FakeCodec sentinel{"sentinel", {}, kContent, ImageFormatCodec::NotThisFormat};
};

}  // namespace

TEST(CodecRegistryTest, ArrayGrowsByTenAndKeepsOrder)
{
    ScopedSession session;
    EXPECT_EQ(session->formatCodecCapacity(), 0);
    std::vector<std::unique_ptr<FakeCodec>> codecs;
    for (int i = 0; i < 11; ++i) {
        codecs.push_back(std::make_unique<FakeCodec>("c" + std::to_string(i), std::vector<std::string>{}, kContent,
                                                     ImageFormatCodec::NotThisFormat));
        EXPECT_TRUE(session->registerFormatCodec(codecs.back().get()));
        EXPECT_EQ(session->formatCodecCapacity(), i < 10 ? 10 : 20) << i;
    }
    EXPECT_EQ(session->numFormatCodecs(), 11);
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(session->formatCodec(i), codecs[std::size_t(i)].get());
    EXPECT_EQ(session->formatCodec(-1), nullptr);
    EXPECT_EQ(session->formatCodec(11), nullptr);
    EXPECT_TRUE(session->registerFormatCodec(codecs[0].get())) << "no duplicate check";
    EXPECT_EQ(session->numFormatCodecs(), 12);
}

TEST(CodecRegistryTest, OnlyApiMajorSevenIsAccepted)
{
    ScopedSession session;
    FakeCodec old("old", {}, kContent, ImageFormatCodec::Decodable);
    old.apiMajor = 6;
    EXPECT_FALSE(session->registerFormatCodec(&old));
    EXPECT_FALSE(session->registerFormatCodec(nullptr));
    EXPECT_EQ(session->numFormatCodecs(), 0);

    struct Version : FormatCodecApiVersionInterface {
        explicit Version(int m) : major(m) {}
        int majorVersion() const override { return major; }
        int major;
    };
    const FormatCodecApiVersionInterface builtIn;
    EXPECT_EQ(builtIn.majorVersion(), 7);
    EXPECT_EQ(builtIn.minorVersion(), 0);
    EXPECT_TRUE(session->isCompatibleCodecApi(&builtIn));
    const Version six(6);
    EXPECT_FALSE(session->isCompatibleCodecApi(&six));
    EXPECT_FALSE(session->isCompatibleCodecApi(nullptr));
}

TEST_F(CodecLookupTest, ExtensionPassIsCaseInsensitiveAndComesFirst)
{
    FakeCodec anything("anything", {"bmp"}, kContent, ImageFormatCodec::Decodable);
    FakeCodec png("png", {"png"}, kContent, ImageFormatCodec::Decodable);
    add(anything);
    add(png);
    NullFinder finder;
    session->setFindFileInterface(&finder);
    Answer answer;
    EXPECT_EQ(find("x.PNG", answer), &png);
    EXPECT_EQ(answer, ImageFormatCodec::Decodable);
    EXPECT_EQ(png.lastExtension, "png");
    EXPECT_EQ(png.lastFinder, &finder) << "the session's finder is passed on";
    EXPECT_EQ(anything.asked, 0);
    session->setFindFileInterface(nullptr);
}

TEST_F(CodecLookupTest, OnlyTheFirstAnsweringExtensionMatchIsAskedInThatPass)
{
    FakeCodec declines("declines", {"tif"}, kContent, ImageFormatCodec::NotThisFormat);
    FakeCodec alsoTif("alsoTif", {"tif"}, kContent, ImageFormatCodec::RecognisedNotDecodable);
    add(declines);
    add(alsoTif);
    Answer answer;
    // The extension pass ends at the first answer; the content pass then finds alsoTif.
    EXPECT_EQ(find("scan.tif", answer), &alsoTif);
    EXPECT_EQ(answer, ImageFormatCodec::RecognisedNotDecodable);
    EXPECT_EQ(declines.asked, 2) << "asked in the extension pass and again in the content pass";
    EXPECT_EQ(alsoTif.asked, 1) << "not asked in the extension pass";
}

TEST_F(CodecLookupTest, ThrowingCodecsAreSkipped)
{
    FakeCodec throws("throws", {"jpg"}, kContent, ImageFormatCodec::Decodable);
    throws.throwsImgo = true;
    FakeCodec next("next", {"jpg"}, kContent, ImageFormatCodec::Decodable);
    add(throws);
    add(next);
    Answer answer;
    EXPECT_EQ(find("a.jpg", answer), &next) << "the next matching codec of the same pass is asked";
    EXPECT_EQ(next.asked, 1);
    EXPECT_EQ(answer, ImageFormatCodec::Decodable);
}

TEST_F(CodecLookupTest, OtherExceptionsReachTheCaller)
{
    FakeCodec throws("throws", {}, kContent, ImageFormatCodec::Decodable);
    throws.throwsOther = true;
    add(throws);
    Answer answer;
    EXPECT_THROW(find("a.raw", answer), std::runtime_error);
}

TEST_F(CodecLookupTest, WeakCodecsAreAskedTwiceAfterEveryOther)
{
    FakeCodec content("content", {}, kContent, ImageFormatCodec::NotThisFormat);
    FakeCodec weakNo("weakNo", {}, kWeak, ImageFormatCodec::NotThisFormat);
    FakeCodec weakRecognises("weakRecognises", {}, kWeak, ImageFormatCodec::RecognisedNotDecodable);
    add(weakNo);
    add(weakRecognises);
    add(content);
    Answer answer;
    EXPECT_EQ(find("picture.xyz", answer), &weakRecognises);
    EXPECT_EQ(answer, ImageFormatCodec::RecognisedNotDecodable);
    EXPECT_EQ(content.asked, 1);
    EXPECT_EQ(weakNo.asked, 2);
    EXPECT_EQ(weakRecognises.asked, 2);
}

TEST_F(CodecLookupTest, AWeakCodecThatDecodesWinsTheThirdPass)
{
    FakeCodec recognises("recognises", {}, kWeak, ImageFormatCodec::RecognisedNotDecodable);
    FakeCodec decodes("decodes", {}, kWeak, ImageFormatCodec::Decodable);
    add(recognises);
    add(decodes);
    Answer answer;
    EXPECT_EQ(find("x.tga", answer), &decodes);
    EXPECT_EQ(answer, ImageFormatCodec::Decodable);
    EXPECT_EQ(recognises.asked, 1);
}

TEST_F(CodecLookupTest, NothingFoundLeavesTheOutputAndAnswersTwo)
{
    FakeCodec none("none", {"png"}, kContent, ImageFormatCodec::NotThisFormat);
    add(none);
    Answer answer;
    EXPECT_EQ(find("a.png", answer), nullptr);
    EXPECT_EQ(answer, ImageFormatCodec::NotThisFormat);

    // Specifiers that are not plain paths ask no codec.
    const ImageFormatCodec* found = &sentinel;
    const int before = none.asked;
    const FileSpecifier reference(ImgoTest::pathSpecifier("a.png").string(), FileSpecifier::FileReference);
    EXPECT_EQ(session->findFormatCodec(reference, found), ImageFormatCodec::NotThisFormat);
    EXPECT_EQ(session->findFormatCodec(FileSpecifier(), found), ImageFormatCodec::NotThisFormat);
    EXPECT_EQ(found, &sentinel);
    EXPECT_EQ(none.asked, before);
}

TEST(CodecLookupEmptyTest, NoCodecsNoAnswer)
{
    ScopedSession session;
    const ImageFormatCodec* found = nullptr;
    EXPECT_EQ(session->findFormatCodec(ImgoTest::pathSpecifier("/tmp/x.png"), found), ImageFormatCodec::NotThisFormat);
    EXPECT_EQ(found, nullptr);
}

TEST(ReadableFileTest, OnlyExistingPlainPaths)
{
    ScopedSession session;
    const std::string present = session.directory().file("here.bin");
    std::fclose(std::fopen(present.c_str(), "wb"));
    EXPECT_TRUE(session->isReadableFile(ImgoTest::pathSpecifier(present)));
    EXPECT_FALSE(session->isReadableFile(ImgoTest::pathSpecifier(session.directory().file("gone.bin"))));
    EXPECT_FALSE(session->isReadableFile(FileSpecifier(ImgoTest::pathSpecifier(present).string(),
                                                       FileSpecifier::FileReference)));
    EXPECT_FALSE(session->isReadableFile(FileSpecifier()));
}
