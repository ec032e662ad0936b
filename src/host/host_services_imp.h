// The services object behind NuHostImageAppServices: start-up, cached texts,
// resource strings for the codecs, and the module's attach and detach work.
#pragma once

#include "codec/resource_finder.h"
#include "host/host_services.h"
#include "runtime/imgo_api.h"
#include "zqdb/zq_string.h"

// The operations and state of the services object; the final class below runs the
// start-up in its constructor and the teardown in its destructor. Its second base
// serves the codecs' user texts from the resource library.
class IMGO_API NuHostImageAppServicesFabric : public NuHostImageAppServices,
                                              public Imgo::PropertyStringProviderInterface {
public:
    NuHostImageAppServicesFabric() = default;
    ~NuHostImageAppServicesFabric() override = default;
    NuHostImageAppServicesFabric(const NuHostImageAppServicesFabric&) = delete;
    NuHostImageAppServicesFabric& operator=(const NuHostImageAppServicesFabric&) = delete;

    const Imgo::WideChar* imageFileExtensions(bool rebuild) override;
    const Imgo::WideChar* imageFilterString(bool rebuild) override;
    bool registerFormatCodec(Imgo::ImageFormatCodec& codec) override;
    bool formatCodecRegistered(Imgo::ImageFormatCodec& codec) override;
    bool unRegisterFormatCodec(Imgo::ImageFormatCodec& codec) override;
    bool reRegisterFormatCodec(Imgo::ImageFormatCodec& codec) override;
    Imgo::ProgressCallbackInterface* registerProgressCallback(Imgo::ProgressCallbackInterface* callback) override;

    // The string of id from the resource library as two-byte text with its
    // terminator; false without a library or for an id without text. The resource
    // path is not used.
    bool getString(const Imgo::StringBuffer& resourcePath, unsigned int id, Imgo::StringBuffer& text) const override;

    // The session this object made (null when none could be made).
    Imgo::IMGOSettingsInterface* getImgoSession() const { return session_; }
    bool sessionCreated() const { return sessionCreated_; }
    bool codecsRegistered() const { return codecsRegistered_; }
    bool pluginsLoaded() const { return pluginsLoaded_; }

    // Loads the plug-in codecs named in the registry (once, and only with a session);
    // answers how many were registered.
    int loadPluginCodecs();

protected:
    // The start-up and teardown steps, in order.
    void startUp();
    void tearDown();

private:
    void createSession(int readAheadKilobytes);
    void registerBuiltInCodecs();

    Imgo::IMGOSettingsInterface* session_ = nullptr;
    ZqString filterText_;
    ZqString extensionsText_;
    bool sessionCreated_ = false;
    bool codecsRegistered_ = false;
    bool pluginsLoaded_ = false;
};

class IMGO_API NuHostImageAppServicesImp final : public NuHostImageAppServicesFabric {
public:
    NuHostImageAppServicesImp();
    ~NuHostImageAppServicesImp() override;

    const Imgo::WideChar* imageFileExtensions(bool rebuild) override;
};

namespace Imgo::HostModule {

// The read-ahead budget in kilobytes: the usable address space divided by 20480
// (bytes), at most 2147483647.
int readAheadBudgetKilobytes();

// The module's load and unload work (run by the library's constructor and
// destructor, and by tests in a controlled order). Detach deletes the services
// object, when there is one, and clears gpNuHostImageAppServices.
void processAttach();
void processDetach();

}  // namespace Imgo::HostModule
