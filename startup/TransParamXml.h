// What the TransParam.xml loader needs from the system and the parser: the
// executable's directory, the thread's last system error, and the walk past
// comment nodes.
#ifndef ORVO_STARTUP_TRANS_PARAM_XML_H
#define ORVO_STARTUP_TRANS_PARAM_XML_H

#include <libxml/tree.h>

#include <string>

// The directory of the running executable (its path up to the last '/',
// without it). False, leaving strDir unchanged and storing the system error
// in *pErr when pErr is given, when the path cannot be had.
bool GetExeDirectory(std::string& strDir, int* pErr = nullptr);

// The calling thread's last system error code.
int GetLastErrorCode();

// The first node from pNode on, along the next-sibling links, that is null,
// has no name, or is not named "comment".
xmlNodePtr SkipXmlComment(xmlNodePtr pNode);

#endif  // ORVO_STARTUP_TRANS_PARAM_XML_H
