/*
 * Builds the main status window and drives the server switch from it. The constructor builds the
 * controls, binds "Browse" to the switch, fills the interface list and shows the welcome window
 * over itself. A change of the switch first locks or unlocks the interface list, then starts or
 * stops the server on the selected interface's IPv4 address. A one-second timer refreshes the
 * request counter and re-announces the server while it listens. SetStatus stamps each message with
 * the time, puts it at the top of a list capped at MaxStatusLines and echoes it to standard
 * output, and a row delegate hands the list's painting back to the window's two paint handlers.
 */
#include "StatusWindow.h"

#include "SplashWindow.h"
#include "VxControlFactory.h"
#include "VxLockedLayout.h"

#include "server/VxWebServices.h"
#include "windows/SingleWindow.h"
#include "core/UiHooks.h"
#include "core/VxPreferences.h"
#include "core/VxTools.h"
#include "VxWindowPositions.h"
#include "platform/network/VxNetworkInterfaces.h"
#include "pages/VxQELXHTML.h"
#include "server/VxHTTPServer.h"
#include "server/VxInstanceDetector.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QUrl>

#include <cstdio>

namespace {

// Held in a function-local static so it is built on first use; it stays empty until SetClock fills
// it.
std::function<QTime()> &statusClock()
{
    static std::function<QTime()> c;
    return c;
}

// Falls back to QTime::currentTime whenever no clock was set or SetClock was given an empty
// function.
QTime now() { return statusClock() ? statusClock()() : QTime::currentTime(); }

// The window's place is stored under this name.
const QString PositionPostfix = QStringLiteral("status");

// Lines from the network must not carry control characters into the list or
// onto the terminal, nor grow without end.
QString cleanMessage(const QString &message)
{
    // Cuts to MaxStatusMessageLength UTF-16 units first, then blanks control characters and line
    // or paragraph separators, so a newline inside a message cannot split one status row into
    // several terminal lines.
    QString out = message.left(StatusWindow::MaxStatusMessageLength);
    for (QChar &c : out) {
        const QChar::Category cat = c.category();
        if (cat == QChar::Other_Control || cat == QChar::Separator_Line || cat == QChar::Separator_Paragraph)
            c = QLatin1Char(' ');
    }
    // Example: a 305-unit message keeps 300 units plus the ellipsis, 301 in all; a message of
    // exactly 300 gets none.
    if (message.size() > StatusWindow::MaxStatusMessageLength)
        out += QChar(0x2026);
    return out;
}

QString helpTag(const QString &title, const QString &text)
{
    // Title alone when the text is empty, else title, a blank line and the text; every tooltip in
    // the window is built this way.
    return text.isEmpty() ? title : title + VxTools::EndOfLine + VxTools::EndOfLine + text;
}

// Hands the drawing of each status row to the window's paint handlers.
class StatusRowDelegate : public QStyledItemDelegate
{
public:
    StatusRowDelegate(StatusWindow *window, QObject *parent) : QStyledItemDelegate(parent), myWindow(window) {}

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // save/restore brackets the translation, clip and pen, so the view's painter leaves as it
        // came; the handlers draw from (0,0) and cannot spill into a neighbouring row.
        painter->save();
        painter->translate(option.rect.topLeft());
        painter->setClipRect(QRect(QPoint(0, 0), option.rect.size()));
        const bool selected = option.state.testFlag(QStyle::State_Selected);
        painter->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        // The window's background handler always returns false, so a selected row gets the style's
        // highlight over the alternating fill; the highlight rectangle is rebased to (0,0) because
        // the painter is already translated.
        if (!myWindow->StatusMessageListBox_CellBackgroundPaint(*painter, option.rect.size(), index.row(),
                                                                 index.column())
            && selected) {
            QStyleOptionViewItem highlight = option;
            highlight.rect = QRect(QPoint(0, 0), option.rect.size());
            const QWidget *widget = option.widget;
            QStyle *style = widget ? widget->style() : QApplication::style();
            style->drawPrimitive(QStyle::PE_PanelItemViewItem, &highlight, painter, widget);
        }
        const int x = 2;
        // Baseline that centres one line vertically: a 20-pixel row with ascent 12 and descent 3
        // gives (20 + 12 - 3) / 2 = 14 under integer division.
        const int y = (option.rect.height() + option.fontMetrics.ascent() - option.fontMetrics.descent()) / 2;
        // The default painting runs only if the text handler declines; the window's handler claims
        // every row, even one without an item.
        if (!myWindow->StatusMessageListBox_CellTextPaint(*painter, option.rect.size(), index.row(), index.column(), x,
                                                          y))
            QStyledItemDelegate::paint(painter, option, index);
        painter->restore();
    }

private:
    // Not owned: the delegate is parented to the status list, which sits inside the window, so the
    // window outlives it.
    StatusWindow *myWindow;
};

} // namespace

// Affects only lines stamped after this call; an empty function restores the system clock.
void StatusWindow::SetClock(std::function<QTime()> c) { statusClock() = std::move(c); }

namespace {
std::function<void(QMainWindow *)> &menuBarInstaller()
{
    static std::function<void(QMainWindow *)> install;
    return install;
}
} // namespace

// Read only by the constructor, so it must be set before the first StatusWindow is made to have
// any effect.
void StatusWindow::SetMenuBarInstaller(std::function<void(QMainWindow *)> install)
{
    menuBarInstaller() = std::move(install);
}

StatusWindow::StatusWindow(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("StatusWindow"));
    setWindowTitle(QStringLiteral("Corvello Status"));
    // A document window with a minimize button only: no close, no zoom.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint);
    // The menu bar is the application's: it hangs on the main window.
    if (menuBarInstaller())
        menuBarInstaller()(this);
    // Order matters: BuildControls makes every control the later steps use, and SetupBindings
    // connects the Browse binding before the action is connected below, since Qt calls slots in
    // connection order.
    BuildControls();
    SetupBindings();
    // Value changes by click and by program alike; setting the value the
    // switch already has raises nothing.
    connect(ServerEnabledCheckBox, &QCheckBox::toggled, this, &StatusWindow::ServerEnabledCheckBox_Action);
    // Fills the interface list after the action is connected; the fill's final selection reaches
    // NICSelectorPopup_Change, which enables the switch that was built disabled.
    NICSelectorPopup_Open();
    // The size and its limits belong to the area below the menu bar.
    const QSize menu(0, menuWidget() ? menuWidget()->sizeHint().height() : 0);
    setMinimumSize(MinimumContentSize + menu);
    setMaximumSize(MaximumContentSize + menu);
    resize(DesignSize + menu);
    // Restores the stored place and writes the first status line before the window is shown.
    Event_Open();
    show();
    // The welcome window goes over this window once it is placed: without a
    // stored place, the window is placed only when it is shown.
    ShowWelcomeWindow();
}

StatusWindow::~StatusWindow() = default;

// All callers share the one window that SingleWindow keeps.
StatusWindow *StatusWindow::instance() { return SingleWindow<StatusWindow>::instance(); }

void StatusWindow::BuildControls()
{
    // The central widget carries the content limits itself, so the menu bar height is the only
    // difference between window and content bounds.
    auto *content = new QWidget(this);
    content->setObjectName(QStringLiteral("StatusWindowContent"));
    content->setMinimumSize(MinimumContentSize);
    content->setMaximumSize(MaximumContentSize);
    VxControlFactory::SetDesignFont(content, 12);
    setCentralWidget(content);
    // Every control below is added to this layout with a rectangle measured on DesignSize and an
    // edge set; stretch is leftTop plus the right edge.
    auto *layout = new VxLockedLayout(DesignSize, content);

    const Qt::Edges leftTop = Qt::LeftEdge | Qt::TopEdge;
    const Qt::Edges stretch = leftTop | Qt::RightEdge;
    auto label = [&](QLabel *&field, const char *name, const QString &text, const QRect &r, Qt::Edges locked,
                     bool rightAligned) {
        field = new QLabel(text, content);
        field->setObjectName(QLatin1String(name));
        field->setTextFormat(Qt::PlainText);
        if (rightAligned)
            field->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        layout->addWidget(field, r, locked);
    };
    auto separator = [&](QFrame *&line, const char *name, const QRect &r) {
        line = new QFrame(content);
        line->setObjectName(QLatin1String(name));
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Sunken);
        layout->addWidget(line, r, stretch);
    };

    label(xx, "xx", QStringLiteral("Contact records"), QRect(20, 128, 128, 26), leftTop, true);

    ServerEnabledCheckBox = new QCheckBox(QStringLiteral("Enabled"), content);
    ServerEnabledCheckBox->setObjectName(QStringLiteral("ServerEnabledCheckBox"));
    // Starts disabled; UpdateControls enables it once the interface list shows an entry.
    ServerEnabledCheckBox->setEnabled(false);
    ServerEnabledCheckBox->setToolTip(
        helpTag(QStringLiteral("Service requests"), QStringLiteral("Check control to service request of browsers.")));
    layout->addWidget(ServerEnabledCheckBox, QRect(20, 9, 143, 20), leftTop);

    label(ABSizeField, "ABSizeField", QStringLiteral("-"), QRect(160, 131, 171, 20), stretch, false);
    ABSizeField->setToolTip(helpTag(QStringLiteral("Size of the currently published address book."), QString()));
    label(StaticText2, "StaticText2", QStringLiteral("Requests"), QRect(20, 160, 128, 20), leftTop, true);
    label(NrOfRequestsField, "NrOfRequestsField", QStringLiteral("-"), QRect(160, 160, 171, 20), stretch, false);
    NrOfRequestsField->setToolTip(helpTag(QStringLiteral("Requests"), QStringLiteral("Number of requests.")));
    label(StaticText6, "StaticText6", QStringLiteral("Display Name"), QRect(20, 51, 128, 20), leftTop, true);
    label(ServerNameField, "ServerNameField", QStringLiteral("-"), QRect(160, 51, 171, 20), stretch, false);
    VxControlFactory::SetDesignFont(ServerNameField, 12, true);
    ServerNameField->setToolTip(
        helpTag(QStringLiteral("Name of this server."), QStringLiteral("Set the server's name in 'Preferences...'.")));
    label(StaticText8, "StaticText8", QStringLiteral("Bind to network"), QRect(20, 83, 128, 20), leftTop, true);
    separator(Separator1, "Separator1", QRect(20, 115, 314, 4));
    separator(Separator3, "Separator3", QRect(20, 192, 311, 4));

    BevelButton1 = new QPushButton(QStringLiteral("Browse"), content);
    BevelButton1->setObjectName(QStringLiteral("BevelButton1"));
    BevelButton1->setAutoDefault(false);
    BevelButton1->setToolTip(
        helpTag(QStringLiteral("Browse"), QStringLiteral("Click to show 'Corvello's homepage in your browser.")));
    layout->addWidget(BevelButton1, QRect(260, 9, 74, 20), Qt::TopEdge | Qt::RightEdge);
    connect(BevelButton1, &QPushButton::clicked, this, &StatusWindow::BevelButton1_Action);

    // Ticks once a second from construction on; Timer1_Action does nothing until the HTTP server
    // object exists.
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, &StatusWindow::Timer1_Action);
    Timer1->start();

    NICSelectorPopup = new QComboBox(content);
    NICSelectorPopup->setObjectName(QStringLiteral("NICSelectorPopup"));
    NICSelectorPopup->setToolTip(helpTag(QStringLiteral("Network selector"),
                                         QStringLiteral("Select a network, at which the server should publish your "
                                                        "address book.")));
    layout->addWidget(NICSelectorPopup, QRect(160, 83, 171, 20), stretch);
    // The window sees the list's mouse presses first, so an empty list can be refilled before it
    // opens; see eventFilter.
    NICSelectorPopup->installEventFilter(this);
    connect(NICSelectorPopup, &QComboBox::currentIndexChanged, this, &StatusWindow::NICSelectorPopup_Change);

    StatusMessageListBox = new QListWidget(content);
    StatusMessageListBox->setObjectName(QStringLiteral("StatusMessageListBox"));
    StatusMessageListBox->setToolTip(helpTag(
        QStringLiteral("System information."),
        QStringLiteral("System infomation is composed of the name of the subsystem (e.g. NEWS) and an informative "
                       "message. Furthermore, each system message is prefixed by the system time, at which a message "
                       "appeared.")));
    StatusMessageListBox->setSelectionMode(QAbstractItemView::SingleSelection);
    StatusMessageListBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    StatusMessageListBox->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Uniform sizes and no wrapping match the delegate, which draws each row's text as one
    // unwrapped line.
    StatusMessageListBox->setUniformItemSizes(true);
    StatusMessageListBox->setTextElideMode(Qt::ElideNone);
    StatusMessageListBox->setWordWrap(false);
    StatusMessageListBox->setItemDelegate(new StatusRowDelegate(this, StatusMessageListBox));
    layout->addWidget(StatusMessageListBox, QRect(20, 208, 311, 99), stretch | Qt::BottomEdge);

    separator(Separator4, "Separator4", QRect(20, 41, 311, 4));
}

void StatusWindow::SetupBindings()
{
    // "Browse" is usable exactly while the switch is on. Connected before the
    // switch's action, so the button follows at once even when the action
    // takes long (the first start reads the whole address book).
    BevelButton1->setEnabled(ServerEnabledCheckBox->isChecked());
    connect(ServerEnabledCheckBox, &QCheckBox::toggled, BevelButton1, &QWidget::setEnabled);
}

void StatusWindow::Event_Open()
{
    // The place was stored by Event_Moved under the same postfix.
    VxWindowPositions::SetWindowPositionBasedOnPostfix(this, PositionPostfix);
    SetStatus(QStringLiteral("Server idle."));
}

void StatusWindow::ShowWelcomeWindow()
{
    // Passing the splash's own flags keeps it a separate top-level window while making it a child
    // of this one.
    SplashWindow *splash = SingleWindow<SplashWindow>::instance();
    // Shown over this window, without waiting for it.
    splash->setParent(this, splash->windowFlags());
    splash->show();
}

void StatusWindow::moveEvent(QMoveEvent *event)
{
    QMainWindow::moveEvent(event);
    // Every move stores the place, so the stored one is always the latest.
    Event_Moved();
}

void StatusWindow::Event_Moved() { VxWindowPositions::SaveWindowPositionBasedOnPostfix(this, PositionPostfix); }

void StatusWindow::closeEvent(QCloseEvent *event)
{
    // The main window stays for the whole run; "Quit" ends the program.
    event->ignore();
}

bool StatusWindow::eventFilter(QObject *watched, QEvent *event)
{
    // Only presses on the interface list are taken over; the handler returns false, so the list
    // still opens its popup.
    if (watched == NICSelectorPopup && event->type() == QEvent::MouseButtonPress) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        const QPoint at = mouse->position().toPoint();
        return NICSelectorPopup_MouseDown(at.x(), at.y());
    }
    return QMainWindow::eventFilter(watched, event);
}

void StatusWindow::SetStatus(const QString &message)
{
    // An empty message inserts an empty row with no time; otherwise "Server idle." at 14:07
    // becomes "14:07: Server idle.".
    const QTime time = now();
    const QString line = message.isEmpty()
                             ? QString()
                             : time.toString(QStringLiteral("HH:mm")) + QStringLiteral(": ") + cleanMessage(message);
    // Newest at row 0; when the 101st line arrives the bottom one is taken out and deleted, since
    // takeItem hands ownership back.
    StatusMessageListBox->insertItem(0, line);
    if (StatusMessageListBox->count() > MaxStatusLines)
        delete StatusMessageListBox->takeItem(StatusMessageListBox->count() - 1);
    // Whoever runs the program from a terminal follows the same lines there.
    const QByteArray out = line.toUtf8() + '\n';
    std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
    // Flushed per line so the terminal shows each line at once even when stdout is buffered.
    std::fflush(stdout);
}

bool StatusWindow::StatusMessageListBox_CellBackgroundPaint(QPainter &g, const QSize &cell, int row, int column)
{
    Q_UNUSED(column);
    const QPen remembered = g.pen();
    // Rows 1, 3, 5 and so on are light blue and even rows white; since new lines enter at row 0, a
    // message's colour flips each time another arrives.
    g.fillRect(QRect(QPoint(0, 0), cell), row % 2 == 1 ? QColor(0xE1, 0xEB, 0xFF) : QColor(Qt::white));
    g.setPen(remembered);
    return false;
}

bool StatusWindow::StatusMessageListBox_CellTextPaint(QPainter &g, const QSize &cell, int row, int column, int x,
                                                      int y)
{
    Q_UNUSED(cell);
    Q_UNUSED(column);
    const QListWidgetItem *item = StatusMessageListBox->item(row);
    // A row without an item draws nothing yet still returns true, so the default painting is
    // skipped as well.
    if (!item)
        return true;
    // One line, never wrapped; whatever is longer than the cell is cut at its edge.
    g.drawText(QPoint(x, y), item->text());
    return true;
}

void StatusWindow::ShowWindow()
{
    show();
    raise();
}

bool StatusWindow::ServerEnabledValue() const { return ServerEnabledCheckBox->isChecked(); }

// Starts or stops the server through the same action a click runs, but only when the value differs
// from the current one.
void StatusWindow::SetServerEnabledValue(bool value) { ServerEnabledCheckBox->setChecked(value); }

void StatusWindow::ServerEnabledCheckBox_Action()
{
    // UpdateControls runs first, so the interface list is locked or unlocked before a possibly
    // long start.
    UpdateControls();
    SwitchServerState();
}

void StatusWindow::SwitchServerState()
{
    VxWebServices *app = VxWebServices::instance();
    // While the first start is still building the web services (it lets other
    // events run), a further switch action builds nothing: the start that is
    // building acts on the switch's value once it is done.
    if (!app || app->IsBuildingWebServices())
        return;
    // An empty line separates this switch's messages from earlier ones.
    SetStatus(QString());
    // May build the web services on first use; the server object is read only afterwards.
    app->InitWebServices();
    VxHTTPServer *server = app->myHTTPServer;
    if (!server)
        return;

    const bool wanted = ServerEnabledCheckBox->isChecked();
    // Acts only where switch and server disagree, so a repeated action with the same value leaves
    // the server alone.
    if (wanted && !server->IsListening()) {
        SetStatus(QStringLiteral("USER: Start server"));
        const QNetworkInterface nic = GetSelectedNIC();
        const QHostAddress address = nic.isValid() ? VxNetworkInterfaces::IPv4Address(nic) : QHostAddress();
        // No selection and an interface without an IPv4 address both end here with a null address.
        if (address.isNull()) {
            // Never bind to every address behind the owner's back.
            SetStatus(QStringLiteral("CORE: Server not started: no network interface is selected."));
            // Turning the switch off re-enters ServerEnabledCheckBox_Action: that pass unlocks the
            // interface list, finds nothing to stop, and the binding disables Browse again.
            ServerEnabledCheckBox->setChecked(false);
        } else {
            // Bind, listen, advertise, announce: the announcement goes through BaseURL, which
            // reads the address just set.
            server->SetNetworkInterface(address);
            server->Listen();
            server->AdvertiseRendezvous();
            AnnounceToNeighbours(BaseURL(), ServerName());
        }
    } else if (!wanted && server->IsListening()) {
        SetStatus(QStringLiteral("USER: Stop server"));
        // Advertising stops before the listener closes.
        server->StopRendezvous();
        server->StopListening();
    }

    // Refreshed on every pass, whichever branch ran, so a changed name in the preferences shows
    // after the next switch.
    ServerNameField->setText(ServerName());
    if (app->theABCache)
        ABSizeField->setText(QString::number(app->theABCache->GetNrOfContacts()));
}

void StatusWindow::AnnounceToNeighbours(const QString &url, const QString &name)
{
    // Does nothing until the instance detector exists; Timer1_Action also calls this each second
    // while the server listens.
    if (VxWebServices *app = VxWebServices::instance(); app && app->theInstanceDetector)
        app->theInstanceDetector->SetURLAndNameForme(url, name);
}

QString StatusWindow::ServerName() const
{
    const VxWebServices *app = VxWebServices::instance();
    const VxPreferences *prefs = app ? app->GetPreferences() : nullptr;
    // Empty when the service object or its preferences are missing.
    return prefs ? prefs->GetProperty(QStringLiteral("serverName")).toString() : QString();
}

QString StatusWindow::BaseURL() const
{
    const VxWebServices *app = VxWebServices::instance();
    const VxHTTPServer *server = app ? app->myHTTPServer : nullptr;
    if (!server)
        return QString();
    // The address the owner chose; the server listens on it and nowhere else.
    const QHostAddress bound = server->NetworkInterface();
    const QString address = bound.isNull() ? server->LocalAddress() : bound.toString();
    return QStringLiteral("http://") + address + QStringLiteral(":") + QString::number(server->Port())
           + QStringLiteral("/qel?op=");
}

void StatusWindow::UpdateControls()
{
    // The switch is usable only while the list shows an entry, and the list only while the switch
    // is off, so the bound interface cannot change under a running server.
    ServerEnabledCheckBox->setEnabled(!NICSelectorPopup->currentText().isEmpty());
    NICSelectorPopup->setEnabled(!ServerEnabledCheckBox->isChecked());
}

QNetworkInterface StatusWindow::GetSelectedNIC() const
{
    const int row = NICSelectorPopup->currentIndex();
    if (row < 0)
        return QNetworkInterface();
    // The row's data is the QNetworkInterface stored by LoadNICsInCotrol; -1 above gives an
    // invalid interface.
    return NICSelectorPopup->itemData(row).value<QNetworkInterface>();
}

int StatusWindow::PreferredNICRow(const QList<QNetworkInterface> &interfaces)
{
    // Examples: [loopback, ethernet] gives 1; [loopback] gives 0; an empty list gives -1.
    for (int i = 0; i < interfaces.size(); ++i)
        if (!interfaces.at(i).flags().testFlag(QNetworkInterface::IsLoopBack))
            return i;
    return interfaces.isEmpty() ? -1 : 0;
}

void StatusWindow::LoadNICsInCotrol()
{
    const QList<QNetworkInterface> interfaces = VxNetworkInterfaces::List();
    {
        // The fill's own row changes are not selections; the one below is.
        const QSignalBlocker quiet(NICSelectorPopup);
        NICSelectorPopup->clear();
        for (int i = 0; i < interfaces.size(); ++i) {
            const QNetworkInterface &nic = interfaces.at(i);
            // Labels read "NIC-<row>: <IPv4 address>"; the interface itself is kept as item data.
            NICSelectorPopup->addItem(QStringLiteral("NIC-") + QString::number(i) + QStringLiteral(": ")
                                          + VxNetworkInterfaces::IPv4Address(nic).toString(),
                                      QVariant::fromValue(nic));
        }
        // QComboBox selects the first item as it is added; resetting to -1 makes the selection
        // below a real change, so currentIndexChanged fires even when the preferred row is 0.
        NICSelectorPopup->setCurrentIndex(-1);
    }
    if (NICSelectorPopup->count() > 0) {
        NICSelectorPopup->setCurrentIndex(PreferredNICRow(interfaces));
    } else {
        // With no entries the switch is disabled and the owner is told why.
        UpdateControls();
        VxTools::VxMsgBox(QStringLiteral("Server can't be enabled on this system.") + VxTools::EndOfLine
                          + VxTools::EndOfLine
                          + QStringLiteral("Please enable at least one NIC (Network Interface Card, e.g. Ethernet) to ")
                          + QStringLiteral("allow the server to service this NIC."));
    }
}

void StatusWindow::NICSelectorPopup_Open() { LoadNICsInCotrol(); }

bool StatusWindow::NICSelectorPopup_MouseDown(int x, int y)
{
    Q_UNUSED(x);
    Q_UNUSED(y);
    // Only an empty list is refilled at a click, so an interface enabled later can still be
    // picked; a filled list keeps its entries.
    if (NICSelectorPopup->count() == 0)
        LoadNICsInCotrol();
    return false;
}

void StatusWindow::NICSelectorPopup_Change() { UpdateControls(); }

void StatusWindow::BevelButton1_Action() { OpenMainURLInBrowser(); }

void StatusWindow::OpenMainURLInBrowser()
{
    const QString base = BaseURL();
    // Nothing opens before the server object exists; otherwise the URL ends in "op=welcome".
    if (!base.isEmpty())
        UiHooks::instance().openUrl(QUrl(base + QStringLiteral("welcome")));
}

void StatusWindow::Timer1_Action()
{
    const VxWebServices *app = VxWebServices::instance();
    VxHTTPServer *server = app ? app->myHTTPServer : nullptr;
    if (!server)
        return;
    NrOfRequestsField->setText(QString::number(server->myRequests));
    if (server->IsListening())
        AnnounceToNeighbours(BaseURL(), ServerName());
}
