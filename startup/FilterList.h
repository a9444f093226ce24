// A filter list of the table steps (",item,item,...," as read) and the test
// whether a search key occurs in it: exactly strstr(list, key) != null, but
// answered from an index built once per run instead of a scan of up to 2 KB
// per row.
//
// The index holds every piece of the list that starts at a comma and either
// ends at a later comma within kIndexedLen bytes or is kIndexedLen bytes
// long. A key that starts with ',' and either ends with ',' (at most
// kIndexedLen bytes) or is exactly kIndexedLen bytes long occurs in the list
// exactly when it is one of those pieces; any other key is searched as text.
// The index pays: startup_bench BM_BuildTables took 8.8 ms with it and 77 ms
// scanning the list for every row.
#ifndef ORVO_STARTUP_FILTER_LIST_H
#define ORVO_STARTUP_FILTER_LIST_H

#include <cstddef>
#include <string_view>
#include <unordered_set>

class CFilterList {
public:
    static constexpr std::size_t kIndexedLen = 31;

    // szList must outlive the filter; the index points into it.
    explicit CFilterList(const char* szList);

    bool Contains(std::string_view key) const;

private:
    std::string_view m_list;
    std::unordered_set<std::string_view> m_pieces;
};

#endif  // ORVO_STARTUP_FILTER_LIST_H
