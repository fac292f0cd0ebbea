#pragma once

#include <QWidget>

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

// The preferences window: the thirteen server settings on five tabs. Every
// edit is stored under its key the moment it is made; there is no apply and
// no cancel. "Close" hands the port to the server, "Revert to Defaults" puts
// the thirteen settings back.
class HTTPServerPrefsWindow : public QWidget
{
    Q_OBJECT
public:
    explicit HTTPServerPrefsWindow(QWidget *parent = nullptr);

    // Fills every control that shows a setting from the store again.
    void UpdateAllFields();

    // Controls, in creation order.
    QTabWidget *TabPanel1;
    QLabel *StaticText2;
    QLineEdit *PortField;
    QLabel *StaticText3;
    QLineEdit *ManagerNameField;
    QLabel *StaticText4;
    QLineEdit *ManagerEmailField;
    QPushButton *SaveButton;
    QLabel *StaticText1;
    QLabel *StaticText7;
    QLabel *StaticText8;
    QLineEdit *ServerNameField;
    QLabel *StaticText9;
    QLineEdit *CompanyNameField;
    QLabel *StaticText5;
    QFrame *Separator1;
    QLabel *StaticText11;
    QLineEdit *GeneralPasswordField;
    QCheckBox *RequireAuthField;
    QPushButton *PushButton1;
    QCheckBox *CheckBox1;
    QLabel *StaticText10;
    QFrame *Separator2;
    QCheckBox *PublishServerManagerDetailsCheckBox;
    QLabel *StaticText6;
    QLineEdit *CompanyLogoURL;
    QCheckBox *EnableCompanyLogoCheckBox;
    QLabel *StaticText12;
    QFrame *Separator3;
    QCheckBox *BonjourAdertiseCheckBox;
    QCheckBox *AutoEnableServerField;
    // Shown while no password is stored.
    QLabel *NoPasswordNote;

    // Whether the text is a TCP port the server can use (1 to 65535).
    static bool IsPortText(const QString &text);

public Q_SLOTS:
    void PortField_Open();
    void PortField_TextChange();
    void ManagerNameField_TextChange();
    void ManagerNameField_Open();
    void ManagerEmailField_TextChange();
    void ManagerEmailField_Open();
    void SaveButton_Action();
    void ServerNameField_TextChange();
    void ServerNameField_Open();
    void CompanyNameField_TextChange();
    void CompanyNameField_Open();
    void GeneralPasswordField_Open();
    void GeneralPasswordField_EditingFinished();
    void RequireAuthField_Open();
    void RequireAuthField_Action();
    void PushButton1_Action();
    void CheckBox1_Open();
    void CheckBox1_Action();
    void PublishServerManagerDetailsCheckBox_Open();
    void PublishServerManagerDetailsCheckBox_Action();
    void CompanyLogoURL_TextChange();
    void CompanyLogoURL_Open();
    void EnableCompanyLogoCheckBox_Open();
    void EnableCompanyLogoCheckBox_Action();
    void BonjourAdertiseCheckBox_Open();
    void BonjourAdertiseCheckBox_Action();
    void AutoEnableServerField_Open();
    void AutoEnableServerField_Action();

protected:
    void SetupBindings();
    void Event_Open();
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    // Marks a port text the server cannot use.
    void ShowPortValidity();
    bool HasStoredPassword() const;
    // The password field and the note follow the box and the stored password.
    void ShowProtection();

    // The owner ticked the box before any password was stored.
    bool myProtectionAsked = false;
};
