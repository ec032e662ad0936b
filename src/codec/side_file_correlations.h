// The three side-file correlations (world, resource and TAB files) and the property set
// of them that a codec builds while it opens a file or creates one.
#pragma once

#include <memory>
#include <string>

#include "codec/codec_property.h"
#include "codec/external_correlation.h"
#include "image/data_model.h"

namespace Imgo {
class FindFileInterface;
class ImageFormatCodec;
}  // namespace Imgo

// Fields and lookup shared by the three kinds: the codec that opened the image and the
// host's finder, both borrowed (null in write mode). Setters mark the correlation valid
// so that a correlation the host fills gets written.
class SideFileCorrelation : public Imgo::FormatCodecExternalCorrelationBase {
public:
    void setInsertionPoint(const Imgo::Point3d& point) override;
    void setScale(const Imgo::Vector2d& scale) override;
    void setRotation(const double& rotation) override;
    void setResolution(const Imgo::Vector2d& resolution) override;
    void setResolutionUnits(Units units) override;

protected:
    SideFileCorrelation(unsigned int nameId, unsigned int descriptionId, const Imgo::ImageFormatCodec* codec,
                        Imgo::FindFileInterface* finder);
    SideFileCorrelation(const SideFileCorrelation& other) = default;

    // Read mode for resource and TAB files: the image's companion of that extension
    // (".res", ".tab"), through the finder when there is one.
    void locateByExtension(const Imgo::FileSpecifier& image, const char16_t* extension);
    // Write mode: the image's base name with that extension in the image's directory.
    void nameForWriting(const Imgo::FileSpecifier& image, const char16_t* extension);

    const Imgo::ImageFormatCodec* codec_;
    Imgo::FindFileInterface* finder_;
};

// A ".res" resource file: kind 1 (a scrambled correlation record, written for 1-bit
// images) or kind 2 (a tag directory with insertion point, scale and colour).
class FormatCodecResourceCorrelation final : public SideFileCorrelation {
public:
    // Read mode: looks for the image's ".res" file; valid when it can be read.
    FormatCodecResourceCorrelation(const Imgo::ImageFormatCodec& codec, const Imgo::FileSpecifier& image,
                                   Imgo::FindFileInterface* finder);
    // Write mode: names the image's ".res" file; invalid until a setter is called.
    explicit FormatCodecResourceCorrelation(const Imgo::FileSpecifier& image);

    FormatCodecResourceCorrelation* clone() const override;
    void readCorrelation() override;
    // A kind-1 file for 1 bit per pixel, a kind-2 file for more. Throws
    // FileIOException "File Create Error" / "Write file error" (code 5); no file is left.
    void writeCorrelation() override;
    // The colour and the valid flag.
    bool getColor(Imgo::ImagePixel& pixel) const;
    // Bitonal or palette pixels for 1-bit images, RGBA pixels for 8 bits and more.
    bool setColor(Imgo::ImagePixel pixel);

private:
    bool readKind1(int fd);
    bool readKind2(int fd);

    Imgo::ImagePixel color_;
};

// A world file: six numbers of the pixel-to-drawing transform.
class FormatCodecWorldCorrelation final : public SideFileCorrelation {
public:
    FormatCodecWorldCorrelation(const Imgo::ImageFormatCodec& codec, const Imgo::FileSpecifier& image,
                                Imgo::FindFileInterface* finder);
    explicit FormatCodecWorldCorrelation(const Imgo::FileSpecifier& image);

    FormatCodecWorldCorrelation* clone() const override;
    void readCorrelation() override;
    // Throws FileIOException "File Create Error" / "Write file error" (code 5).
    void writeCorrelation() override;

private:
    bool tryCandidate(const Imgo::FileSpecifier& image, const std::u16string& path, const std::u16string& extension);
};

// A TAB file of control points; read only.
class FormatCodecTabCorrelation final : public SideFileCorrelation {
public:
    FormatCodecTabCorrelation(const Imgo::ImageFormatCodec& codec, const Imgo::FileSpecifier& image,
                              Imgo::FindFileInterface* finder);

    FormatCodecTabCorrelation* clone() const override;
    void readCorrelation() override;
};

class CorrelationPropertySetIterator : public Imgo::FormatCodecPropertySetIterator {
public:
    enum Mode : int {
        ReadCorrelations = 0,
        WriteCorrelations = 1,
    };

    // Read mode: a world, a resource and a TAB correlation of the image; write mode: a
    // world and a resource correlation named after the image.
    CorrelationPropertySetIterator(Mode mode, const Imgo::ImageFormatCodec& codec, const Imgo::FileSpecifier& image,
                                   Imgo::FindFileInterface* finder);
};

// The side-file step of openImage: the read-mode set of the image, or null when no side
// file was found (nothing to offer).
CorrelationPropertySetIterator* newSideFileCorrelations(const Imgo::ImageFormatCodec& codec,
                                                        const Imgo::FileSpecifier& image,
                                                        Imgo::FindFileInterface* finder);

// Tells every side-file correlation of the set the image size and lets it read its file.
void readSideFileCorrelations(Imgo::FormatCodecPropertySetIterator& set, int rows, int columns);

// For writers: the first correlation of a frame's side-file set (still the set's), or null.
const Imgo::FormatCodecCorrelation* firstSideFileCorrelation(Imgo::FormatCodecPropertySetIterator* set);

// For writers: the member of the frame's side-file set that takes the values of a
// correlation set on the frame: the one of the same kind, else the first (the world
// file). Null without a set.
const Imgo::FormatCodecCorrelation* ownSideFileFor(Imgo::FormatCodecPropertySetIterator* set,
                                                   const Imgo::FormatCodecCorrelation& correlation);

// For writers that keep their side-file set and fill its members in place: the member
// that takes the values (as ownSideFileFor chooses it) receives the placement of a valid
// correlation. False when there is no such member or the correlation is not valid.
bool takePlacement(Imgo::FormatCodecPropertySetIterator* set, const Imgo::FormatCodecCorrelation& correlation);

// Every member of the set that was given values writes its side file, told the image's
// size and bits per pixel first.
void writeSideFileCorrelations(Imgo::FormatCodecPropertySetIterator* set, int rows, int columns, int bits);

// Appends the correlations of a side-file set to a frame's property set.
template <class Set>
void appendSideFileCorrelations(Imgo::FormatCodecPropertySetIterator* own, Set& set)
{
    if (own == nullptr)
        return;
    for (own->start(); !own->endOfList(); own->step()) {
        const Imgo::FormatCodecPropertyInterface* p = own->openProperty();
        if (dynamic_cast<const Imgo::FormatCodecCorrelation*>(p) != nullptr)
            set.append(p);
        own->closeProperty();
    }
    own->start();
}

// A copy of `own` carrying the placement of `values` (insertion point, scale,
// resolution, rotation, units): a correlation read from another image is written into
// this frame's own side file, never into the file it came from.
std::unique_ptr<Imgo::FormatCodecCorrelation> withPlacementOf(const Imgo::FormatCodecCorrelation& own,
                                                              const Imgo::FormatCodecCorrelation& values);

// Whether a side-file correlation names one of the files of the frame's set.
bool isOwnSideFile(Imgo::FormatCodecPropertySetIterator* set, const Imgo::FormatCodecExternalCorrelationBase& correlation);

// The 208-byte correlation record of kind-1 resource files as stored (scrambled) and
// back; for writers of such files other than the resource correlation, and tests.
void scrambleResourceRecord(unsigned char* record);
void unscrambleResourceRecord(unsigned char* record);
