#pragma once

#include <QWidget>

class QLabel;
class QPlainTextEdit;

// The window "System profile": the system profile text, read-only, for the
// owner to copy into a mail to the maker's support.
class ProfileWindow : public QWidget
{
    Q_OBJECT
public:
    explicit ProfileWindow(QWidget *parent = nullptr);

    // The text that heads the profile, with the support address.
    static QString Introduction();

    QPlainTextEdit *SysDataField;
    QLabel *StaticText1;

protected:
    bool Event_KeyDown(const QString &key);
    void Event_Open();
    void keyPressEvent(QKeyEvent *event) override;
};
