#include "startup/FilterList.h"

std::uint64_t CFilterList::Hash(std::string_view text) {
    std::uint64_t h = 14695981039346656037ull;  // FNV-1a
    for (char c : text) {
        h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    }
    return h;
}

template <typename Visit>
void CFilterList::ForEachPiece(Visit visit) const {
    const std::size_t nLen = m_list.size();
    for (std::size_t p = 0; p < nLen; ++p) {
        if (m_list[p] != ',') {
            continue;
        }
        const std::size_t nMax = nLen - p < kIndexedLen ? nLen - p : kIndexedLen;
        for (std::size_t n = 2; n <= nMax; ++n) {
            if (m_list[p + n - 1] == ',' || n == kIndexedLen) {
                visit(m_list.substr(p, n));
            }
        }
    }
}

CFilterList::CFilterList(const char* szList) : m_list(szList) {
    std::size_t nPieces = 0;
    ForEachPiece([&](std::string_view) { ++nPieces; });
    if (nPieces == 0) {
        return;
    }
    std::size_t nSlots = 16;
    while (nSlots < 2 * nPieces) {
        nSlots *= 2;
    }
    m_slots.assign(nSlots, std::string_view());
    m_mask = nSlots - 1;
    ForEachPiece([&](std::string_view piece) {
        for (std::size_t i = Hash(piece) & m_mask;; i = (i + 1) & m_mask) {
            if (m_slots[i].empty()) {
                m_slots[i] = piece;
                return;
            }
            if (m_slots[i] == piece) {
                return;
            }
        }
    });
}

bool CFilterList::Contains(std::string_view key) const {
    if (key.size() >= 2 && key.size() <= kIndexedLen && key.front() == ',' &&
        (key.back() == ',' || key.size() == kIndexedLen)) {
        if (m_slots.empty()) {
            return false;
        }
        for (std::size_t i = Hash(key) & m_mask;; i = (i + 1) & m_mask) {
            if (m_slots[i].empty()) {
                return false;
            }
            if (m_slots[i] == key) {
                return true;
            }
        }
    }
    return m_list.find(key) != std::string_view::npos;
}
