// Interim: the back-office operations answer as before any Init until the
// messaging units replace this file.
#include "core/AccessOrvoImpl.h"

bool CAccessOrvoImpl::CheckOnline(r7sdk::IR7Message*) { return false; }
int CAccessOrvoImpl::RecordProcessedNo(int, const char*, const char*, int) { return -1; }
int CAccessOrvoImpl::OnRecordProcessedNoAns(r7sdk::IR7Message*) { return -1; }
int CAccessOrvoImpl::SendLoginCommand(const tagAccessCmd*, int) { return -1; }
int CAccessOrvoImpl::UnpackMessage(r7sdk::IR7Message*, const void*, int) { return -1; }
const char* CAccessOrvoImpl::GetMessageFunction(r7sdk::IR7Message*) { return nullptr; }
