// The exception pattern: heap objects thrown as pointers, caught by the base.
#include <gtest/gtest.h>

#include <string>

#include "runtime/exceptions.h"

using namespace Imgo;

namespace {

// A message without bytes may have a null data pointer, and constructing std::string from null is
// undefined, so that case maps to an empty string. Otherwise reading runs to the first zero byte,
// so the buffer must be zero-terminated.
std::string text(const StringBuffer* s)
{
    return s->data() ? std::string(reinterpret_cast<const char*>(s->data())) : std::string();
}

}  // namespace

TEST(ExceptionsTest, DefaultMessageIsEmpty)
{
    IMGOException e;
    EXPECT_EQ(e.getMessage()->numDataBytes(), 0);
}

TEST(ExceptionsTest, SubclassesCarryMessageAndCode)
{
    try {
        throw new SystemException(AsciiStringBuffer("Invalid Page Volume"), SystemException::InvalidPageVolume);
    } catch (IMGOException* e) {
        EXPECT_EQ(text(e->getMessage()), "Invalid Page Volume");
        auto* system = dynamic_cast<SystemException*>(e);
        ASSERT_NE(system, nullptr);
        // The literal 2 pins the enumerator's numeric value: renumbering it fails here although
        // the throw above still compiles.
        EXPECT_EQ(system->getExceptionType(), 2);
        delete e;  // through the base: the subclass destructor frees the message
    }
}

TEST(ExceptionsTest, SettingsCopyKeepsMessageAndType)
{
    IMGOSettingsException original(AsciiStringBuffer("Must be called before loading any images"),
                                   IMGOSettingsException::CalledAfterImagesLoaded);
    IMGOSettingsException copy(original);
    EXPECT_EQ(text(copy.getMessage()), "Must be called before loading any images");
    EXPECT_EQ(copy.getExceptionType(), IMGOSettingsException::CalledAfterImagesLoaded);
    // Different addresses show that the copy holds its own bytes, so destroying one object leaves
    // the other's message intact.
    EXPECT_NE(copy.getMessage()->data(), original.getMessage()->data());
}

TEST(ExceptionsTest, ThrownAsBaseIsNotSeenBySubclassHandler)
{
    bool subclassHandler = false;
    bool baseHandler = false;
    try {
        try {
            // A handler is matched against the static type of the thrown pointer, here
            // IMGOException*, and no downcast is tried. The inner handler is skipped and the outer
            // one deletes the object.
            throw static_cast<IMGOException*>(
                new IMGOSettingsException(AsciiStringBuffer("x"), IMGOSettingsException::NotInitialized));
        } catch (IMGOSettingsException* e) {
            subclassHandler = true;
            delete e;
        }
    } catch (IMGOException* e) {
        baseHandler = true;
        delete e;
    }
    EXPECT_FALSE(subclassHandler);
    EXPECT_TRUE(baseHandler);
}
