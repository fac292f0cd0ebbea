#pragma once

#include <QWidget>

class DNSServiceRegisterMBS;
class MyRendezvousBrowseMBS;
class MyRendezvousDomainEnumerationMBS;
class MyRendezvousLookupMBS;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTabWidget;

// The DNS-SD test window "Rendevouz": registers a service, looks one up,
// browses a type and lists the recommended domains by hand, and lists the
// results in its message list. Results come only while it is open: closing
// it ends everything it started. Without DNS-SD it says so and closes
// itself; the program goes on.
class Window1 : public QWidget
{
    Q_OBJECT
public:
    explicit Window1(QWidget *parent = nullptr);

    // Appends the line to the message list and scrolls it into view.
    void write(const QString &line);

    // The public registry of service names and port numbers.
    static QString ServiceTypeRegistryURL();

    QListWidget *ListBox1;
    QTabWidget *TabPanel1;
    QLineEdit *Rservicename, *Rservicetype, *Rdomain, *Rport;
    QPushButton *RegisterButton, *PushButton3, *TypelistButton;
    QLineEdit *lServicename, *lservicetype, *ldomain;
    QPushButton *LookupButton;
    QLineEdit *bServicename, *bdomain;
    QPushButton *PushButton1;
    QRadioButton *RadioEnumerate[2];
    QPushButton *PushButton2;

protected:
    void Event_Open();
    void Event_Close();
    void RegisterButton_Action();
    void PushButton3_Action();
    void LookupButton_Action();
    void PushButton1_Action();
    void PushButton2_Action();
    void TypelistButton_Action();
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    MyRendezvousBrowseMBS *b = nullptr;
    MyRendezvousLookupMBS *l = nullptr;
    DNSServiceRegisterMBS *r = nullptr;
    MyRendezvousDomainEnumerationMBS *e = nullptr;
};
