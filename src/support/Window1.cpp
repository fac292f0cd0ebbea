/*
 * Builds a DNS-SD test window: a message list on the left and four tab pages for registering,
 * looking up, browsing and listing domains. Event_Open creates the four service objects as
 * children of the window and connects the browse, lookup and enumeration objects' Write signals to
 * write(), which appends to the list. Each button starts a request and calls tell(), which reports
 * in a message box only whether the start succeeded. Later results arrive through write. Closing
 * the window calls Close on all four objects. Event_Open must run after the controls exist,
 * because write uses ListBox1.
 */
#include "Window1.h"

#include "core/UiHooks.h"
#include "core/VxAppServices.h"
#include "core/VxTools.h"
#include "platform/dnssd/DNSServiceRegisterMBS.h"
#include "server/MyRendezvousBrowseMBS.h"
#include "server/MyRendezvousDomainEnumerationMBS.h"
#include "server/MyRendezvousLookupMBS.h"
#include "windows/TabPanelPlacement.h"
#include "windows/VxControlFactory.h"

#include <QCloseEvent>
#include <QIntValidator>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>
#include <QUrl>

namespace {
// The values are tab indices, in the same order as the titles given to TabPanel1.
enum Page { Register, Lookup, Browse, Enumerate };

// The outcome of a start, in its message box.
void tell(bool started, const QString &what)
{
    // For example, a failed lookup start shows "Lookup failed."
    VxTools::VxMsgBox(started ? what + QStringLiteral(" started successfull.") : what + QStringLiteral(" failed."));
}
} // namespace

Window1::Window1(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                          | Qt::WindowMinimizeButtonHint)
{
    using F = VxControlFactory;
    setObjectName(QStringLiteral("Window1"));
    setWindowTitle(QStringLiteral("Rendevouz"));
    setFixedSize(758, 407);
    F::SetDesignFont(this, 12);

    F::StaticText(this, "StaticText1", QStringLiteral("Messages:"), {20, 14, 200, 20});
    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    ListBox1->setGeometry(20, 46, 374, 341);
    ListBox1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The result lines pad their labels so that the values line up.
    QFont fixed(QStringLiteral("Courier"));
    fixed.setStyleHint(QFont::TypeWriter);
    fixed.setPixelSize(12);
    ListBox1->setFont(fixed);

    TabPanel1 = F::TabPanel(this, "TabPanel1", {406, 14, 332, 373},
                            {QStringLiteral("Register"), QStringLiteral("Lookup"), QStringLiteral("Browse"),
                             QStringLiteral("Enumerate")});
    // page(Lookup) is the widget of tab 1, which the Lookup controls are created on.
    const auto page = [this](Page p) { return TabPanel1->widget(p); };

    F::StaticText(page(Register), "StaticText2", QStringLiteral("Servicename:"), {426, 60, 100, 20});
    Rservicename = F::EditField(page(Register), "Rservicename", QStringLiteral("MyService"), {538, 60, 185, 21});
    F::StaticText(page(Register), "StaticText3", QStringLiteral("Servicetype:"), {426, 93, 100, 20});
    Rservicetype = F::EditField(page(Register), "Rservicetype", QStringLiteral("_echo._tcp."), {538, 92, 185, 21});
    F::StaticText(page(Register), "StaticText4", QStringLiteral("Domain:"), {426, 125, 100, 20});
    Rdomain = F::EditField(page(Register), "Rdomain", QStringLiteral("local."), {538, 124, 185, 21});
    F::StaticText(page(Register), "StaticText5", QStringLiteral("Port:"), {426, 157, 100, 20});
    Rport = F::EditField(page(Register), "Rport", QStringLiteral("1111"), {538, 156, 185, 21});
    // A TCP or UDP port: 1 to 65535.
    Rport->setValidator(new QIntValidator(1, 65535, Rport));
    RegisterButton = F::PushButton(page(Register), "RegisterButton", QStringLiteral("Register"), {636, 221, 87, 20});
    PushButton3 = F::PushButton(page(Register), "PushButton3", QStringLiteral("Close"), {636, 253, 87, 20});
    TypelistButton = F::PushButton(page(Register), "TypelistButton", QStringLiteral("List of service types"),
                                   {426, 317, 163, 20});

    F::StaticText(page(Lookup), "StaticText7", QStringLiteral("Servicename:"), {426, 61, 100, 20});
    lServicename = F::EditField(page(Lookup), "lServicename", QStringLiteral("MyService"), {538, 60, 185, 21});
    F::StaticText(page(Lookup), "StaticText8", QStringLiteral("Servicetype:"), {426, 93, 100, 20});
    lservicetype = F::EditField(page(Lookup), "lservicetype", QStringLiteral("_echo._tcp."), {538, 92, 185, 21});
    F::StaticText(page(Lookup), "StaticText9", QStringLiteral("Domain:"), {426, 125, 100, 20});
    ldomain = F::EditField(page(Lookup), "ldomain", QStringLiteral("local."), {538, 124, 185, 21});
    LookupButton = F::PushButton(page(Lookup), "LookupButton", QStringLiteral("Lookup"), {462, 157, 87, 20});

    F::StaticText(page(Browse), "StaticText10", QStringLiteral("Servicetype:"), {426, 61, 100, 20});
    bServicename = F::EditField(page(Browse), "bServicename", QStringLiteral("_echo._tcp."), {538, 60, 185, 21});
    F::StaticText(page(Browse), "StaticText11", QStringLiteral("Domain:"), {426, 93, 100, 20});
    bdomain = F::EditField(page(Browse), "bdomain", QStringLiteral("local."), {538, 92, 185, 21});
    PushButton1 = F::PushButton(page(Browse), "PushButton1", QStringLiteral("Browse"), {636, 125, 87, 20});

    // Both buttons share a parent page, and Qt radio buttons are auto-exclusive among siblings, so
    // they form one choice. The first one is checked so that a choice always exists.
    RadioEnumerate[0] = F::RadioButton(page(Enumerate), "RadioEnumerate", QStringLiteral("recommended registration domains"),
                                       {438, 60, 285, 20});
    RadioEnumerate[1] = F::RadioButton(page(Enumerate), "RadioEnumerate", QStringLiteral("recommended browsing domains"),
                                       {438, 93, 285, 20});
    RadioEnumerate[0]->setChecked(true);
    PushButton2 = F::PushButton(page(Enumerate), "PushButton2", QStringLiteral("Enumerate domains"), {566, 125, 157, 20});

    connect(RegisterButton, &QPushButton::clicked, this, &Window1::RegisterButton_Action);
    connect(PushButton3, &QPushButton::clicked, this, &Window1::PushButton3_Action);
    connect(TypelistButton, &QPushButton::clicked, this, &Window1::TypelistButton_Action);
    connect(LookupButton, &QPushButton::clicked, this, &Window1::LookupButton_Action);
    connect(PushButton1, &QPushButton::clicked, this, &Window1::PushButton1_Action);
    connect(PushButton2, &QPushButton::clicked, this, &Window1::PushButton2_Action);

    // This runs last so that write() finds ListBox1 already built.
    Event_Open();
}

// The "serviceTypeRegistryURL" setting, or the registry address when the setting is absent.
QString Window1::ServiceTypeRegistryURL()
{
    return VxAppServices::Setting(
        QStringLiteral("serviceTypeRegistryURL"),
        QStringLiteral("https://www.iana.org/assignments/service-names-port-numbers/service-names-port-numbers.xhtml"));
}

void Window1::Event_Open()
{
    // The DNS-SD objects are the window's children: whatever they would
    // still report after the window has gone goes with them.
    b = new MyRendezvousBrowseMBS(this);
    r = new DNSServiceRegisterMBS(this);
    e = new MyRendezvousDomainEnumerationMBS(this);
    l = new MyRendezvousLookupMBS(this);
    connect(b, &MyRendezvousBrowseMBS::Write, this, &Window1::write);
    connect(e, &MyRendezvousDomainEnumerationMBS::Write, this, &Window1::write);
    connect(l, &MyRendezvousLookupMBS::Write, this, &Window1::write);

    // Only the browse object is asked, and its answer counts for all four.
    if (b->Available()) {
        write(QStringLiteral("Rendevouz is available."));
        return;
    }
    // A test window is no reason to end the program: it closes itself alone.
    VxTools::VxMsgBox(QStringLiteral("No Rendevouz found!"));
    // The close is queued and runs once control returns to the event loop, after the constructor
    // has finished.
    QTimer::singleShot(0, this, &QWidget::close);
}

void Window1::write(const QString &line)
{
    ListBox1->addItem(line);
    ListBox1->scrollToBottom();
}

void Window1::RegisterButton_Action()
{
    // For example, "70000" is out of range. Because of the && short-circuit, Register is never
    // called and the message reads "Registering failed."
    const double port = VxTools::Val(Rport->text());
    // Anything but a port number fails here rather than becoming another port.
    const bool valid = port >= 1 && port <= 65535;
    tell(valid && r->Register(0, 0, Rservicename->text(), Rservicetype->text(), Rdomain->text(), QString(),
                              int(port), QString()),
         QStringLiteral("Registering"));
}

// This stops only the registration. The window stays open.
void Window1::PushButton3_Action() { r->Close(); }

void Window1::LookupButton_Action()
{
    tell(l->Lookup(0, lServicename->text(), lservicetype->text(), ldomain->text()), QStringLiteral("Lookup"));
}

void Window1::PushButton1_Action()
{
    tell(b->Browse(0, bServicename->text(), bdomain->text()), QStringLiteral("Browse"));
}

void Window1::PushButton2_Action()
{
    // The first radio button selects registration domains, and any other state selects browsing
    // domains.
    const int flags = RadioEnumerate[0]->isChecked() ? MyRendezvousDomainEnumerationMBS::FlagsRegistrationDomains
                                                     : MyRendezvousDomainEnumerationMBS::FlagsBrowseDomains;
    // The flags and 0 are passed on as given.
    tell(e->EnumerateDomains(flags, 0), QStringLiteral("Enumerating"));
}

// Opens the registry address from ServiceTypeRegistryURL() through UiHooks.
void Window1::TypelistButton_Action() { UiHooks::instance().openUrl(QUrl(ServiceTypeRegistryURL())); }

// All four objects are stopped here, whether or not anything was started.
void Window1::Event_Close()
{
    b->Close();
    e->Close();
    r->Close();
    l->Close();
}

void Window1::closeEvent(QCloseEvent *event)
{
    // The services are stopped before the base class handles the close.
    Event_Close();
    QWidget::closeEvent(event);
}

void Window1::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Runs after the base handling on each show, not only the first.
    TabPanelPlacement::Apply(this);
}
