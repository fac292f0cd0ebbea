#include "VxContentStore.h"

VxContentStore::VxContentStore(QObject *parent) : QObject(parent) {}
