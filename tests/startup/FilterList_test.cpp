// The filter index answers exactly as a substring search of the list would.
#include "startup/FilterList.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// The reference answer. strstr finds an empty key in any list, so the filter has to report it as
// contained too.
bool Searched(const std::string& list, const std::string& key) {
    return std::strstr(list.c_str(), key.c_str()) != nullptr;
}

// Besides whole entries such as ",001," the keys cover several entries at once, parts of an entry,
// and texts without commas. Against the entry of 40 's', a comma with 30 or 35 's' is found, but
// 29 's' closed by a comma is not.
TEST(FilterList, AnswersAsTheSearchForEveryKeyShape) {
    const std::vector<std::string> lists = {
        ",,",
        ",001,002,",
        ",001, 002,,0010,",
        "," + std::string(40, 's') + ",x,",
        ",a,b,c,d,e,f,g,h,i,j,k,l,m,n,o,p,q,r,s,t,u,v,w,x,y,z,",
        ",8888,9999,",
    };
    const std::vector<std::string> keys = {
        ",,",
        ",001,",
        ",002,",
        ", 002,",
        ",01,",
        ",0010,",
        ",001,002,",
        ",a,b,c,",
        ",9999,",
        ",8888,",
        ",0,",
        ",x,",
        ",",
        "",
        "001",
        ",001",
        "," + std::string(30, 's'),
        "," + std::string(29, 's') + ",",
        "," + std::string(30, 't'),
        "," + std::string(35, 's'),
        ",a,b,c,d,e,f,g,h,i,j,k,l,m,n,o,",
    };
    for (const std::string& list : lists) {
        const CFilterList filter(list.c_str());
        for (const std::string& key : keys) {
            EXPECT_EQ(filter.Contains(key), Searched(list, key)) << "list [" << list << "] key [" << key << "]";
        }
    }
}

TEST(FilterList, AgreesWithTheSearchOnRandomListsAndKeys) {
    // The fixed seed repeats the same lists and keys on every run, so a failure can be reproduced.
    std::mt19937 rng(7);
    // Three of the seven characters are commas, which makes empty and very short entries frequent.
    // The - 1 below leaves out the terminating NUL.
    const char alphabet[] = ",,,01a ";
    auto text = [&](size_t n) {
        std::string s;
        for (size_t i = 0; i < n; ++i) s += alphabet[rng() % (sizeof(alphabet) - 1)];
        return s;
    };
    for (int round = 0; round < 200; ++round) {
        const std::string list = "," + text(rng() % 80) + ",";
        const CFilterList filter(list.c_str());
        for (int k = 0; k < 50; ++k) {
            std::string key = "," + text(rng() % 33);
            // About half of the keys end in a comma, at most 30 + 1 = 31 characters. The next line
            // cuts the others, up to 33 long, to the same limit.
            if (rng() % 2) key = key.substr(0, 30) + ",";
            key = key.substr(0, 31);
            EXPECT_EQ(filter.Contains(key), Searched(list, key)) << "list [" << list << "] key [" << key << "]";
        }
    }
}

}  // namespace
