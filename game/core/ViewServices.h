#pragma once

// What the turns, the building panels and the front end ask of the 3D view
// (frmENGINE). The view implements it and registers itself while loaded; while
// nothing is registered every call does nothing and reads give their defaults.

#include <cstdint>
#include <string>

namespace torvane {

class ViewServices {
public:
    virtual ~ViewServices() = default;
    // Builds the engine, the board and the level, then starts the frame loop;
    // returns at once (the loop runs on the event loop).
    virtual void StartEngine() = 0;
    // Full (false) or quick (true) board refresh.
    virtual void UpdateSettings(bool QuickCount) = 0;
    // A unit of player Spieler moves onto crossroads Kreuzung.
    virtual void SendUnit(int Kreuzung, int Spieler) = 0;
    // Kind word: "wohnhaus", "bank", "börse", ... (UTF-8, as the panels pass it).
    virtual void CreateBuilding(int Nummer, const std::string& Typ) = 0;
    // Lot 1..92, or 255 for player SpNummer's headquarters.
    virtual void UpgradeBuilding(int Nummer, int SpNummer) = 0;
    virtual void SetClickLatency(uint8_t frames) = 0;
    virtual uint8_t ClickLatency() const = 0;
    virtual void SetBuildMenuActive(bool active) = 0;
    virtual bool BuildMenuActive() const = 0;
    // Cuts the view's window to its shape.
    virtual void SetEngineWindowRegion() = 0;
    // Asks the view to end (frmENGINE.Ended := 1).
    virtual void EndView() = 0;
    // Whether a view is running (started and not yet ended).
    virtual bool ViewRunning() const = 0;
};

ViewServices* SetViewServices(ViewServices* view);
ViewServices* GetViewServices();

} // namespace torvane
