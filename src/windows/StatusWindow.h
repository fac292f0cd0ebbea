#pragma once

#include "core/VxStatusWindowAccess.h"

#include <QWidget>

class QCheckBox;
class QListWidget;

// The main window: the server switch and the status lines.
class StatusWindow : public QWidget, public VxStatusWindowAccess
{
    Q_OBJECT
public:
    explicit StatusWindow(QWidget *parent = nullptr);
    static StatusWindow *instance();

    void SetStatus(const QString &message) override;
    void ShowWindow() override { show(); }
    bool ServerEnabledValue() const override;
    void SetServerEnabledValue(bool value) override;

    QCheckBox *ServerEnabledCheckBox;
    QListWidget *StatusList;

public Q_SLOTS:
    void ServerEnabledCheckBox_Action();
};
