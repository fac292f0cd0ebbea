#pragma once

#include "core/VxStatusWindowAccess.h"

#include <QMainWindow>
#include <QNetworkInterface>
#include <QTime>
#include <functional>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QListWidget;
class QPainter;
class QPushButton;
class QTimer;

// The main window: the server switch, the network the server binds to, the
// counters and the status lines. It cannot be closed; it lives as long as the
// program. Other code reaches it only through VxWinStub.
class StatusWindow : public QMainWindow, public VxStatusWindowAccess
{
    Q_OBJECT
public:
    explicit StatusWindow(QWidget *parent = nullptr);
    ~StatusWindow() override;

    // The one status window, created when none exists.
    static StatusWindow *instance();

    // What the window's size and limits are measured on: the area below the menu bar.
    static constexpr QSize DesignSize{351, 321};
    static constexpr QSize MinimumContentSize{348, 313};
    static constexpr QSize MaximumContentSize{600, 32000};
    // The list keeps this many lines; older ones drop off the bottom.
    static constexpr int MaxStatusLines = 100;
    // Longer messages are cut: some come from the network.
    static constexpr int MaxStatusMessageLength = 300;

    // The clock that stamps status lines; an empty function means the system clock.
    static void SetClock(std::function<QTime()> clock);
    // What puts the application's menu bar on the window when it is made.
    static void SetMenuBarInstaller(std::function<void(QMainWindow *)> install);

    // VxStatusWindowAccess
    void SetStatus(const QString &message) override;
    void ShowWindow() override;
    bool ServerEnabledValue() const override;
    void SetServerEnabledValue(bool value) override;

    // The row the interface list selects after a fill: the first interface
    // that is not loopback, else the first; -1 for an empty list.
    static int PreferredNICRow(const QList<QNetworkInterface> &interfaces);

    // "http://" + the server's address + ":" + its port + "/qel?op=" (empty
    // before the server exists).
    QString BaseURL() const;

    // Controls, named as their object names.
    QLabel *xx = nullptr;
    QCheckBox *ServerEnabledCheckBox = nullptr;
    QLabel *ABSizeField = nullptr;
    QLabel *StaticText2 = nullptr;
    QLabel *NrOfRequestsField = nullptr;
    QLabel *StaticText6 = nullptr;
    QLabel *ServerNameField = nullptr;
    QLabel *StaticText8 = nullptr;
    QFrame *Separator1 = nullptr;
    QFrame *Separator3 = nullptr;
    QPushButton *BevelButton1 = nullptr;
    QTimer *Timer1 = nullptr;
    QComboBox *NICSelectorPopup = nullptr;
    QListWidget *StatusMessageListBox = nullptr;
    QFrame *Separator4 = nullptr;

    // Row painting of the status list, in the cell's own coordinates. They
    // return true when they claim the drawing (the list then draws nothing
    // of its own for that part).
    bool StatusMessageListBox_CellBackgroundPaint(QPainter &g, const QSize &cell, int row, int column);
    bool StatusMessageListBox_CellTextPaint(QPainter &g, const QSize &cell, int row, int column, int x, int y);

public Q_SLOTS:
    void ServerEnabledCheckBox_Action();
    void BevelButton1_Action();
    void Timer1_Action();
    bool NICSelectorPopup_MouseDown(int x, int y);
    void NICSelectorPopup_Open();
    void NICSelectorPopup_Change();

protected:
    // Hands the server's address and display name to the neighbour servers.
    virtual void AnnounceToNeighbours(const QString &url, const QString &name);

    void closeEvent(QCloseEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void SetupBindings();
    void Event_Moved();
    void Event_Open();
    void ShowWelcomeWindow();
    void SwitchServerState();
    QNetworkInterface GetSelectedNIC() const;
    void UpdateControls();
    void LoadNICsInCotrol();
    void OpenMainURLInBrowser();

    QString ServerName() const;
    void BuildControls();
};
