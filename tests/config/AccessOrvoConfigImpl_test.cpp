#include "config/AccessOrvoConfigImpl.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "rapidjson/document.h"
#include "startup/StartupRequest.h"
#include "support/SdkFactory.h"
#include "tests/support/FakeR7Config.h"

namespace {

using namespace std::chrono_literals;
using orvo_test::CFakeR7Config;
using ::testing::_;
using ::testing::Return;
using ::testing::StrEq;
using ::testing::StrictMock;

class MockConfig : public r7sdk::IR7Config {
public:
    MOCK_METHOD(int, QueryInterface, (std::uintptr_t, std::uintptr_t), (override));
    MOCK_METHOD(int, AddRef, (), (override));
    MOCK_METHOD(int, Release, (), (override));
    MOCK_METHOD(int, FirstOperation, (std::uintptr_t), (override));
    MOCK_METHOD(int, SecondOperation, (std::uintptr_t), (override));
    MOCK_METHOD(const char*, GetString, (const char*, const char*, const char*), (override));
    MOCK_METHOD(int, GetInt, (const char*, const char*, int), (override));
    MOCK_METHOD(int, SetString, (const char*, const char*, const char*), (override));
    MOCK_METHOD(int, SetInt, (const char*, const char*, int), (override));
};

// The adapter takes its SDK object from NewConfig; each test says which.
r7sdk::IR7Config* g_pNextConfig = nullptr;
r7sdk::IR7Config* NextConfig() { return g_pNextConfig; }

class ConfigAdapterTest : public ::testing::Test {
protected:
    void SetUp() override {
        tagSdkFactory factory = DefaultSdkFactory();
        factory.pfnNewConfig = &NextConfig;
        m_previous = SetSdkFactory(factory);
    }
    void TearDown() override {
        SetSdkFactory(m_previous);
        g_pNextConfig = nullptr;
    }
    std::unique_ptr<CAccessOrvoConfigImpl> MakeAdapter(r7sdk::IR7Config* pInner) {
        g_pNextConfig = pInner;
        return std::make_unique<CAccessOrvoConfigImpl>();
    }

    tagSdkFactory m_previous{};
};

TEST_F(ConfigAdapterTest, KeepsTheSdkObjectAndGivesBackOneReference) {
    StrictMock<MockConfig> inner;
    auto adapter = MakeAdapter(&inner);
    EXPECT_EQ(adapter->GetInnerConfig(), &inner);

    EXPECT_CALL(inner, AddRef()).WillOnce(Return(1)).WillOnce(Return(2));
    EXPECT_EQ(adapter->AddRef(), 1);
    EXPECT_EQ(adapter->AddRef(), 2);
    ::testing::Mock::VerifyAndClearExpectations(&inner);

    EXPECT_CALL(inner, Release()).WillOnce(Return(1));
    adapter.reset();
}

TEST_F(ConfigAdapterTest, ForwardsEveryEntryOperationWithItsResult) {
    StrictMock<MockConfig> inner;
    auto adapter = MakeAdapter(&inner);
    const char* const kOwnedText = "text owned by the SDK";

    EXPECT_CALL(inner, FirstOperation(std::uintptr_t{0x1234})).WillOnce(Return(11));
    EXPECT_CALL(inner, SecondOperation(std::uintptr_t{0x5678})).WillOnce(Return(-12));
    EXPECT_CALL(inner, GetString(StrEq("chan"), StrEq("operator_no"), StrEq("dflt"))).WillOnce(Return(kOwnedText));
    EXPECT_CALL(inner, GetInt(StrEq("chan"), StrEq("product_type"), 1)).WillOnce(Return(4));
    EXPECT_CALL(inner, SetString(StrEq("safe"), StrEq("safe_level"), StrEq("none"))).WillOnce(Return(-3));
    EXPECT_CALL(inner, SetInt(StrEq("r7sdk"), StrEq("event_count"), 20)).WillOnce(Return(5));

    EXPECT_EQ(adapter->CallFirstOperation(0x1234), 11);
    EXPECT_EQ(adapter->CallSecondOperation(0x5678), -12);
    // The SDK's own text, not a copy.
    EXPECT_EQ(adapter->GetString("chan", "operator_no", "dflt"), kOwnedText);
    EXPECT_EQ(adapter->GetInt("chan", "product_type", 1), 4);
    EXPECT_EQ(adapter->SetString("safe", "safe_level", "none"), -3);
    EXPECT_EQ(adapter->SetInt("r7sdk", "event_count", 20), 5);

    EXPECT_CALL(inner, Release()).WillOnce(Return(0));
}

TEST_F(ConfigAdapterTest, AddressEntryTravelsAsDecimalTextOfTheWholeAddress) {
    StrictMock<MockConfig> inner;
    auto adapter = MakeAdapter(&inner);
    const std::intptr_t kAddress = static_cast<std::intptr_t>(0x00007f12345678a0LL);

    EXPECT_CALL(inner, SetString(StrEq("chan"), StrEq("branch_info"), StrEq("139716164221088"))).WillOnce(Return(0));
    EXPECT_EQ(adapter->SetPtrValue("chan", "branch_info", kAddress), 0);
    EXPECT_CALL(inner, GetString(StrEq("chan"), StrEq("branch_info"), StrEq(""))).WillOnce(Return("139716164221088"));
    EXPECT_EQ(adapter->GetPtrValue("chan", "branch_info"), kAddress);

    EXPECT_CALL(inner, Release()).WillOnce(Return(0));
}

TEST_F(ConfigAdapterTest, AddressRoundTripKeepsEveryBit) {
    CFakeR7Config inner;
    auto adapter = MakeAdapter(&inner);
    int local = 0;
    auto heap = std::make_unique<long>(0);
    const std::vector<std::intptr_t> kValues = {
        reinterpret_cast<std::intptr_t>(&local),
        reinterpret_cast<std::intptr_t>(heap.get()),
        static_cast<std::intptr_t>(0x0000000100000000LL),  // one past the int range
        static_cast<std::intptr_t>(0x00007fffffffffffLL),
        INTPTR_MAX,
        INTPTR_MIN,
        -1,
        0,
    };
    for (std::intptr_t value : kValues) {
        SCOPED_TRACE(value);
        adapter->SetPtrValue("chan", "seats_point", value);
        EXPECT_EQ(adapter->GetPtrValue("chan", "seats_point"), value);
    }
}

TEST_F(ConfigAdapterTest, AddressEntryReadsZeroUnlessItHoldsOneWholeNumber) {
    CFakeR7Config inner;
    auto adapter = MakeAdapter(&inner);
    EXPECT_EQ(adapter->GetPtrValue("chan", "never_written"), 0);

    const std::vector<std::pair<const char*, std::intptr_t>> kTexts = {
        {"", 0},
        {"abc", 0},
        {"12abc", 0},
        {"99999999999999999999999", 0},  // out of range
        {"305419896", 305419896},
        {"-42", -42},
    };
    for (const auto& [szText, expected] : kTexts) {
        SCOPED_TRACE(szText);
        adapter->SetString("chan", "branch_info", szText);
        EXPECT_EQ(adapter->GetPtrValue("chan", "branch_info"), expected);
    }
    // An address that a host wrote as an integer entry reads back too.
    adapter->SetInt("chan", "seatno_int", 0x12345678);
    EXPECT_EQ(adapter->GetPtrValue("chan", "seatno_int"), 0x12345678);
}

TEST_F(ConfigAdapterTest, TextEntryReadsAsItsInteger) {
    CFakeR7Config inner;
    auto adapter = MakeAdapter(&inner);
    adapter->SetString("chan", "wt", "1");
    EXPECT_EQ(adapter->GetInt("chan", "wt", 0), 1);
    EXPECT_EQ(adapter->GetInt("chan", "multicenter", 0), 0);
}

TEST_F(ConfigAdapterTest, WithoutAnSdkObjectReadsGiveTheDefaultAndWritesFail) {
    auto adapter = MakeAdapter(nullptr);
    EXPECT_EQ(adapter->GetInnerConfig(), nullptr);
    EXPECT_EQ(adapter->AddRef(), 0);
    const char* const kDefault = "dflt";
    EXPECT_EQ(adapter->GetString("chan", "operator_no", kDefault), kDefault);
    EXPECT_EQ(adapter->GetInt("chan", "product_type", 7), 7);
    EXPECT_EQ(adapter->GetPtrValue("chan", "branch_info"), 0);
    EXPECT_EQ(adapter->SetString("chan", "a", "b"), -1);
    EXPECT_EQ(adapter->SetInt("chan", "a", 1), -1);
    EXPECT_EQ(adapter->SetPtrValue("chan", "a", 1), -1);
    EXPECT_EQ(adapter->CallFirstOperation(0), -1);
    EXPECT_EQ(adapter->CallSecondOperation(0), -1);
    adapter.reset();  // releases nothing, and does not fail
}

TEST_F(ConfigAdapterTest, ConcurrentCallsReachTheSdkObjectOneAtATime) {
    CFakeR7Config inner;
    auto adapter = MakeAdapter(&inner);
    constexpr int kRounds = 2000;
    std::thread writer([&] {
        for (int i = 0; i < kRounds; ++i) {
            adapter->SetString("chan", "wt", i % 2 ? "1" : "0");
            adapter->SetPtrValue("chan", "branch_info", i);
        }
    });
    std::thread reader([&] {
        for (int i = 0; i < kRounds; ++i) {
            int wt = adapter->GetInt("chan", "wt", 0);
            EXPECT_TRUE(wt == 0 || wt == 1);
            adapter->GetPtrValue("chan", "branch_info");
        }
    });
    writer.join();
    reader.join();
    EXPECT_EQ(inner.MostInsideAtOnce(), 1);
}

TEST_F(ConfigAdapterTest, ReferenceAndInnerObjectAreReachableWhileTheLockIsHeld) {
    StrictMock<MockConfig> inner;
    auto adapter = MakeAdapter(&inner);
    std::promise<void> entered;
    std::promise<void> leave;
    std::shared_future<void> leaveFuture = leave.get_future().share();
    EXPECT_CALL(inner, GetInt(_, _, _)).WillOnce([&](const char*, const char*, int) {
        entered.set_value();
        leaveFuture.wait();
        return 0;
    });
    EXPECT_CALL(inner, AddRef()).WillOnce(Return(2));

    std::thread holder([&] { adapter->GetInt("chan", "wt", 0); });
    entered.get_future().wait();
    auto other =
        std::async(std::launch::async, [&] { return std::make_pair(adapter->GetInnerConfig(), adapter->AddRef()); });
    bool bDone = other.wait_for(5s) == std::future_status::ready;
    leave.set_value();
    holder.join();
    ASSERT_TRUE(bDone) << "GetInnerConfig or AddRef waited for the entry lock";
    auto result = other.get();
    EXPECT_EQ(result.first, &inner);
    EXPECT_EQ(result.second, 2);

    EXPECT_CALL(inner, Release()).WillOnce(Return(0));
}

// The SDK's own store, with every read of a present text followed at once
// by one rewrite of the same entry: the write that another thread (the host,
// the SDK) may make between a caller's read and its use.
class RewriteAfterReadConfig : public r7sdk::IR7Config {
public:
    RewriteAfterReadConfig() : m_pInner(NewConfig()) { m_pInner->AddRef(); }
    ~RewriteAfterReadConfig() override { m_pInner->Release(); }
    int QueryInterface(std::uintptr_t, std::uintptr_t) override { return -1; }
    int AddRef() override { return ++m_nRefs; }
    int Release() override { return --m_nRefs; }
    int FirstOperation(std::uintptr_t) override { return 0; }
    int SecondOperation(std::uintptr_t) override { return 0; }
    const char* GetString(const char* section, const char* entry, const char* defaultValue) override {
        const char* szText = m_pInner->GetString(section, entry, defaultValue);
        if (szText != defaultValue) {
            m_pInner->SetString(section, entry, "rewritten");
        }
        return szText;
    }
    int GetInt(const char* section, const char* entry, int defaultValue) override {
        return m_pInner->GetInt(section, entry, defaultValue);
    }
    int SetString(const char* section, const char* entry, const char* value) override {
        return m_pInner->SetString(section, entry, value);
    }
    int SetInt(const char* section, const char* entry, int value) override {
        return m_pInner->SetInt(section, entry, value);
    }

private:
    r7sdk::IR7Config* m_pInner;
    std::atomic<int> m_nRefs{0};
};

TEST_F(ConfigAdapterTest, TextsReadBeforeARewriteAreIntactWhereThePlugInUsesThem) {
    RewriteAfterReadConfig inner;
    auto adapter = MakeAdapter(&inner);
    const std::map<std::string, std::string> kHead = {
        {"op_branch_no", "8001"}, {"operator_no", "op-ctr"}, {"op_password", "pw-ctr"}, {"op_station", "st-ctr"}};
    for (const auto& entry : kHead) {
        ASSERT_EQ(adapter->SetString("chan", entry.first.c_str(), entry.second.c_str()), 0);
    }
    auto table = std::make_unique<char[]>(8);
    const std::intptr_t kAddress = reinterpret_cast<std::intptr_t>(table.get());
    ASSERT_EQ(adapter->SetPtrValue("chan", "branch_info", kAddress), 0);

    // The head of every start-up request, as the plug-in writes it.
    rapidjson::StringBuffer body;
    rapidjson::Writer<rapidjson::StringBuffer> writer(body);
    WriteOperatorHead(writer, adapter.get(), "chan");
    writer.EndObject();
    rapidjson::Document doc;
    doc.Parse(body.GetString(), body.GetSize());
    ASSERT_TRUE(doc.IsObject()) << body.GetString();
    for (const auto& entry : kHead) {
        SCOPED_TRACE(entry.first);
        ASSERT_TRUE(doc.HasMember(entry.first.c_str()));
        EXPECT_EQ(std::string(doc[entry.first.c_str()].GetString()), entry.second);
        EXPECT_STREQ(adapter->GetString("chan", entry.first.c_str(), ""), "rewritten");
    }
    EXPECT_EQ(adapter->GetPtrValue("chan", "branch_info"), kAddress);
}

// Against the SDK's own configuration object, as Init uses it.
class ConfigAdapterOverSdkTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_previous = SetSdkFactory(DefaultSdkFactory());
        m_pAdapter = std::make_unique<CAccessOrvoConfigImpl>();
        ASSERT_NE(m_pAdapter->GetInnerConfig(), nullptr);
        m_pAdapter->AddRef();
    }
    void TearDown() override {
        m_pAdapter.reset();
        SetSdkFactory(m_previous);
    }

    tagSdkFactory m_previous{};
    std::unique_ptr<CAccessOrvoConfigImpl> m_pAdapter;
};

TEST_F(ConfigAdapterOverSdkTest, AddressEntriesKeepTheWholeAddress) {
    auto table = std::make_unique<char[]>(64);
    const std::intptr_t kAddress = reinterpret_cast<std::intptr_t>(table.get());
    EXPECT_EQ(m_pAdapter->GetPtrValue("chan", "branch_info"), 0);
    m_pAdapter->SetPtrValue("chan", "branch_info", kAddress);
    EXPECT_EQ(m_pAdapter->GetPtrValue("chan", "branch_info"), kAddress);
    m_pAdapter->SetPtrValue("chan", "seats_point", static_cast<std::intptr_t>(0x00007ffe00000010LL));
    EXPECT_EQ(m_pAdapter->GetPtrValue("chan", "seats_point"), static_cast<std::intptr_t>(0x00007ffe00000010LL));
    EXPECT_EQ(m_pAdapter->GetPtrValue("other", "branch_info"), 0);
    // A host that reads the entry as text sees the decimal address.
    EXPECT_STREQ(m_pAdapter->GetString("chan", "branch_info", ""), std::to_string(kAddress).c_str());
}

TEST_F(ConfigAdapterOverSdkTest, EntriesReadBackAsThePlugInRelies) {
    EXPECT_STREQ(m_pAdapter->GetString("chan", "operator_no", "dflt"), "dflt");
    EXPECT_EQ(m_pAdapter->GetInt("chan", "product_type", 1), 1);
    m_pAdapter->SetString("chan", "wt", "1");
    EXPECT_EQ(m_pAdapter->GetInt("chan", "wt", 0), 1);
    m_pAdapter->SetInt("r7sdk", "event_count", 20);
    EXPECT_EQ(m_pAdapter->GetInt("r7sdk", "event_count", 0), 20);
    m_pAdapter->SetInt("chan", "seats_count", 3);
    EXPECT_EQ(m_pAdapter->GetPtrValue("chan", "seats_count"), 3);
}

TEST_F(ConfigAdapterOverSdkTest, DestructorGivesBackExactlyOneReference) {
    r7sdk::IR7Config* pInner = m_pAdapter->GetInnerConfig();
    EXPECT_EQ(m_pAdapter->AddRef(), 2);  // the test's own, beside Init's
    m_pAdapter.reset();
    // Only the test's reference is left: this Release is the last.
    EXPECT_EQ(pInner->AddRef(), 2);
    EXPECT_EQ(pInner->Release(), 1);
    EXPECT_EQ(pInner->Release(), 0);
}

}  // namespace
