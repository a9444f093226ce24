// Keeps passwords off the terminal: everything the host prints goes through
// here first. The plug-in masks its own trace lines; the host does not rely
// on that, since a trace or a delivered body is shown as it arrives.
#ifndef ORVO_HOST_PASSWORD_MASK_H
#define ORVO_HOST_PASSWORD_MASK_H

#include <string>

namespace orvo_host {

extern const char* const kPasswordMask;  // "******"

// True for a key that names a secret: it contains "password" in any case.
bool IsPasswordKey(const std::string& key);

// In JSON-shaped text, the string value of every member whose name contains
// "password" becomes six asterisks; every other byte stays as it was.
std::string MaskPasswordMembers(const std::string& text);

// Every occurrence of the secret becomes six asterisks. Secrets shorter than
// four characters are left alone: masking "1" would blank every digit.
std::string MaskSecret(const std::string& text, const std::string& secret);

}  // namespace orvo_host

#endif  // ORVO_HOST_PASSWORD_MASK_H
