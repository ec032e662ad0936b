// The host's entry to the toolkit: the host-services interface, the functions that
// start the toolkit on first use, and the stored extension object.
#pragma once

#include "runtime/imgo_api.h"

namespace Imgo {
class IMGOSettingsInterface;
class ImageFormatCodec;
class ProgressCallbackInterface;
}  // namespace Imgo

// What the host asks of the toolkit once it has started. The host never deletes
// it: the module does when it is unloaded.
class IMGO_API NuHostImageAppServices {
public:
    // The extensions of every registered codec joined by ';' ("tif;tiff;png"),
    // built from the filter string. Cached; rebuilt when rebuild is true or after a
    // successful registerFormatCodec.
    virtual const Imgo::WideChar* imageFileExtensions(bool rebuild) = 0;
    // For each registered codec, in registration order, its format name, ':' and its
    // extensions joined by ','; entries joined by ';' ("TIFF:tif,tiff;PNG:png").
    // Cached like imageFileExtensions.
    virtual const Imgo::WideChar* imageFilterString(bool rebuild) = 0;
    // The session's registration (API major version 7 only); true empties both
    // cached texts.
    virtual bool registerFormatCodec(Imgo::ImageFormatCodec& codec) = 0;
    // True when the session's list holds this very object.
    virtual bool formatCodecRegistered(Imgo::ImageFormatCodec& codec) = 0;
    // Codecs are never withdrawn: both answer false and change nothing.
    virtual bool unRegisterFormatCodec(Imgo::ImageFormatCodec& codec) = 0;
    virtual bool reRegisterFormatCodec(Imgo::ImageFormatCodec& codec) = 0;
    // Installs the host's callback (null restores the default) and answers the
    // previous one; the callback stays the host's.
    virtual Imgo::ProgressCallbackInterface* registerProgressCallback(Imgo::ProgressCallbackInterface* callback) = 0;

protected:
    ~NuHostImageAppServices() = default;
};

// An extension object that the host may keep in the module and read back; the
// toolkit only stores the pointer.
class IMGO_API NuHostImageAppServicesEx {
public:
    virtual ~NuHostImageAppServicesEx() = default;
};

class NuHostImageAppServicesImp;

// The one services object of the process, null until the first call below and
// again after the module is unloaded.
IMGO_API extern NuHostImageAppServicesImp* gpNuHostImageAppServices;

// Starts the toolkit on the first call (session, resource texts, built-in codecs,
// plug-in codecs) and answers the services object; later calls answer the same
// object. Never null; without a session its texts are empty and its registrations
// fail.
IMGO_API NuHostImageAppServices* getNuHostImageAppServices();
// Starts the toolkit when needed and answers its session, or null when no session
// could be made.
IMGO_API Imgo::IMGOSettingsInterface* zqimgoGetImgoSession();
// Stores the host's extension object (not owned); the getter answers it, or null.
IMGO_API void setNuHostImageAppServicesEx(NuHostImageAppServicesEx* extension);
IMGO_API NuHostImageAppServicesEx* getNuHostImageAppServicesEx();
