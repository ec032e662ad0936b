// TiffWriteFile: the output file, created exclusively, and one TIFF directory per frame.
#include "codecs/tiff/tiff_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "codec/codec_exceptions.h"
#include "codec/side_file_correlations.h"
#include "codecs/tiff/tiff_file.h"
#include "runtime/text_encoding.h"

// libtiff's I/O over the file's descriptor, keeping the errno of a refused write so that a
// full disk is named rather than reported as a frame that was not written.
struct TiffWriteFileIo {
    // The handle is the TiffWriteFile that setFileSpecifier passes to TIFFClientOpen, so the
    // object must stay at one address while tif_ is open.
    static TiffWriteFile& of(thandle_t handle) { return *static_cast<TiffWriteFile*>(handle); }
    // libtiff also reads while writing, for instance to link a new directory to the one before,
    // which is why the descriptor is opened O_RDWR. An interrupted read is retried; any other
    // failure goes back as -1.
    static tmsize_t read(thandle_t handle, void* buffer, tmsize_t size)
    {
        ssize_t got;
        do {
            got = ::read(of(handle).fd_, buffer, static_cast<std::size_t>(size));
        } while (got < 0 && errno == EINTR);
        return got;
    }
    static tmsize_t write(thandle_t handle, void* buffer, tmsize_t size)
    {
        TiffWriteFile& file = of(handle);
        const auto* bytes = static_cast<const unsigned char*>(buffer);
        tmsize_t done = 0;
        // The system may accept fewer bytes than asked. With size 8192 and a first put of 4096,
        // the second pass sends the remaining 4096 from bytes + 4096.
        while (done < size) {
            const ssize_t put = ::write(file.fd_, bytes + done, static_cast<std::size_t>(size - done));
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0) {
                // A write of nothing is the disk filling up.
                if (file.writeError_ == 0)
                    file.writeError_ = put < 0 ? errno : ENOSPC;
                // Either answer differs from size, which is how libtiff learns that the write
                // failed.
                return done > 0 ? done : -1;
            }
            done += put;
        }
        return done;
    }
    static toff_t seek(thandle_t handle, toff_t offset, int whence)
    {
        const off_t at = ::lseek(of(handle).fd_, static_cast<off_t>(offset), whence);
        // toff_t is unsigned, so failure is passed on as its all-ones value.
        return at < 0 ? static_cast<toff_t>(-1) : static_cast<toff_t>(at);
    }
    static int close(thandle_t) { return 0; }  // the descriptor is the write file's
    static toff_t size(thandle_t handle)
    {
        struct stat status {};
        return ::fstat(of(handle).fd_, &status) == 0 ? static_cast<toff_t>(status.st_size) : 0;
    }
    // Answering 0 declines memory mapping, so libtiff goes through the read and seek callbacks
    // instead.
    static int map(thandle_t, void**, toff_t*) { return 0; }
    static void unmap(thandle_t, void*, toff_t) {}
};

// codec_ is null when the codec is not a TiffFormatCodec; newFrame then refuses, while formatCodec
// still answers the codec given.
TiffWriteFile::TiffWriteFile(const Imgo::ImageFormatCodec* codec)
    : codecBase_(codec), codec_(dynamic_cast<const TiffFormatCodec*>(codec))
{
}

TiffWriteFile::~TiffWriteFile()
{
    // TIFFClose may still write through the callbacks, so it must come before the descriptor is
    // closed.
    if (tif_ != nullptr)
        TIFFClose(tif_);
    if (fd_ >= 0)
        ::close(fd_);
    // One failed frame discards the whole file: after two good frames and a failed third, nothing
    // is left on disk.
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
        // O_EXCL makes the open fail when the name already exists, so created_ is set only for a
        // file made here and the destructor cannot unlink someone else's.
        fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return false;
    file_ = file;
    // Set before libtiff opens the file: if TIFFClientOpen fails, the destructor still closes the
    // descriptor and removes the empty file. It also makes a later call on this object answer
    // false.
    created_ = true;
    fd_ = fd;
    tiffSilenceHandlers();
    tif_ = TIFFClientOpen(name.c_str(), "w", this, TiffWriteFileIo::read, TiffWriteFileIo::write, TiffWriteFileIo::seek,
                          TiffWriteFileIo::close, TiffWriteFileIo::size, TiffWriteFileIo::map, TiffWriteFileIo::unmap);
    return tif_ != nullptr;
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
    // A frame or rows refused here do not set failed_, so the file stays usable; the caller sees
    // the refusal only as an unchanged count.
    if (tif_ == nullptr || failed_ || tiffFrame == nullptr || rows == nullptr || tiffFrame->columns() != rows->numColumns() ||
        tiffFrame->rows() != rows->numRows() || tiffFrame->rows() < 1 || tiffFrame->columns() < 1)
        return framesWritten_;
    bool written = false;
    try {
        written = tiffFrame->write(*rows);
    } catch (const std::bad_alloc&) {
        // Running out of memory part way counts as a failed frame, since some of its data may
        // already have reached libtiff.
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
        // failed_ is already set, so the file is removed even when this throws. The exception is
        // thrown as a pointer, so a handler must catch a pointer.
        if (writeError_ == ENOSPC || writeError_ == EFBIG)
            throw new Imgo::FormatCodecException(Imgo::AsciiStringBuffer(std::strerror(writeError_)),
                                                 Imgo::FormatCodecException::GeneralFailure);
        return framesWritten_;
    }
    tiffFrame->writeSideFiles();
    // The count moves only after the side files, so an exception from writeSideFiles leaves it as
    // it was.
    return ++framesWritten_;
}
