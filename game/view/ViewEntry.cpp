/*
 * Stands in as the view service until the real view is loaded. StartEngine passes the call to
 * frmENGINE, whose load registers itself as the service and keeps this entry to put back on
 * unload; the other calls do nothing or answer zero or false.
 */
#include "ViewEntry.h"

#include "frmENGINE.h"

namespace torvane {

namespace {

class ViewEntry : public ViewServices {
public:
    void StartEngine() override { forms::Instance<frmENGINE>().StartEngine(); }
    void UpdateSettings(bool) override {}
    void SendUnit(int, int) override {}
    void CreateBuilding(int, const std::string&) override {}
    void UpgradeBuilding(int, int) override {}
    void SetClickLatency(uint8_t) override {}
    uint8_t ClickLatency() const override { return 0; }
    void SetBuildMenuActive(bool) override {}
    bool BuildMenuActive() const override { return false; }
    void SetEngineWindowRegion() override {}
    void EndView() override {}
    bool ViewRunning() const override { return false; }
};

} // namespace

void RegisterView() {
    // Static, because the registry keeps a pointer to it.
    static ViewEntry entry;
    // A stand-in registered before (a test's recorder) keeps its place.
    if (!GetViewServices()) SetViewServices(&entry);
}

} // namespace torvane
