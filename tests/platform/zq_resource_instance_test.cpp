// The resource-library loader: locale folders, refused names and string lookup.
#include <gtest/gtest.h>

#include <string>

#include "zqdb/zq_resource_instance.h"

namespace {

// The built library lives in <dir>/<locale>/PixmereRes.so.
struct Layout {
    std::string directory;
    std::string locale;
};

Layout builtLayout()
{
    const std::string path = PIXMERE_RESOURCE_LIBRARY;
    const size_t localeSlash = path.rfind('/');
    const size_t dirSlash = path.rfind('/', localeSlash - 1);
    return {path.substr(0, dirSlash), path.substr(dirSlash + 1, localeSlash - dirSlash - 1)};
}

class ResourceInstanceTest : public ::testing::Test {
protected:
    void SetUp() override { ZqRxResourceInstance::setSearchDirectory(layout.directory); }
    void TearDown() override { ZqRxResourceInstance::setSearchDirectory({}); }
    Layout layout = builtLayout();
};

TEST_F(ResourceInstanceTest, LoadsTheLocaleFolderAndAnswersStrings)
{
    const ZqRxResourceInstance instance(ZqLocale(layout.locale), u"PixmereRes.dll");
    ASSERT_TRUE(instance.isLoaded()) << instance.path();
    ZqString text;
    EXPECT_TRUE(instance.tryLoadString(11100, text));  // the PNG format name
    EXPECT_FALSE(text.isEmpty());
    EXPECT_FALSE(instance.tryLoadString(999999, text));
    EXPECT_TRUE(text.isEmpty());
    EXPECT_FALSE(instance.tryLoadString(-1, text));
}

TEST_F(ResourceInstanceTest, MissingLocalesAndBadNamesAreNotLoaded)
{
    EXPECT_FALSE(ZqRxResourceInstance(ZqLocale("xx-XX"), u"PixmereRes.dll").isLoaded());
    EXPECT_FALSE(ZqRxResourceInstance(u"PixmereRes.dll").isLoaded());  // nothing in the folder itself
    EXPECT_FALSE(ZqRxResourceInstance(ZqLocale(layout.locale), u"../en-US/PixmereRes.dll").isLoaded());
    EXPECT_FALSE(ZqRxResourceInstance(ZqLocale(".."), u"PixmereRes.dll").isLoaded());
    EXPECT_FALSE(ZqRxResourceInstance(ZqLocale(layout.locale), u"Missing.dll").isLoaded());
    ZqString text;
    EXPECT_FALSE(ZqRxResourceInstance(u"PixmereRes.dll").tryLoadString(11100, text));
}

}  // namespace
