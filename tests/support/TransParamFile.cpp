#include "support/TransParamFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

namespace orvo_test {

std::string ExecutableDir() {
    char path[4096] = {0};
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (n <= 0) {
        return std::string();
    }
    std::string dir(path, static_cast<size_t>(n));
    return dir.substr(0, dir.rfind('/'));
}

bool PlaceTransParamFile(const std::string& xml) {
    const std::string dir = ExecutableDir() + "/StartOfferBat";
    ::mkdir(dir.c_str(), 0755);
    const std::string aside = dir + "/.TransParam.xml." + std::to_string(::getpid());
    {
        std::ofstream f(aside, std::ios::binary | std::ios::trunc);
        f << xml;
        if (!f) {
            return false;
        }
    }
    return std::rename(aside.c_str(), (dir + "/TransParam.xml").c_str()) == 0;
}

const std::string& QuietTransParamXml() {
    static const std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<ROWDATA><ROW><TRANSPLAT_TYPE>F</TRANSPLAT_TYPE><TRANS_CONFIG/><OTHER_CONFIG/><OTHER_CONFIG1/>"
        "</ROW></ROWDATA>\n";
    return xml;
}

}  // namespace orvo_test
