#include "startup/FilterList.h"

CFilterList::CFilterList(const char* szList) : m_list(szList) {
    const std::size_t nLen = m_list.size();
    for (std::size_t p = 0; p < nLen; ++p) {
        if (m_list[p] != ',') {
            continue;
        }
        const std::size_t nMax = nLen - p < kIndexedLen ? nLen - p : kIndexedLen;
        for (std::size_t n = 2; n <= nMax; ++n) {
            if (m_list[p + n - 1] == ',' || n == kIndexedLen) {
                m_pieces.insert(m_list.substr(p, n));
            }
        }
    }
}

bool CFilterList::Contains(std::string_view key) const {
    if (key.size() >= 2 && key.size() <= kIndexedLen && key.front() == ',' &&
        (key.back() == ',' || key.size() == kIndexedLen)) {
        return m_pieces.count(key) != 0;
    }
    return m_list.find(key) != std::string_view::npos;
}
