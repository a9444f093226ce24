// Conversions for tests: what the plug-in hands the host is GBK, what the
// tests write is UTF-8.
#ifndef ORVO_TESTS_SUPPORT_GBK_H
#define ORVO_TESTS_SUPPORT_GBK_H

#include <string>

namespace orvo_test {

// A byte that does not convert becomes '?', so a broken text still shows.
std::string GbkToUtf8(const std::string& gbk);
std::string Utf8ToGbk(const std::string& utf8);

}  // namespace orvo_test

#endif
