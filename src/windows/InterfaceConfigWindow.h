#pragma once

#include <QWidget>

class QCheckBox;
class QLabel;
class QTabWidget;

// Chooses which features and page controls the web site offers the
// browsers. Each box is one setting, stored the moment it is clicked; the
// server reads it for the next page.
class InterfaceConfigWindow : public QWidget
{
    Q_OBJECT
public:
    explicit InterfaceConfigWindow(QWidget *parent = nullptr);

    QTabWidget *TabPanel1;
    QLabel *StaticText1;
    QCheckBox *SearchFeature;
    QLabel *StaticText2;
    QCheckBox *HSplitControl;
    QCheckBox *VSplitControl;
    QCheckBox *BirthdayFeature;
    QCheckBox *FriendServersControl;

public Q_SLOTS:
    void SearchFeature_Action();
    void HSplitControl_Action();
    void VSplitControl_Action();
    void BirthdayFeature_Action();
    void FriendServersControl_Action();

protected:
    void Event_Open();
    void showEvent(QShowEvent *event) override;
};
