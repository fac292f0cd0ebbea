/*
 * Edits the server settings on five tabs and writes each change straight to the preferences store
 * under its key. Each setting control has an _Open slot that fills it from the store, and an
 * action or text-change slot that stores it back. UpdateAllFields runs all the fills, both when
 * the window is built and after a revert. SetupBindings ties the enabled state of dependent fields
 * to their check boxes. The password is handled apart from the rest: it goes to SetAdminPassword
 * when editing ends, and myProtectionAsked keeps a tick given before any password existed until
 * one is stored.
 */
#include "HTTPServerPrefsWindow.h"

#include "TabPanelPlacement.h"
#include "VxControlFactory.h"
#include "VxPreferenceControls.h"

#include "server/VxWebServices.h"
#include "core/VxAppPreferences.h"
#include "server/VxHTTPServer.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>

namespace {
using P = VxPreferenceControls;

// Each key is used by one control's fill and its store, so what a control writes is what it reads
// back. A value already stored under an old spelling is no longer read after a rename here.
const char *const HTTPPortNumber = "HTTPPortNumber";
const char *const ServerName = "serverName";
const char *const ServerCompanyName = "serverCompanyName";
const char *const CompanyLogoURLKey = "companyLogoURL";
const char *const ServerManagerName = "serverManagerName";
const char *const ServerManagerEmail = "serverManagerEmail";
// This file only reads this key, in HasStoredPassword; it writes the password through
// SetAdminPassword, not under this key directly.
const char *const AdminPass = "adminPass";
const char *const EnableBonjour = "enableBonjour";
const char *const AutoStartServer = "autoStartServer";
const char *const EnableCompanyLogo = "enableCompanyLogo";
const char *const PublishServerManagerDetails = "publishServerManagerDetails";
const char *const ReqAuth = "reqAuth";
const char *const EnableUpdateCheck = "enableUpdateCheck";

// The values are tab indices in the order the tabs are created below: General is 0 and Updates is
// 4. Reordering the tab list needs the same change here.
enum Page { General, ServerNames, Manager, Security, Updates };
} // namespace

// The flags ask for a title bar with a minimize button only, so the window is closed through its
// Close button, the Return key, or code.
HTTPServerPrefsWindow::HTTPServerPrefsWindow(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint)
{
    using F = VxControlFactory;
    setObjectName(QStringLiteral("HTTPServerPrefsWindow"));
    setWindowTitle(QStringLiteral("Preferences"));
    setFixedSize(512, 296);
    F::SetDesignFont(this, 12);

    TabPanel1 = F::TabPanel(this, "TabPanel1", {20, 14, 472, 232},
                            {QStringLiteral("General"), QStringLiteral("Server Names"), QStringLiteral("Manager"),
                             QStringLiteral("Security"), QStringLiteral("Updates")});
    // Returns the page widget of a tab, which becomes the parent of that tab's controls.
    const auto page = [this](Page p) { return TabPanel1->widget(p); };
    const Qt::Alignment right = Qt::AlignRight;

    StaticText2 = F::StaticText(page(General), "StaticText2", QStringLiteral("Port"), {48, 82, 91, 20}, right);
    PortField = F::EditField(page(General), "PortField", QStringLiteral("8080"), {151, 82, 319, 20});
    StaticText3 = F::StaticText(page(Manager), "StaticText3", QStringLiteral("Name"), {48, 82, 91, 20}, right);
    ManagerNameField = F::EditField(page(Manager), "ManagerNameField", QStringLiteral("Manager"), {151, 82, 319, 20});
    StaticText4 = F::StaticText(page(Manager), "StaticText4", QStringLiteral("Email"), {48, 115, 91, 20}, right);
    ManagerEmailField = F::EditField(page(Manager), "ManagerEmailField", QStringLiteral("manager@corvello.example"),
                                     {151, 114, 319, 20});
    SaveButton = F::PushButton(this, "SaveButton", QStringLiteral("Close"), {423, 258, 69, 20});
    // keyPressEvent below also forwards Return and Enter to this button.
    SaveButton->setDefault(true);
    StaticText1 = F::StaticText(page(General), "StaticText1", QStringLiteral("Define TCP/IP Communication Parameters"),
                                {48, 50, 351, 20});
    StaticText7 = F::StaticText(page(ServerNames), "StaticText7", QStringLiteral("Describe your Server"),
                                {48, 50, 345, 20});
    StaticText8 = F::StaticText(page(ServerNames), "StaticText8", QStringLiteral("Server Name"), {48, 82, 91, 20},
                                right);
    ServerNameField = F::EditField(page(ServerNames), "ServerNameField", QStringLiteral("Mirrowa Web Connector"),
                                   {151, 82, 319, 20});
    StaticText9 = F::StaticText(page(ServerNames), "StaticText9", QStringLiteral("Company Name"), {48, 115, 91, 19},
                                right);
    CompanyNameField = F::EditField(page(ServerNames), "CompanyNameField", QStringLiteral("Your Company Name"),
                                    {151, 114, 319, 20});
    StaticText5 = F::StaticText(page(General), "StaticText5", QStringLiteral("Please use ports in range 1025-60000."),
                                {42, 221, 428, 15});
    Separator1 = F::Separator(page(General), "Separator1", {42, 205, 428, 4});
    StaticText11 = F::StaticText(page(Security), "StaticText11", QStringLiteral("Password"), {48, 82, 91, 20}, right);
    // The single space never shows: GeneralPasswordField_Open clears the field during
    // construction.
    GeneralPasswordField = F::EditField(page(Security), "GeneralPasswordField", QStringLiteral(" "),
                                        {151, 82, 319, 20});
    GeneralPasswordField->setEchoMode(QLineEdit::Password);
    // This is only a start state; ShowProtection, run from GeneralPasswordField_Open, sets the
    // real state from the box and the stored password.
    GeneralPasswordField->setEnabled(false);
    RequireAuthField = F::CheckBox(page(Security), "RequireAuthField", QStringLiteral("Protect Site by password"),
                                   {48, 50, 273, 20});
    PushButton1 = F::PushButton(this, "PushButton1", QStringLiteral("Revert to Defaults"), {20, 258, 133, 20});
    CheckBox1 = F::CheckBox(page(Updates), "CheckBox1", QStringLiteral("Check for Updates when Server starts up"),
                            {48, 50, 429, 20});
    // Password protection works, so the note saying it did not is left out.
    StaticText10 = F::StaticText(page(Security), "StaticText10", QStringLiteral("Feature currently not available"),
                                 {42, 221, 428, 15});
    StaticText10->setVisible(false);
    // Separator2 and NoPasswordNote are shown and hidden together by ShowProtection. The note
    // takes the same geometry as StaticText10.
    Separator2 = F::Separator(page(Security), "Separator2", {42, 205, 428, 4});
    // In the note's place: what protection still needs while no password is stored.
    NoPasswordNote = F::StaticText(page(Security), "NoPasswordNote",
                                   QStringLiteral("Type a password to protect the site."), {42, 221, 428, 15});
    PublishServerManagerDetailsCheckBox = F::CheckBox(page(Manager), "PublishServerManagerDetailsCheckBox",
                                                      QStringLiteral("Publish Name of Server Administrator"),
                                                      {48, 50, 429, 20});
    StaticText6 = F::StaticText(page(ServerNames), "StaticText6", QStringLiteral("Logo URL"), {48, 177, 91, 19},
                                right);
    CompanyLogoURL = F::EditField(page(ServerNames), "CompanyLogoURL",
                                  QStringLiteral("http://www.corvello.example/logo.png"), {151, 176, 319, 20});
    EnableCompanyLogoCheckBox = F::CheckBox(page(ServerNames), "EnableCompanyLogoCheckBox",
                                            QStringLiteral("Show Company Logo "), {48, 146, 429, 20});
    StaticText12 = F::StaticText(page(Updates), "StaticText12",
                                 QStringLiteral("Update check requires an internet connection."), {42, 221, 428, 15});
    Separator3 = F::Separator(page(Updates), "Separator3", {42, 205, 428, 4});
    BonjourAdertiseCheckBox = F::CheckBox(page(General), "BonjourAdertiseCheckBox",
                                          QStringLiteral("Advertise as Bonjours Service"), {48, 114, 429, 20});
    BonjourAdertiseCheckBox->setToolTip(
        QStringLiteral("Advertises Webserver as Bonjour service, formerly known as Rendezvous."));
    AutoEnableServerField = F::CheckBox(page(General), "AutoEnableServerField", QStringLiteral("Auto-Enable Server"),
                                        {48, 146, 429, 20});
    AutoEnableServerField->setToolTip(
        QStringLiteral("If checked, the server will be enabled when the application finished launching."));

    // The text fields store on every textChanged, so each keystroke writes the store. The password
    // field is the exception.
    connect(PortField, &QLineEdit::textChanged, this, &HTTPServerPrefsWindow::PortField_TextChange);
    connect(ManagerNameField, &QLineEdit::textChanged, this, &HTTPServerPrefsWindow::ManagerNameField_TextChange);
    connect(ManagerEmailField, &QLineEdit::textChanged, this, &HTTPServerPrefsWindow::ManagerEmailField_TextChange);
    connect(SaveButton, &QPushButton::clicked, this, &HTTPServerPrefsWindow::SaveButton_Action);
    connect(ServerNameField, &QLineEdit::textChanged, this, &HTTPServerPrefsWindow::ServerNameField_TextChange);
    connect(CompanyNameField, &QLineEdit::textChanged, this, &HTTPServerPrefsWindow::CompanyNameField_TextChange);
    // The password is stored once it is complete, never keystroke by keystroke.
    connect(GeneralPasswordField, &QLineEdit::editingFinished, this,
            &HTTPServerPrefsWindow::GeneralPasswordField_EditingFinished);
    // This is connected before SetupBindings adds ShowProtection to the same signal, so on a
    // toggle RequireAuthField_Action runs first and ShowProtection runs after it.
    connect(RequireAuthField, &QCheckBox::toggled, this, &HTTPServerPrefsWindow::RequireAuthField_Action);
    connect(PushButton1, &QPushButton::clicked, this, &HTTPServerPrefsWindow::PushButton1_Action);
    connect(CheckBox1, &QCheckBox::toggled, this, &HTTPServerPrefsWindow::CheckBox1_Action);
    connect(PublishServerManagerDetailsCheckBox, &QCheckBox::toggled, this,
            &HTTPServerPrefsWindow::PublishServerManagerDetailsCheckBox_Action);
    connect(CompanyLogoURL, &QLineEdit::textChanged, this, &HTTPServerPrefsWindow::CompanyLogoURL_TextChange);
    connect(EnableCompanyLogoCheckBox, &QCheckBox::toggled, this,
            &HTTPServerPrefsWindow::EnableCompanyLogoCheckBox_Action);
    connect(BonjourAdertiseCheckBox, &QCheckBox::toggled, this,
            &HTTPServerPrefsWindow::BonjourAdertiseCheckBox_Action);
    connect(AutoEnableServerField, &QCheckBox::toggled, this, &HTTPServerPrefsWindow::AutoEnableServerField_Action);

    // This runs before the fills, so a box that a fill changes already passes its new state to its
    // bound fields.
    SetupBindings();

    // The controls open with the same fills from the store that a revert
    // runs again; none of them depends on another's order.
    UpdateAllFields();
    Event_Open();

    // The window shows itself as soon as it is built; callers need not call show.
    show();
}

void HTTPServerPrefsWindow::SetupBindings()
{
    // Each target is enabled exactly while its check box is checked,
    // whatever checked it. The password field also opens while there is no
    // password, so that one can be typed before protection is asked for.
    connect(RequireAuthField, &QCheckBox::toggled, this, &HTTPServerPrefsWindow::ShowProtection);
    // Each pair is a source box and the widget it enables. One box may drive several widgets, as
    // the manager box does for the name and email fields.
    const QPair<QCheckBox *, QWidget *> bindings[] = {
        {PublishServerManagerDetailsCheckBox, ManagerNameField},
        {PublishServerManagerDetailsCheckBox, ManagerEmailField},
        {EnableCompanyLogoCheckBox, CompanyLogoURL},
    };
    for (const auto &[source, target] : bindings) {
        // This is needed because toggled fires only on a change. Without it, a fill that leaves a
        // box as it was would leave the target in its created state.
        target->setEnabled(source->isChecked());
        connect(source, &QCheckBox::toggled, target, &QWidget::setEnabled);
    }
}

// This fills the port field again from HTTPPortNumber, after UpdateAllFields has already filled it
// through PortField_Open.
void HTTPServerPrefsWindow::Event_Open() { P::Fill(PortField, HTTPPortNumber); }

// The order matters in one place: RequireAuthField_Open must come before
// GeneralPasswordField_Open, whose ShowProtection reads the box's filled state.
void HTTPServerPrefsWindow::UpdateAllFields()
{
    PortField_Open();
    RequireAuthField_Open();
    GeneralPasswordField_Open();
    ServerNameField_Open();
    CompanyNameField_Open();
    ManagerNameField_Open();
    ManagerEmailField_Open();
    PublishServerManagerDetailsCheckBox_Open();
    AutoEnableServerField_Open();
    BonjourAdertiseCheckBox_Open();
    EnableCompanyLogoCheckBox_Open();
    CompanyLogoURL_Open();
    CheckBox1_Open();
}

// Accepts one to five ASCII digits with a value from 1 to 65535. For example, "8080" and "08080"
// pass, while "0", "65536", "80a" and "" fail.
bool HTTPServerPrefsWindow::IsPortText(const QString &text)
{
    if (text.isEmpty() || text.size() > 5)
        return false;
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    // With digits only and at most five of them, toInt cannot fail here; the largest possible
    // value is 99999, which the range check then rejects.
    const int port = text.toInt();
    return port >= 1 && port <= 65535;
}

void HTTPServerPrefsWindow::ShowPortValidity()
{
    // The text is stored as typed (the server judges it when it listens);
    // red text warns that it will not be usable.
    const bool valid = IsPortText(PortField->text());
    // A dynamic property holding the last result; style sheets or other code can read it as
    // property("portValid").
    PortField->setProperty("portValid", valid);
    QPalette palette = PortField->palette();
    // A valid port takes the Text colour of a default-constructed palette, which is the
    // application palette, not the field's own earlier colour.
    palette.setColor(QPalette::Text, valid ? QPalette().color(QPalette::Text) : QColor(Qt::red));
    PortField->setPalette(palette);
}

void HTTPServerPrefsWindow::PortField_Open()
{
    // ShowPortValidity follows the fill so the stored text is marked at once, even when the fill
    // changes nothing and no textChanged arrives.
    P::Fill(PortField, HTTPPortNumber);
    ShowPortValidity();
}

void HTTPServerPrefsWindow::PortField_TextChange()
{
    // Invalid text is stored as well; only its colour marks it.
    P::Store(PortField, HTTPPortNumber);
    ShowPortValidity();
}

void HTTPServerPrefsWindow::ManagerNameField_TextChange() { P::Store(ManagerNameField, ServerManagerName); }
void HTTPServerPrefsWindow::ManagerNameField_Open() { P::Fill(ManagerNameField, ServerManagerName); }
void HTTPServerPrefsWindow::ManagerEmailField_TextChange() { P::Store(ManagerEmailField, ServerManagerEmail); }
void HTTPServerPrefsWindow::ManagerEmailField_Open() { P::Fill(ManagerEmailField, ServerManagerEmail); }

void HTTPServerPrefsWindow::SaveButton_Action()
{
    // Every change is stored already; only the running server needs the port.
    if (VxWebServices *app = VxWebServices::instance(); app && app->myHTTPServer)
        app->myHTTPServer->UpdatePort();
    // Closing runs closeEvent, which still stores a password typed into the field.
    close();
}

void HTTPServerPrefsWindow::ServerNameField_TextChange() { P::Store(ServerNameField, ServerName); }
void HTTPServerPrefsWindow::ServerNameField_Open() { P::Fill(ServerNameField, ServerName); }
void HTTPServerPrefsWindow::CompanyNameField_TextChange() { P::Store(CompanyNameField, ServerCompanyName); }
void HTTPServerPrefsWindow::CompanyNameField_Open() { P::Fill(CompanyNameField, ServerCompanyName); }

void HTTPServerPrefsWindow::GeneralPasswordField_Open()
{
    // The store holds only a hash of the password; the field starts empty.
    GeneralPasswordField->clear();
    // Sets the field's enabled state and the note for the current box and the stored password.
    ShowProtection();
}

// True only when the store exists and holds a non-empty value under adminPass that is not the
// NotFound marker.
bool HTTPServerPrefsWindow::HasStoredPassword() const
{
    VxAppPreferences *p = P::Preferences();
    if (!p)
        return false;
    const QString stored = p->GetProperty(QString::fromLatin1(AdminPass)).toString();
    return !stored.isEmpty() && stored != VxPreferences::NotFound();
}

void HTTPServerPrefsWindow::ShowProtection()
{
    const bool hasPassword = HasStoredPassword();
    // For example, with no password and the box unticked, the field is enabled and the note shown.
    // With a password and the box unticked, the field is disabled and the note and separator
    // hidden. With the box ticked, the field is always enabled.
    GeneralPasswordField->setEnabled(RequireAuthField->isChecked() || !hasPassword);
    NoPasswordNote->setVisible(!hasPassword);
    Separator2->setVisible(!hasPassword);
}

// Runs on editingFinished, that is on Return or on leaving the field, and also from closeEvent.
void HTTPServerPrefsWindow::GeneralPasswordField_EditingFinished()
{
    VxAppPreferences *p = P::Preferences();
    const QString password = GeneralPasswordField->text();
    // An empty field (the owner only passed through it) keeps the password.
    if (!p || password.isEmpty())
        return;
    p->SetAdminPassword(password);
    // Clearing the field means a second call, such as the one from closeEvent after Return has
    // closed the window, finds it empty and returns.
    GeneralPasswordField->clear();
    // Protection asked for before there was a password starts now: the
    // box's action stores it.
    if (myProtectionAsked)
        RequireAuthField->setChecked(true);
    // Called again because the box may not have changed, and then no toggled signal reached
    // ShowProtection.
    ShowProtection();
}

void HTTPServerPrefsWindow::RequireAuthField_Open()
{
    // The box shows the stored state as it is, whether or not a password
    // exists; only the owner's tick waits for one.
    myProtectionAsked = false;
    // Blocking the signals keeps the fill away from RequireAuthField_Action and ShowProtection. A
    // stored tick is therefore neither written back nor refused for lack of a password.
    const QSignalBlocker quiet(RequireAuthField);
    P::Fill(RequireAuthField, ReqAuth);
}

void HTTPServerPrefsWindow::RequireAuthField_Action()
{
    // Without a password protection cannot start: the box stays unticked,
    // the note says what is missing, and the password, once stored,
    // switches protection on.
    if (RequireAuthField->isChecked() && !HasStoredPassword()) {
        // Remembered so that GeneralPasswordField_EditingFinished ticks the box once a password is
        // stored.
        myProtectionAsked = true;
        // Blocked so the untick does not re-enter this slot and store false. The toggled signal
        // that called this slot still reaches ShowProtection after this slot returns.
        const QSignalBlocker quiet(RequireAuthField);
        RequireAuthField->setChecked(false);
        ShowProtection();
        // Focus moves to the password field only while the window is shown.
        if (isVisible())
            GeneralPasswordField->setFocus();
        return;
    }
    // A tick with a stored password, or any untick, clears a waiting request and stores the box
    // under reqAuth.
    myProtectionAsked = false;
    P::Store(RequireAuthField, ReqAuth);
}

void HTTPServerPrefsWindow::PushButton1_Action()
{
    // Without a store nothing is reset, but the controls are still refilled. The refill runs
    // RequireAuthField_Open, which also clears a waiting protection request.
    if (VxAppPreferences *p = P::Preferences())
        p->ResetDefaults();
    UpdateAllFields();
}

void HTTPServerPrefsWindow::CheckBox1_Open() { P::Fill(CheckBox1, EnableUpdateCheck); }
// Runs on toggled, so a change made by a fill or by code is stored just as a click is.
void HTTPServerPrefsWindow::CheckBox1_Action() { P::Store(CheckBox1, EnableUpdateCheck); }
void HTTPServerPrefsWindow::PublishServerManagerDetailsCheckBox_Open()
{
    P::Fill(PublishServerManagerDetailsCheckBox, PublishServerManagerDetails);
}
void HTTPServerPrefsWindow::PublishServerManagerDetailsCheckBox_Action()
{
    P::Store(PublishServerManagerDetailsCheckBox, PublishServerManagerDetails);
}
void HTTPServerPrefsWindow::CompanyLogoURL_TextChange() { P::Store(CompanyLogoURL, CompanyLogoURLKey); }
void HTTPServerPrefsWindow::CompanyLogoURL_Open() { P::Fill(CompanyLogoURL, CompanyLogoURLKey); }
void HTTPServerPrefsWindow::EnableCompanyLogoCheckBox_Open() { P::Fill(EnableCompanyLogoCheckBox, EnableCompanyLogo); }
void HTTPServerPrefsWindow::EnableCompanyLogoCheckBox_Action()
{
    P::Store(EnableCompanyLogoCheckBox, EnableCompanyLogo);
}
void HTTPServerPrefsWindow::BonjourAdertiseCheckBox_Open() { P::Fill(BonjourAdertiseCheckBox, EnableBonjour); }
void HTTPServerPrefsWindow::BonjourAdertiseCheckBox_Action() { P::Store(BonjourAdertiseCheckBox, EnableBonjour); }
void HTTPServerPrefsWindow::AutoEnableServerField_Open() { P::Fill(AutoEnableServerField, AutoStartServer); }
void HTTPServerPrefsWindow::AutoEnableServerField_Action() { P::Store(AutoEnableServerField, AutoStartServer); }

void HTTPServerPrefsWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Applied after the base handler, on every show, not only the first.
    TabPanelPlacement::Apply(this);
}

void HTTPServerPrefsWindow::closeEvent(QCloseEvent *event)
{
    // A password typed but not yet left is stored like every other edit.
    GeneralPasswordField_EditingFinished();
    // The close is never refused; the base handler accepts the event.
    QWidget::closeEvent(event);
}

void HTTPServerPrefsWindow::keyPressEvent(QKeyEvent *event)
{
    // Return in a field presses the default button, as in a dialog.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Clicking runs SaveButton_Action, which hands the port to the server and closes the
        // window. The key is not passed on.
        SaveButton->click();
        return;
    }
    // Other keys keep their usual handling.
    QWidget::keyPressEvent(event);
}
