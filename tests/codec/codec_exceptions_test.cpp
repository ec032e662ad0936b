// The codec framework's exceptions: codes and messages survive copies and
// the pointer pattern, and each class keeps its own code type.
#include <gtest/gtest.h>

#include "codec/codec_exceptions.h"
#include "support/imgo_test_support.h"

using namespace Imgo;

// The plain numbers pin the enumerator values, so renumbering an enum fails here although the code
// would still compile.
TEST(CodecExceptionsTest, CopiesKeepMessageAndCode)
{
    const FormatCodecException codec(AsciiStringBuffer("Corrupt image file"), FormatCodecException::CorruptFile);
    const FormatCodecException codecCopy(codec);
    EXPECT_EQ(ImgoTest::text(*codecCopy.getMessage()), "Corrupt image file");
    EXPECT_EQ(codecCopy.getExceptionType(), 8);
    // Different addresses show that the copy has message storage of its own rather than sharing
    // the original's buffer.
    EXPECT_NE(codecCopy.getMessage()->data(), codec.getMessage()->data());

    const FileDescriptorException descriptor(AsciiStringBuffer("FileReadDescriptorImp::construct"),
                                             FileDescriptorException::NotRecognised);
    const FileDescriptorException descriptorCopy(descriptor);
    EXPECT_EQ(ImgoTest::text(*descriptorCopy.getMessage()), "FileReadDescriptorImp::construct");
    EXPECT_EQ(descriptorCopy.getExceptionType(), 4);

    const FileIOException io(AsciiStringBuffer("File Create Error"), FileIOException::SideFileWriteFailed);
    const FileIOException ioCopy(io);
    EXPECT_EQ(ImgoTest::text(*ioCopy.getMessage()), "File Create Error");
    EXPECT_EQ(ioCopy.getExceptionType(), 5);
}

TEST(CodecExceptionsTest, ThrownAsPointersAndCaughtByTheBase)
{
    // The lambda throws a pointer made with new. The Caught record carries the message, code and
    // text type out as values, so the checks below don't touch the exception object.
    const ImgoTest::Caught codec = ImgoTest::catchImgo([] {
        throw new FormatCodecException(AsciiStringBuffer("RowIterator-Set Parameters mismatch"),
                                       FormatCodecException::RowIteratorParametersMismatch);
    });
    EXPECT_TRUE(codec.thrown);
    EXPECT_EQ(codec.message, "RowIterator-Set Parameters mismatch");
    EXPECT_EQ(codec.code, 3);
    EXPECT_EQ(codec.messageType, StringBuffer::Ascii);

    const ImgoTest::Caught descriptor = ImgoTest::catchImgo([] {
        throw new FileDescriptorException(AsciiStringBuffer("FileReadDescriptorImp::scaledRead"),
                                          FileDescriptorException::UnsupportedRead);
    });
    EXPECT_EQ(descriptor.message, "FileReadDescriptorImp::scaledRead");
    // Codes are numbered per class: 5 is UnsupportedRead here, while the test above reads 5 as
    // SideFileWriteFailed from a FileIOException. A code therefore means something only together
    // with the class it came from.
    EXPECT_EQ(descriptor.code, 5);
}
