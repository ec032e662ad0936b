// TiffWriteFile: the output file, created exclusively, and one TIFF directory per frame.
#include "codecs/tiff/tiff_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <new>

#include "codec/side_file_correlations.h"
#include "codecs/tiff/tiff_file.h"
#include "runtime/text_encoding.h"

TiffWriteFile::TiffWriteFile(const Imgo::ImageFormatCodec* codec)
    : codecBase_(codec), codec_(dynamic_cast<const TiffFormatCodec*>(codec))
{
}

TiffWriteFile::~TiffWriteFile()
{
    if (tif_ != nullptr)
        TIFFClose(tif_);
    if (created_ && (framesWritten_ == 0 || failed_))
        ::unlink(Imgo::toFileName(file_.string()).c_str());
}

Imgo::WriteImageFileFrameInterface* TiffWriteFile::newFrame()
{
    if (tif_ == nullptr || codec_ == nullptr || failed_)
        return nullptr;
    try {
        std::unique_ptr<CorrelationPropertySetIterator> correlations(
            new CorrelationPropertySetIterator(CorrelationPropertySetIterator::WriteCorrelations, *codecBase_, file_,
                                               nullptr));
        return new TiffWriteFileFrame(codec_, tif_, correlations.release(), codec_->patentedEncodingEnabled() == 2);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

const Imgo::ImageFormatCodec* TiffWriteFile::formatCodec() const
{
    return codecBase_;
}

bool TiffWriteFile::setFileSpecifier(const Imgo::FileSpecifier& file)
{
    if (file.type() != Imgo::FileSpecifier::FilePath || tif_ != nullptr || created_)
        return false;
    const std::string name = Imgo::toFileName(file.string());
    if (name.empty())
        return false;
    int fd;
    do {
        fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return false;
    file_ = file;
    created_ = true;
    tiffSilenceHandlers();
    tif_ = TIFFFdOpen(fd, name.c_str(), "w");
    if (tif_ == nullptr) {
        ::close(fd);
        return false;
    }
    return true;
}

const Imgo::FileSpecifier& TiffWriteFile::fileSpecifier() const
{
    return file_;
}

int TiffWriteFile::numClosureSetFiles()
{
    return 1;
}

Imgo::FileSpecifier TiffWriteFile::getClosureSetFilename(int /*index*/)
{
    return file_;
}

int TiffWriteFile::writeFrame(Imgo::WriteImageFileFrameInterface* frame, Imgo::RowIteratorInterface* rows)
{
    auto* tiffFrame = dynamic_cast<TiffWriteFileFrame*>(frame);
    if (tif_ == nullptr || failed_ || tiffFrame == nullptr || rows == nullptr || tiffFrame->columns() != rows->numColumns() ||
        tiffFrame->rows() != rows->numRows() || tiffFrame->rows() < 1 || tiffFrame->columns() < 1)
        return framesWritten_;
    bool written = false;
    try {
        written = tiffFrame->write(*rows);
    } catch (const std::bad_alloc&) {
        written = false;
    }
    // The directory is ended here rather than at the next frame, so that a full disk
    // shows in this frame's answer.
    if (written)
        written = TIFFWriteDirectory(tif_) != 0;
    if (!written) {
        // libtiff's state after a failed write is not to be trusted: no further frame,
        // and the file goes when this object does.
        failed_ = true;
        return framesWritten_;
    }
    tiffFrame->writeSideFiles();
    return ++framesWritten_;
}
