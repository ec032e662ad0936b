// The JPEG codec's property classes.
#include "codecs/jfif/jfif_properties.h"

#include <cmath>

#include "codec/format_string.h"
#include "codec/property_texts.h"

// Sets up the properties through which frames exchange comments, quality, density and progressive
// output. Each constructor gives its base the default, fixes the usage and loads two adjacent text
// ids. Comment and progressive output share the Custom identifier, so jfifId is what tells them
// apart; quality uses the standard Compression identifier.
JfifProperty::~JfifProperty() = default;

JfifComment::JfifComment(const Imgo::StringBuffer& defaultText, int maxBytes)
    : FormatCodecStringProperty(defaultText, maxBytes)
{
    setIdentifier(Custom);
    setUsage(ReadWrite);
    loadTexts(JfifTextIds::CommentName, JfifTextIds::CommentName + 1);
}

JfifComment* JfifComment::clone() const { return new JfifComment(*this); }

JfifIds::JfifPropertyIdentifier JfifComment::jfifId() const { return JfifIds::Comment; }

JfifCompression::JfifCompression() : FormatCodecIntProperty(0, 100, 100)
{
    setIdentifier(Compression);
    setUsage(Write);
    loadTexts(JfifTextIds::CompressionName, JfifTextIds::CompressionName + 1);
}

JfifCompression* JfifCompression::clone() const { return new JfifCompression(*this); }

JfifDensity::JfifDensity() : FormatCodecDensity(1.0, 1.0, NoUnits)
{
    setUsage(ReadWrite);
    loadTexts(JfifTextIds::DensityName, JfifTextIds::DensityName + 1);
}

JfifDensity* JfifDensity::clone() const { return new JfifDensity(*this); }

namespace {

// Truncation to an integer, then the low 16 bits (NaN and values outside long long give 0).
unsigned short sixteenBits(double value)
{
    if (!std::isfinite(value) || std::fabs(value) >= 9.2e18)
        return 0;
    // 300.7 gives 300, 65537.9 wraps to 1 and -1.5 becomes -1 and then 65535.
    return static_cast<unsigned short>(static_cast<unsigned long long>(static_cast<long long>(value)) & 0xFFFFu);
}

}  // namespace

// Goes through the 16-bit overload, which is virtual, so a class overriding that one sees both
// kinds of call.
bool JfifDensity::setValues(double x, double y) { return setValues(sixteenBits(x), sixteenBits(y)); }

// The qualified call reaches the base directly; an unqualified one with doubles would come back
// through the overload above without end.
bool JfifDensity::setValues(unsigned short x, unsigned short y)
{
    return FormatCodecDensity::setValues(static_cast<double>(x), static_cast<double>(y));
}

int JfifDensity::valueForm() const { return 1; }

JfifProgressiveOutput::JfifProgressiveOutput() : FormatCodecBooleanProperty(false)
{
    setIdentifier(Custom);
    setUsage(Write);
    loadTexts(JfifTextIds::ProgressiveName, JfifTextIds::ProgressiveName + 1);
}

JfifProgressiveOutput* JfifProgressiveOutput::clone() const { return new JfifProgressiveOutput(*this); }

JfifIds::JfifPropertyIdentifier JfifProgressiveOutput::jfifId() const { return JfifIds::ProgressiveOutput; }

bool jfifNameIs(const Imgo::StringBuffer& name, unsigned textId)
{
    Imgo::StringBuffer text;
    Imgo::loadPropertyText(textId, text);
    return stringBuffersMatch(name, text);
}
