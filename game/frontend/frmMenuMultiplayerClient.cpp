/*
 * Finds running games in three ways and lists them for joining. A typed address and the network
 * scan each use their own probe link, while the internet list arrives in one reply on a third
 * link. Their results go into Servers, and UpdateList redraws the four columns from it. The two
 * timers double as state: Timer1 runs during a scan and Timer2 during a query. A new scan or query
 * first stops whatever is running and empties the table.
 */
#include "frmMenuMultiplayerClient.h"

#include "Endpoints.h"
#include "GameLinks.h"
#include "Look.h"
#include "Shared.h"
#include "Skins.h"
#include "Text.h"
#include "TextLink.h"
#include "VScrollBar.h"
#include "frmMainMenu.h"

namespace torvane {

namespace {

// Indexed by button: 0 to 3 are the column headings, 4 to 8 follow the Button enum.
const std::array<QPoint, 9> buttonPlaces = {{
    {179, 256},
    {331, 256},
    {483, 256},
    {635, 256},
    {179, 232},
    {657, 221},
    {163, 464},
    {659, 448},
    {508, 221},
}};
const QColor listText = forms::Rgb(128, 128, 255);

} // namespace

frmMenuMultiplayerClient::frmMenuMultiplayerClient() {
    resize(ScreenWidth, ScreenHeight);
    SetSkin(SkinFile("screen.png"));
    buildControls();
    for (auto& searcher : Searcher) {
        searcher = new net::TextLink(this);
        searcher->SetLimits({50, 2000, 4096});
        // Both probe links share this handler. The list is redrawn only when the reply can be read
        // and Servers.Add accepts the row, so other replies leave the screen and the selection
        // alone.
        connect(searcher, &net::TextLink::replied, this, [this](QByteArray reply, QString peer) {
            if (auto row = ReadProbeAnswer(reply.toStdString(), peer.toStdString());
                row && Servers.Add(*row))
                UpdateList();
        });
    }
    InetSearch = new net::TextLink(this);
    InetSearch->SetLimits({300, NetworkEndpoints().QueryLimitMs, 16384});
    connect(InetSearch, &net::TextLink::replied, this, [this](QByteArray reply, QString) {
        Servers.Assign(ReadServerListReply(reply.toStdString()));
        endQuery();
    });
    // A failed query ends like an answered one, so the progress timer stops either way.
    connect(InetSearch, &net::TextLink::failed, this, &frmMenuMultiplayerClient::endQuery);
    Timer1 = new forms::Timer(this, NetworkEndpoints().ScanStepMs, false);
    connect(Timer1, &forms::Timer::tick, this, &frmMenuMultiplayerClient::scanStep);
    // The remainder keeps the value within the bar's range of 0 to 5: ticks 1 to 5 fill it, tick 6
    // gives 0 and the run starts over.
    Timer2 = new forms::Timer(this, 100, false);
    connect(Timer2, &forms::Timer::tick, this,
            [this] { searchprogress->SetValue(++queryTicks_ % 6); });
}

void frmMenuMultiplayerClient::buildControls() {
    Fenstertitel = new forms::Label(this, 195, 195);
    Fenstertitel->SetFont(forms::Tahoma(9.75, true));
    Fenstertitel->SetForeColor(Qt::white);
    txtInput = new forms::TextBox(this, 214, 221, 111, 11);
    forms::SetColors(*txtInput, listText, Qt::black);
    txtInput->setFrame(false);
    auto* ipLabel = new forms::Label(this, 198, 219);
    ipLabel->SetFont(forms::Tahoma(8.25, true));
    ipLabel->SetForeColor(forms::CaptionNormal);
    ipLabel->SetCaption("IP");
    // The columns stand 152 pixels apart, at x 180, 332, 484 and 636. Only the address column is
    // enabled, because joinChosen reads the selection from there, and their own scroll bars are
    // off since one shared bar moves all four.
    for (size_t i = 0; i < Serverlist.size(); ++i) {
        Serverlist[i] = new forms::ListBox(this, 180 + 152 * static_cast<int>(i), 281, 149, 162);
        Serverlist[i]->setFont(forms::Tahoma(9.75, true));
        forms::SetColors(*Serverlist[i], listText, Qt::black);
        Serverlist[i]->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        Serverlist[i]->setEnabled(i == 0);
    }
    ServerlistScrollbar = new forms::VScrollBar(this, 787, 281, 19, 162);
    forms::UseDarkLook(*ServerlistScrollbar);
    connect(ServerlistScrollbar, &forms::VScrollBar::changed, this,
            &frmMenuMultiplayerClient::UpdateList);
    searchprogress = new forms::ProgressBar(this, 180, 445, 173, 13, 0, 5);
    forms::UseDarkLook(*searchprogress);

    Buttons = new forms::HoverButtons(this, SkinFile(SelectedButton), SkinFile(UnselectedButton));
    for (const QPoint& at : buttonPlaces)
        Buttons->Add(at, at + QPoint(36, 5), forms::Tahoma(8.25, true));
    connect(Buttons, &forms::HoverButtons::clicked, this, &frmMenuMultiplayerClient::Btn_Click);
    connect(Buttons, &forms::HoverButtons::hovered, this, &frmMenuMultiplayerClient::Btn_MouseMove);
    Label1 = new forms::Label(this, 360, 445);
    Label1->hide();
    Label4 = new forms::Label(this, 657 + 110, 225);
    Label4->SetCaption("LAN");
    Label2 = new forms::Label(this, 508 + 110, 225);
    Label2->SetCaption("INET");
    for (forms::Label* label : {Label1, Label2, Label4}) {
        label->SetFont(forms::Tahoma(8.25, true));
        label->SetForeColor(Qt::white);
    }
}

void frmMenuMultiplayerClient::Form_Load() {
    const clsLanguage& text = Language();
    Fenstertitel->SetCaption(UpperCase(text.L_JOIN_CAPTION));
    // In button order. Buttons 5 and 8 carry the same text and are told apart by the LAN and INET
    // labels placed on them.
    const std::array<const std::string*, 9> captions = {
        &text.L_JOIN_SERVER, &text.L_JOIN_HOST,     &text.L_JOIN_PLAYERS,
        &text.L_JOIN_MAP,    &text.L_JOIN_DCONNECT, &text.L_JOIN_FINDGAMES,
        &text.L_JOIN_CANCEL, &text.L_JOIN_BUTTON,   &text.L_JOIN_FINDGAMES};
    for (size_t i = 0; i < captions.size(); ++i)
        TextBtn(static_cast<int>(i)).SetCaption(*captions[i]);
    Place(ScreenOffset, ScreenOffset);
    InetSearch->Close();
}

void frmMenuMultiplayerClient::Form_Unload() {
    stopSearches();
}

void frmMenuMultiplayerClient::Btn_Click(int Index) {
    // The headings 0 to 3 have no case, so clicking them does nothing. A direct probe stops no
    // running search and keeps the rows already found.
    switch (Index) {
    case DirectConnect:
        probe(*Searcher[0], txtInput->Text());
        break;
    case Scan:
        startScan();
        break;
    case Cancel:
        stopSearches();
        ReturnToMainMenu(*this);
        break;
    case Join:
        joinChosen();
        break;
    case Query:
        startQuery();
        break;
    }
}

void frmMenuMultiplayerClient::probe(net::TextLink& link, const std::string& address) {
    link.Open(QString::fromStdString(address), NetworkEndpoints().ProbePort,
              QByteArray::fromStdString(std::string(ProbeRequest)));
}

// Brings every search to rest: timers off, links closed, counters and bar at zero. The rows found
// so far stay in Servers, and callers that want an empty list clear it themselves.
void frmMenuMultiplayerClient::stopSearches() {
    Timer1->SetEnabled(false);
    Timer2->SetEnabled(false);
    for (net::TextLink* searcher : Searcher)
        searcher->Close();
    InetSearch->Close();
    progressStep_ = 0;
    queryTicks_ = 0;
    searchprogress->SetValue(0);
}

void frmMenuMultiplayerClient::clearColumns() {
    for (forms::ListBox* column : Serverlist)
        column->Clear();
}

void frmMenuMultiplayerClient::startScan() {
    stopSearches();
    Servers.Clear();
    clearColumns();
    const Endpoints& endpoints = NetworkEndpoints();
    // A configured base wins; without one, the base is derived from this machine's own address.
    scanBase_ = endpoints.ScanBase.empty() ? ScanBaseOf(MachineAddress()) : endpoints.ScanBase;
    nextAddress_ = endpoints.ScanFirst;
    // The first address is probed at once instead of after a timer interval.
    scanStep();
}

// One address per step; the step before it had its time to answer.
void frmMenuMultiplayerClient::scanStep() {
    // Closing the link ends the wait for the previous address, so an address that does not answer
    // costs one step and no more.
    Searcher[1]->Close();
    progressStep_ = (progressStep_ + 1) % 6;
    searchprogress->SetValue(progressStep_);
    // ScanLast itself is still probed. With ScanFirst 1 and ScanLast 3, three steps probe 1, 2 and
    // 3, and the fourth finds 4 and ends the scan.
    if (nextAddress_ > NetworkEndpoints().ScanLast) {
        // The timer goes off before UpdateList, which resets the bar only when Scanning() is
        // false.
        Timer1->SetEnabled(false);
        progressStep_ = 0;
        queryTicks_ = 0;
        UpdateList();
        return;
    }
    const std::string address = scanBase_ + "." + std::to_string(nextAddress_++);
    Label1->SetCaption(address);
    if (ScanProbe)
        ScanProbe(address);
    else
        probe(*Searcher[1], address);
    // Switching off and on gives the address just probed a fresh interval. It is also what starts
    // the timer for a new scan, since startScan calls this step while the timer is off.
    Timer1->SetEnabled(false);
    Timer1->SetEnabled(true);
}

void frmMenuMultiplayerClient::startQuery() {
    stopSearches();
    Servers.Clear();
    clearColumns();
    const HostAndPort list =
        SplitHostPort(GameSettings().InetMainServer, NetworkEndpoints().ListPort);
    // The host is tested first, so no link is opened without one. Without a host or an opened
    // link, Timer2 stays off and the emptied list is drawn.
    if (list.host.empty() ||
        !InetSearch->Open(QString::fromStdString(list.host), list.port,
                          QByteArray::fromStdString(std::string(QueryRequest)))) {
        UpdateList();
        return;
    }
    Timer2->SetEnabled(true);
}

void frmMenuMultiplayerClient::endQuery() {
    // Stopped before UpdateList so that Querying() is already false there and the bar returns to
    // zero.
    Timer2->SetEnabled(false);
    queryTicks_ = 0;
    UpdateList();
}

void frmMenuMultiplayerClient::UpdateList() {
    // The bar's changed signal leads back to this method, so it is blocked while the range is set;
    // otherwise a value moved by the new range would start a second redraw inside this one.
    ServerlistScrollbar->blockSignals(true);
    ServerlistScrollbar->SetMin(1);
    ServerlistScrollbar->SetMax(Servers.ScrollMax());
    ServerlistScrollbar->blockSignals(false);
    clearColumns();
    // The value is read after the range is set, so the rows match where the bar now stands. Each
    // row adds one item to every column, which keeps the indexes of the columns in step.
    for (const ServerRow& row : Servers.Rows(ServerlistScrollbar->Value())) {
        Serverlist[0]->AddItem(row.Address);
        Serverlist[1]->AddItem(row.HostName);
        Serverlist[2]->AddItem(row.Players);
        Serverlist[3]->AddItem(row.MapName);
    }
    // An answer that arrives in the middle of a scan or query redraws the rows but leaves the
    // progress showing.
    if (!Scanning() && !Querying())
        searchprogress->SetValue(0);
}

void frmMenuMultiplayerClient::joinChosen() {
    const int chosen = Serverlist[0]->ListIndex();
    if (chosen < 0)
        return;
    const std::string address = Serverlist[0]->List(chosen);
    // A row can hold UnusedAddress or text that is no IPv4 address; choosing one of those does
    // nothing and lets the searches run on.
    if (!IsDottedIPv4(address) || address == UnusedAddress)
        return;
    stopSearches();
    Links().JoinServer(address, NetworkEndpoints().GamePort);
}

void frmMenuMultiplayerClient::Btn_MouseMove(int Index) {
    // Headings are never highlighted: an index below 4, including the -1 from the background,
    // becomes -1. The LAN and INET labels turn black only while their own button is lit.
    Buttons->Highlight(Index >= DirectConnect ? Index : -1);
    Label4->SetForeColor(Index == Scan ? Qt::black : Qt::white);
    Label2->SetForeColor(Index == Query ? Qt::black : Qt::white);
}

void frmMenuMultiplayerClient::Form_MouseMove() {
    Btn_MouseMove(-1);
}

} // namespace torvane
