#include "VxInstanceDetector.h"

VxInstanceDetector::VxInstanceDetector(QObject *parent) : QObject(parent) {}

void VxInstanceDetector::Bind(int port) { Q_UNUSED(port); }

void VxInstanceDetector::Register(const QString &groupName) { Q_UNUSED(groupName); }

void VxInstanceDetector::UpdateMemberList() {}

void VxInstanceDetector::SetURLAndNameForme(const QString &url, const QString &name)
{
    Q_UNUSED(url);
    Q_UNUSED(name);
}
