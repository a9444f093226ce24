// Hides password values in a message body before it is traced.
//
// The text is scanned as JSON tokens, without a full parse, so a body that
// was cut or is not JSON at all is still masked as far as it goes. A member
// is a double-quoted name, optional white space, a colon, optional white
// space and a value. When the name holds "password" (in any letter case) a
// string value becomes six asterisks between its quotes, whatever its
// length; a bare number becomes six asterisks too, since a numeric password
// is just as secret. A string value that never ends is masked to the end of
// the text. Everything else is copied unchanged, NUL bytes included.
#ifndef ORVO_SUPPORT_PASSWORD_MASK_H
#define ORVO_SUPPORT_PASSWORD_MASK_H

#include <cstddef>
#include <string>

std::string MaskPasswordValues(const char* pText, size_t nLen);

#endif  // ORVO_SUPPORT_PASSWORD_MASK_H
