// Any file content as StartOfferBat/TransParam.xml beside the executable:
// the loader gives the empty text or one object of 24 string members in
// their fixed order, and the start-up stage applies it with one of its
// documented results.
#include <rapidjson/document.h>
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "FuzzWorkObject.h"
#include "startup/TransParamXml.h"

using orvo_fuzz::Check;

namespace {

// CheckRendered compares by index, so the position of each name matters: a member moved, added or
// dropped in the loader needs the same change here.
const char* const kMembers[] = {
    "clear_date",      "en_exchange_type", "operator_no",     "trans_name",   "trans_config", "report_status",
    "order_num",       "business_num",     "confirm_num",     "other_config", "en_seat_no",   "en_stock_type",
    "pubdata_num",     "en_branch_no",     "transplat_type",  "sysnode_id",   "queue_type",   "en_confirm_num",
    "en_business_num", "other_config1",    "en_entrust_prop", "trader_id",    "error_no",     "error_info"};

// The result of mkdir is ignored because the directory may remain from an earlier run; if it could
// not be made, the caller's fopen check fails.
std::string FilePath() {
    std::string dir;
    Check(GetExeDirectory(dir));
    std::string sub = dir + "/StartOfferBat";
    ::mkdir(sub.c_str(), 0755);
    return sub + "/TransParam.xml";
}

void CheckRendered(const std::string& text) {
    if (text.empty()) {
        return;
    }
    rapidjson::Document doc;
    doc.Parse(text.c_str(), text.size());
    Check(!doc.HasParseError() && doc.IsArray() && doc.Size() == 1 && doc[0].IsObject());
    const rapidjson::Value& obj = doc[0];
    // This must come before the loop, which indexes kMembers with no bound of its own: a 25th
    // member would read past the array.
    Check(obj.MemberCount() == sizeof(kMembers) / sizeof(kMembers[0]));
    size_t i = 0;
    for (auto it = obj.MemberBegin(); it != obj.MemberEnd(); ++it, ++i) {
        Check(std::strcmp(it->name.GetString(), kMembers[i]) == 0 && it->value.IsString());
    }
    // Lookup by name needs the member to exist, which the loop has just established for both.
    Check(std::strcmp(obj["error_no"].GetString(), "0") == 0 && std::strcmp(obj["error_info"].GetString(), " ") == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string strPath = FilePath();
    orvo_fuzz::InstallFormattingLog();
    // Mode "wb" truncates, so a short input keeps no tail of a longer one before it.
    FILE* pFile = std::fopen(strPath.c_str(), "wb");
    Check(pFile != nullptr);
    Check(std::fwrite(data, 1, size, pFile) == size);
    // Closing flushes the buffered bytes, so it has to precede the load below.
    std::fclose(pFile);

    CAccessOrvoImpl obj;
    CAccessOrvoImplProbe::SetTransName(obj, "CH1");
    CheckRendered(CAccessOrvoImplProbe::LoadTransParamXml(obj));

    CConfigInterface* pConfig = CAccessOrvoImplProbe::GiveConfig(obj);
    pConfig->SetInt("CH1", "load_model", 1);
    int iResult = obj.GetTransParam();
    // For example, -5 and -13 pass, while -4 and -14 fail.
    Check(iResult == 0 || iResult == -1 || (iResult <= -5 && iResult >= -13));
    return 0;
}
