// Interim: until the start-up units replace this file, Init ends after
// Connect, so the stage has nothing to do.
#include "core/AccessOrvoImpl.h"

int CAccessOrvoImpl::InitOfferParams() { return 0; }
int CAccessOrvoImpl::GetTransParam() { return 0; }
std::string CAccessOrvoImpl::_RequestTransParam() { return std::string(); }
int CAccessOrvoImpl::_GetBrachTable() { return 0; }
int CAccessOrvoImpl::_GetBranchPrefix() { return 0; }
int CAccessOrvoImpl::_GetSeatProp() { return 0; }
int CAccessOrvoImpl::_AllocSeatTables(const unsigned&) { return 0; }
