// Image bodies for tests: every slot answers a null value, so a test derives only
// what it looks at. BareBody is an ImageRep that is not an ImageImp; StandInBody is
// an ImageImp of a kind the handle does not know (neither tiled nor empty).
#pragma once

#include "image/image_rep.h"
#include "image/row_provider.h"

namespace ImgoTest {

// Gives an image base class, passed as Base, one fixed answer for each slot it overrides, so a
// body can be created and handed to a handle without any pixel storage. The three private members
// back the references and the pointer that the getters return, so those results stay valid only as
// long as the body lives. Row providers passed in are consumed by deleting them, whatever the call
// answers. StandInBody adds the further ImageImp slots on top and keeps the only value that a call
// can change, its registration index.
template <class Base>
class NullAnswers : public Base {
public:
    bool construct(Imgo::FileReadDescriptor&, Imgo::DataModel::TileSize) override { return false; }
    // Takes ownership of the provider even though it answers false: the caller must neither use
    // nor delete it afterwards. Null is fine, since deleting it does nothing.
    bool construct(Imgo::RowProviderInterface* p, Imgo::Orientation, Imgo::DataModel::TileSize) override
    {
        delete p;
        return false;
    }
    bool construct(void*, int, int, const Imgo::Size&, const Imgo::DataModel*) override { return false; }
    bool construct(const Imgo::Size&, const Imgo::DataModel*, Imgo::ImagePixel, Imgo::DataModel::TileSize) override
    {
        return false;
    }
    bool construct(const Imgo::ImageRep*) override { return false; }
    // Identity, not content: two separate bodies with the same size and data model still compare
    // unequal.
    bool isEqual(const Imgo::ImageRep* other) const override { return other == this; }
    const Imgo::Size& size() const override { return size_; }
    // Leaves both reference arguments untouched, so a caller that reads them must have set them
    // beforehand.
    int numTiles(int&, int&) const override { return 0; }
    Imgo::Size tileSize() const override { return Imgo::Size(); }
    const Imgo::DataModel* dataModel() const override { return &model_; }
    Imgo::FileReadDescriptor* fileReadDescriptor() const override { return nullptr; }
    const Imgo::ImagePixel& clearColor() const override { return clear_; }
    void setClearColor(const Imgo::ImagePixel&) override {}
    // True from the start, although each construct overload answers false; no construct call is
    // needed before use.
    bool isConstructed() const override { return true; }
    bool isModified() const override { return false; }
    bool hasUserBuffer() const override { return true; }
    void setDataModel(const Imgo::DataModel&) override {}
    void* getUserBuffer() const override { return nullptr; }
    Imgo::ImageContextRep* createContext(Imgo::ImageContext::Access, const Imgo::Size&, const Imgo::Offset&,
                                         int) override
    {
        return nullptr;
    }
    Imgo::RowProviderInterface* read(const Imgo::Size&, const Imgo::Offset&, Imgo::Orientation) override
    {
        return nullptr;
    }
    Imgo::RowProviderInterface* read(const Imgo::Size&, const Imgo::Offset&) override { return nullptr; }
    void clear() override {}
    // The rows are never read; deleting the provider here and in blend keeps the same ownership
    // rule as construct.
    void paste(Imgo::RowProviderInterface* p, const Imgo::Offset&, bool) override { delete p; }
    void blend(Imgo::RowProviderInterface* p, const Imgo::Offset&, int, bool) override { delete p; }
    void addReactor(Imgo::ImageReactorInterface*) override {}
    void removeReactor(Imgo::ImageReactorInterface*) override {}
    bool setTileLockingDisabled(bool) override { return false; }

private:
    // Held as a member because size() returns a reference, which would dangle if it were bound to
    // a temporary.
    Imgo::Size size_{16, 16};
    Imgo::DataModel model_{Imgo::DataModelAttributes::UnsignedInteger, Imgo::DataModelAttributes::Bits8, 8};
    Imgo::ImagePixel clear_{Imgo::DataModelAttributes::PixelGeneric8};
};

using BareBody = NullAnswers<Imgo::ImageRep>;

class StandInBody : public NullAnswers<Imgo::ImageImp> {
public:
    int registrationIndex() override { return index; }
    void setRegistrationIndex(int i) override { index = i; }
    void removeContext(int) override {}
    void pasteAsColumns(Imgo::RowProviderInterface* p, const Imgo::Offset&) override { delete p; }
    // Stays -1 until setRegistrationIndex is called, and is public so a test can read it directly.
    int index = -1;
};

}  // namespace ImgoTest
