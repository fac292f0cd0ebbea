#include "DNSServiceBrowseMBS.h"

#include "DNSServiceClient.h"

bool DNSServiceBrowseMBS::Available() const { return DNSServiceClient::Shared()->Client() != nullptr; }
