#pragma once

#include <QString>

// The facts about this machine that a support mail needs.
namespace VxSystemProfile {

// The system profile text for support mails.
QString FillSystemData();

} // namespace VxSystemProfile
