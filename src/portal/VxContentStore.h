#pragma once

#include <QObject>

// The content store of locale-dependent page properties; starts empty.
class VxContentStore : public QObject
{
    Q_OBJECT
public:
    explicit VxContentStore(QObject *parent = nullptr);
};
