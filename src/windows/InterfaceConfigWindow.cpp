/*
 * Shows five check boxes on two tabs, each tied to one preference key. Event_Open fills every box
 * from the store once, after the toggled signals are connected. Each box's _Action slot then
 * writes its state back under the same key whenever it toggles. The window can be resized, and
 * TabPanelPlacement::Apply runs on it each time it is shown.
 */
#include "InterfaceConfigWindow.h"

#include "TabPanelPlacement.h"
#include "VxControlFactory.h"
#include "VxPreferenceControls.h"

#include <QCheckBox>
#include <QLabel>
#include <QTabWidget>

namespace {
using P = VxPreferenceControls;

// Each key is used by one box's Fill and its Store; a box reads and writes only its own key.
const char *const SearchKey = "feature_searchEnabled";
const char *const BirthdayKey = "feature_BirthdayEnabled";
const char *const HSplitKey = "control_HSplit";
// Spelled so in every preferences file; the server reads the same key.
const char *const VSplitKey = "contro_VSplit";
const char *const FriendsKey = "control_FriendServers";
} // namespace

// A plain resizable window; unlike the preferences window it keeps the standard title bar buttons.
InterfaceConfigWindow::InterfaceConfigWindow(QWidget *parent) : QWidget(parent, Qt::Window)
{
    using F = VxControlFactory;
    setObjectName(QStringLiteral("InterfaceConfigWindow"));
    setWindowTitle(QStringLiteral("Interface Configuration"));
    resize(600, 279);
    setMinimumSize(64, 64);
    setMaximumSize(32000, 32000);
    F::SetDesignFont(this, 12);

    TabPanel1 = F::TabPanel(this, "TabPanel1", {20, 14, 560, 245},
                            {QStringLiteral("Features"), QStringLiteral("Controls")});
    // The pages follow the tab list: index 0 is Features and index 1 is Controls.
    QWidget *features = TabPanel1->widget(0);
    QWidget *controls = TabPanel1->widget(1);

    StaticText1 = F::StaticText(features, "StaticText1", QStringLiteral("Features visible in client's browsers"),
                                {48, 50, 504, 20});
    SearchFeature = F::CheckBox(features, "SearchFeature", QStringLiteral("Search feature"), {48, 82, 453, 20});
    StaticText2 = F::StaticText(controls, "StaticText2", QStringLiteral("Controls visible in client's browsers"),
                                {48, 50, 497, 20});
    HSplitControl = F::CheckBox(controls, "HSplitControl", QStringLiteral("'Horizontal Split' control"),
                                {48, 82, 453, 20});
    VSplitControl = F::CheckBox(controls, "VSplitControl", QStringLiteral("'Vertical Split' control"),
                                {48, 114, 453, 20});
    BirthdayFeature = F::CheckBox(features, "BirthdayFeature", QStringLiteral("Birthday Feature"), {48, 114, 453, 20});
    FriendServersControl = F::CheckBox(controls, "FriendServersControl", QStringLiteral("'Friends...' control"),
                                       {48, 146, 453, 20});

    connect(SearchFeature, &QCheckBox::toggled, this, &InterfaceConfigWindow::SearchFeature_Action);
    connect(HSplitControl, &QCheckBox::toggled, this, &InterfaceConfigWindow::HSplitControl_Action);
    connect(VSplitControl, &QCheckBox::toggled, this, &InterfaceConfigWindow::VSplitControl_Action);
    connect(BirthdayFeature, &QCheckBox::toggled, this, &InterfaceConfigWindow::BirthdayFeature_Action);
    connect(FriendServersControl, &QCheckBox::toggled, this, &InterfaceConfigWindow::FriendServersControl_Action);

    // This runs after the connects, so a fill that changes a box reaches its _Action slot and
    // stores the same value under the same key.
    Event_Open();
}

void InterfaceConfigWindow::Event_Open()
{
    // Each fill touches only its own box and key, so their order does not matter.
    P::Fill(BirthdayFeature, BirthdayKey);
    P::Fill(SearchFeature, SearchKey);
    P::Fill(HSplitControl, HSplitKey);
    P::Fill(VSplitControl, VSplitKey);
    P::Fill(FriendServersControl, FriendsKey);
}

void InterfaceConfigWindow::SearchFeature_Action() { P::Store(SearchFeature, SearchKey); }
void InterfaceConfigWindow::HSplitControl_Action() { P::Store(HSplitControl, HSplitKey); }
void InterfaceConfigWindow::VSplitControl_Action() { P::Store(VSplitControl, VSplitKey); }
void InterfaceConfigWindow::BirthdayFeature_Action() { P::Store(BirthdayFeature, BirthdayKey); }
void InterfaceConfigWindow::FriendServersControl_Action() { P::Store(FriendServersControl, FriendsKey); }

void InterfaceConfigWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Applied after the base handler, on every show.
    TabPanelPlacement::Apply(this);
}
