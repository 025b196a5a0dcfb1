#pragma once

// The server list: finds games by probing one typed address, by scanning the local
// network or by asking the internet game list, and joins the chosen one.

#include "Controls.h"
#include "Form.h"
#include "HoverButtons.h"
#include "ServerTable.h"

#include <array>
#include <functional>
#include <string>

namespace torvane {

namespace forms {
class VScrollBar;
}
namespace net {
class TextLink;
}

class frmMenuMultiplayerClient : public forms::Form {
    Q_OBJECT
public:
    frmMenuMultiplayerClient();

    enum Button { DirectConnect = 4, Scan = 5, Cancel = 6, Join = 7, Query = 8 };

    ServerTable Servers;
    // Address, host name, player count, map name.
    std::array<forms::ListBox*, 4> Serverlist{};
    forms::VScrollBar* ServerlistScrollbar;
    forms::ProgressBar* searchprogress;
    forms::TextBox* txtInput;
    forms::Label* Fenstertitel;
    forms::Label* Label1; // the address being probed (hidden)
    forms::Label* Label2; // "INET"
    forms::Label* Label4; // "LAN"
    forms::HoverButtons* Buttons;
    forms::Label& TextBtn(int Index) { return Buttons->Caption(Index); }
    forms::Image& ImageBtn(int Index) { return Buttons->Picture(Index); }
    std::array<net::TextLink*, 2> Searcher{};
    net::TextLink* InetSearch;
    forms::Timer* Timer1; // scan steps
    forms::Timer* Timer2; // query progress

    // How the scan probes one address; tests put a recorder here.
    std::function<void(const std::string& address)> ScanProbe;

    void UpdateList();
    void Btn_Click(int Index);
    void Btn_MouseMove(int Index);
    bool Scanning() const { return Timer1->Enabled(); }
    bool Querying() const { return Timer2->Enabled(); }

protected:
    void Form_Load() override;
    void Form_Unload() override;
    void Form_MouseMove() override;

private:
    void buildControls();
    void startScan();
    void scanStep();
    void probe(net::TextLink& link, const std::string& address);
    void startQuery();
    void endQuery();
    void stopSearches();
    void joinChosen();
    void clearColumns();

    std::string scanBase_;
    int nextAddress_ = 0;
    int progressStep_ = 0;
    int queryTicks_ = 0;
};

} // namespace torvane
