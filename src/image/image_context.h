// Imgo::ImageContext, the random-access window onto a region of an image: cells of
// 1 to 128 bits, pixels, row runs and whole tiles; its body interface, its
// exception, and the cell requestors that read n x n neighbourhoods through it.
#pragma once

#include <cstdint>

#include "image/data_model.h"
#include "runtime/exceptions.h"
#include "runtime/imgo_api.h"
#include "runtime/size_offset.h"
#include "runtime/string_buffer.h"

namespace Imgo {

class CellRequestor;
class ImageContextRep;

// The value of one 128-bit cell, little-endian.
struct IMGO_API _IMGO_DATA128 {
    unsigned char bytes[16];
};

class IMGO_API ImageContextException : public IMGOException {
public:
    enum ExceptionType : int {
        TileAlreadyAllocated = 0,  // "Tile Already Allocated"
        ReadOnlyWrite = 1,         // "Attempted Write with a ReadOnly Context"
        OutOfBounds = 2,           // "Out of bounds request"
        ImageDeleted = 3,          // "Invalid implementation. The image has been deleted."
    };
    ImageContextException(const StringBuffer& message, ExceptionType type);
    ImageContextException(const ImageContextException& other);
    ~ImageContextException() override;
    virtual ExceptionType getExceptionType() const;

private:
    ExceptionType type_;
};

// Reads an n x n window of cells of the image's own pixel size around a position.
class IMGO_API CellRequestor {
public:
    virtual ~CellRequestor();
    // Fills cells with the window row by row (at least width x height elements of the
    // pixel's size; one byte of 0 or 1 for one-bit images). Odd windows are centred
    // on at; even ones have at as the upper-left of their four central cells.
    virtual bool requestCells(const Offset& at, void* cells) = 0;
    virtual Size size() = 0;
    // Width x height x cell bits (width x height for one-bit images).
    virtual int bufferSize() = 0;
};

// Coordinates are image coordinates: in cells for the cell operations, in pixels
// for the pixel and row operations; row operations take (y, x, count). Errors are
// ImageContextException pointers. One thread at a time uses a context.
class IMGO_API ImageContextRep {
public:
    virtual ~ImageContextRep();
    virtual DataModelAttributes::PixelType getPixelType() const = 0;
    virtual void setOutOfBoundsBehavior(int behavior) = 0;
    virtual void setOutOfBoundsColor(const ImagePixel& color) = 0;
    virtual int get1(int x, int y) = 0;
    virtual std::uint8_t get8(int x, int y) = 0;
    virtual std::uint16_t get16(int x, int y) = 0;
    virtual std::uint32_t get32(int x, int y) = 0;
    virtual std::uint64_t get64(int x, int y) = 0;
    virtual _IMGO_DATA128 get128(int x, int y) = 0;
    virtual void put1(int x, int y, int value) = 0;
    virtual void put8(int x, int y, std::uint8_t value) = 0;
    virtual void put16(int x, int y, std::uint16_t value) = 0;
    virtual void put32(int x, int y, std::uint32_t value) = 0;
    virtual void put64(int x, int y, std::uint64_t value) = 0;
    virtual void put128(int x, int y, _IMGO_DATA128 value) = 0;
    virtual void flush() = 0;
    virtual ImagePixel getPixel(int x, int y) = 0;
    virtual void putPixel(int x, int y, const ImagePixel& pixel) = 0;
    virtual void getRow(int y, int x, int count, void* pixels) = 0;
    virtual void putRow(int y, int x, int count, const void* pixels) = 0;
    virtual void setRow(int y, int x, int count, const ImagePixel& value) = 0;
    virtual bool getTile(int tileRow, int tileColumn, unsigned char*& data) = 0;
    virtual void releaseTile() = 0;
    virtual bool putTile() = 0;
    virtual bool tileHasData(int tileRow, int tileColumn) = 0;
    virtual CellRequestor* constructCellRequestor(int n) = 0;
};

class IMGO_API ImageContext {
public:
    // 1 makes a read/write context; every other value a read-only one.
    enum Access : int {
        ReadOnly = 0,
        ReadWrite = 1,
    };
    // 0: reads outside the region return the out-of-bounds colour; any other value:
    // they throw (the behaviour of a new context).
    enum Behavior : int {
        ReturnColor = 0,
        ThrowException = 1,
    };

    // Takes the body over; contexts come from Image::createContext.
    explicit ImageContext(ImageContextRep* body) : rep_(body) {}
    ~ImageContext();
    ImageContext(const ImageContext&) = delete;
    ImageContext& operator=(const ImageContext&) = delete;

    DataModelAttributes::PixelType getPixelType() const { return rep_->getPixelType(); }
    // Also resets the out-of-bounds colour's value to zero.
    void setOutOfBoundsBehavior(Behavior behavior) { rep_->setOutOfBoundsBehavior(behavior); }
    void setOutOfBoundsColor(const ImagePixel& color) { rep_->setOutOfBoundsColor(color); }
    int get1(int x, int y) { return rep_->get1(x, y); }
    std::uint8_t get8(int x, int y) { return rep_->get8(x, y); }
    std::uint16_t get16(int x, int y) { return rep_->get16(x, y); }
    std::uint32_t get32(int x, int y) { return rep_->get32(x, y); }
    std::uint64_t get64(int x, int y) { return rep_->get64(x, y); }
    _IMGO_DATA128 get128(int x, int y) { return rep_->get128(x, y); }
    void put1(int x, int y, int value) { rep_->put1(x, y, value); }
    void put8(int x, int y, std::uint8_t value) { rep_->put8(x, y, value); }
    void put16(int x, int y, std::uint16_t value) { rep_->put16(x, y, value); }
    void put32(int x, int y, std::uint32_t value) { rep_->put32(x, y, value); }
    void put64(int x, int y, std::uint64_t value) { rep_->put64(x, y, value); }
    void put128(int x, int y, _IMGO_DATA128 value) { rep_->put128(x, y, value); }
    // Writes modified tile copies back to the image and drops every copy.
    void flush() { rep_->flush(); }
    ImagePixel getPixel(int x, int y) { return rep_->getPixel(x, y); }
    void putPixel(int x, int y, const ImagePixel& pixel) { rep_->putPixel(x, y, pixel); }
    // Row buffers hold count pixels packed as in an image row.
    void getRow(int y, int x, int count, void* pixels) { rep_->getRow(y, x, count, pixels); }
    void putRow(int y, int x, int count, const void* pixels) { rep_->putRow(y, x, count, pixels); }
    void setRow(int y, int x, int count, const ImagePixel& value) { rep_->setRow(y, x, count, value); }
    // A private copy of one tile until putTile (which stores it) or releaseTile; over
    // a static image the caller's buffer itself.
    bool getTile(int tileRow, int tileColumn, unsigned char*& data) { return rep_->getTile(tileRow, tileColumn, data); }
    void releaseTile() { rep_->releaseTile(); }
    bool putTile() { return rep_->putTile(); }
    bool tileHasData(int tileRow, int tileColumn) { return rep_->tileHasData(tileRow, tileColumn); }
    // Null for n outside 2 to 10; the caller owns the requestor and deletes it before
    // the context.
    CellRequestor* constructCellRequestor(int n) { return rep_->constructCellRequestor(n); }

    ImageContextRep* rep() const { return rep_; }

private:
    ImageContextRep* rep_;
};

}  // namespace Imgo
