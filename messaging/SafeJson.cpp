#include "messaging/SafeJson.h"

#include <cstring>

#include "rapidjson/reader.h"
#include "rapidjson/stream.h"

namespace {

// Forwards the reader's events to the document and ends the parse at the
// first container that opens a level past kMaxJsonDepth, before the reader
// goes down into it: the reader recurses once per level, so this bounds its
// stack as well.
class CDepthCappedHandler {
public:
    explicit CDepthCappedHandler(rapidjson::Document& doc) : m_doc(doc) {}

    bool Null() { return m_doc.Null(); }
    bool Bool(bool b) { return m_doc.Bool(b); }
    bool Int(int i) { return m_doc.Int(i); }
    bool Uint(unsigned u) { return m_doc.Uint(u); }
    bool Int64(int64_t i) { return m_doc.Int64(i); }
    bool Uint64(uint64_t u) { return m_doc.Uint64(u); }
    bool Double(double d) { return m_doc.Double(d); }
    bool RawNumber(const char* str, rapidjson::SizeType n, bool copy) { return m_doc.RawNumber(str, n, copy); }
    bool String(const char* str, rapidjson::SizeType n, bool copy) { return m_doc.String(str, n, copy); }
    bool Key(const char* str, rapidjson::SizeType n, bool copy) { return m_doc.Key(str, n, copy); }
    bool StartObject() { return Enter() && m_doc.StartObject(); }
    bool EndObject(rapidjson::SizeType n) {
        --m_nDepth;
        return m_doc.EndObject(n);
    }
    bool StartArray() { return Enter() && m_doc.StartArray(); }
    bool EndArray(rapidjson::SizeType n) {
        --m_nDepth;
        return m_doc.EndArray(n);
    }

private:
    bool Enter() { return ++m_nDepth <= kMaxJsonDepth; }

    rapidjson::Document& m_doc;
    size_t m_nDepth = 0;
};

// Fills the document it is given from the text; remembers the reader's result.
// The text is copied once into the document's own allocator and parsed in
// place there, so the document's strings point into that copy instead of
// being copied one by one; the copy lives and dies with the document.
struct CCappedParse {
    bool operator()(rapidjson::Document& doc) {
        char* pText = static_cast<char*>(doc.GetAllocator().Malloc(nLen + 1));
        if (pText == nullptr) {
            result.Set(rapidjson::kParseErrorDocumentEmpty, 0);
            return false;
        }
        std::memcpy(pText, pData, nLen);
        pText[nLen] = '\0';
        rapidjson::InsituStringStream is(pText);
        CDepthCappedHandler handler(doc);
        rapidjson::Reader reader;
        result = reader.Parse<rapidjson::kParseInsituFlag>(is, handler);
        return !result.IsError();
    }

    const char* pData;
    size_t nLen;
    rapidjson::ParseResult result;
};

}  // namespace

bool ParseJsonSafe(rapidjson::Document& doc, const char* pData, size_t nLen) {
    static const char kEmpty[] = "";
    if (pData == nullptr) {
        pData = kEmpty;
        nLen = 0;
    }
    // The reader takes a NUL for the end of the text, so "[1]\0[2]" would
    // pass as "[1]"; no JSON text holds a raw NUL, so one within the length
    // makes the body one that does not parse (an empty text reports that).
    if (std::memchr(pData, '\0', nLen) != nullptr) {
        nLen = 0;
    }
    // RapidJSON's reader of a UTF-8 buffer skips the bytes of a byte-order
    // mark at the start, each one on its own; the parse in place does not,
    // so they are skipped here the same way.
    size_t nSkip = 0;
    for (unsigned char cMark : {0xEFu, 0xBBu, 0xBFu}) {
        if (nSkip < nLen && static_cast<unsigned char>(pData[nSkip]) == cMark) {
            ++nSkip;
        }
    }
    // Built in a document of its own, so a success leaves no earlier parse
    // error behind.
    CCappedParse parse{pData + nSkip, nLen - nSkip, {}};
    rapidjson::Document built;
    built.Populate(parse);
    if (!parse.result.IsError()) {
        doc.Swap(built);
        return true;
    }
    // The document, left null, reports the failure as a parse of its own
    // would. The reader stopped just past the bracket that opens the level
    // too deep; the text cut before it leaves containers open, which is a
    // parse error too, and within the cap.
    size_t nParse = nLen;
    if (parse.result.Code() == rapidjson::kParseErrorTermination && parse.result.Offset() > 0) {
        nParse = nSkip + parse.result.Offset() - 1;
    }
    doc.SetNull();
    doc.Parse(pData, nParse);
    return false;
}
