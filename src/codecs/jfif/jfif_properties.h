// The JPEG codec's properties: comments, quality, density and progressive output, which
// read frames report and write frames accept.
#pragma once

#include "codec/codec_property.h"
#include "codec/standard_properties.h"
#include "runtime/imgo_api.h"
#include "runtime/string_buffer.h"

// The codec's own property identifiers (JfifFormatCodec::JfifPropertyIdentifier).
struct JfifIds {
    enum JfifPropertyIdentifier : int {
        Comment = 0,
        ProgressiveOutput = 1,
    };
};

// Resource text ids of the codec (block 7100).
namespace JfifTextIds {
constexpr unsigned FormatName = 7100;
constexpr unsigned Description = 7101;
constexpr unsigned Copyright = 7102;
constexpr unsigned Extension = 7103;
constexpr unsigned DensityName = 7104;
constexpr unsigned CommentName = 7106;
constexpr unsigned ProgressiveName = 7108;
constexpr unsigned CompressionName = 7110;
constexpr unsigned OtherExtension = 7112;
}  // namespace JfifTextIds

// Longest comment read frames report, and the writer's advice.
constexpr int kJfifReadCommentBytes = 65500;
constexpr int kJfifWriteCommentBytes = 65530;

// Second base of the codec's own properties.
class IMGO_API JfifProperty {
public:
    virtual ~JfifProperty();
    virtual JfifIds::JfifPropertyIdentifier jfifId() const = 0;
};

class IMGO_API JfifComment : public Imgo::FormatCodecStringProperty, public JfifProperty {
public:
    JfifComment(const Imgo::StringBuffer& defaultText, int maxBytes);
    JfifComment* clone() const override;
    JfifIds::JfifPropertyIdentifier jfifId() const override;
};

// The quality, 0 to 100 (default 100).
class IMGO_API JfifCompression : public Imgo::FormatCodecIntProperty {
public:
    JfifCompression();
    JfifCompression* clone() const override;
};

// Whole 16-bit densities, 1 x 1 without units at first.
class IMGO_API JfifDensity : public Imgo::FormatCodecDensity {
public:
    JfifDensity();
    JfifDensity* clone() const override;
    using Imgo::FormatCodecDensity::setValues;
    // Truncated to integers and reduced to 16 bits.
    bool setValues(double x, double y) override;
    virtual bool setValues(unsigned short x, unsigned short y);
    int valueForm() const override;
};

class IMGO_API JfifProgressiveOutput : public Imgo::FormatCodecBooleanProperty, public JfifProperty {
public:
    JfifProgressiveOutput();
    JfifProgressiveOutput* clone() const override;
    JfifIds::JfifPropertyIdentifier jfifId() const override;
};

class IMGO_API JfifPropertySetIterator : public Imgo::FormatCodecPropertySetIterator {
public:
    JfifPropertySetIterator() = default;
    JfifPropertySetIterator(const JfifPropertySetIterator& other) = default;
    // Keeps a clone (null is ignored).
    void append(const Imgo::FormatCodecPropertyInterface* property) { appendProperty(property); }
};

// Whether name equals the loaded text of id (by text comparison).
bool jfifNameIs(const Imgo::StringBuffer& name, unsigned textId);
