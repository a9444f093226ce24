// Interim: until the start-up units replace this file, Init ends after
// Connect, so the stage has nothing to do.
#include "core/AccessOrvoImpl.h"

int CAccessOrvoImpl::InitOfferParams() { return 0; }
int CAccessOrvoImpl::GetTransParam() { return 0; }
int CAccessOrvoImpl::ParseConfigText(const char*, const char*, CConfigInterface*) { return -1; }
std::string CAccessOrvoImpl::_RequestTransParam() { return std::string(); }
std::string CAccessOrvoImpl::_LoadTransParamXml() { return std::string(); }
int CAccessOrvoImpl::_GetBrachTable() { return 0; }
int CAccessOrvoImpl::_GetBranchPrefix() { return 0; }
int CAccessOrvoImpl::_GetSeatProp() { return 0; }
int CAccessOrvoImpl::_AllocSeatTables(const unsigned&) { return 0; }
