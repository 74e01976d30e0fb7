/*
 * Turns PFF headers and table records into their little-endian file bytes and back, at the offsets
 * the layout header fixes. Encoding goes word by word, so the host's byte order never matters on
 * the way out. A record is decoded by copying its 36 bytes straight into the struct, then swapping
 * words only on a big-endian host.
 */
#include "archive/pff_format.h"

#include "platform/bytes.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace shx {

namespace {

// Lowest byte first: 0x12345678 becomes the bytes 78 56 34 12.
void PutWord(char* at, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<char>(value >> (8 * i));
}

uint32_t WordAt(const char* at) {
    return LoadLe32(reinterpret_cast<const unsigned char*>(at));
}

} // namespace

// Compares only the three bytes of PffSignature, so the fourth signature byte may hold anything.
bool HasPffSignature(const std::array<char, 4>& signature) {
    return std::equal(PffSignature.begin(), PffSignature.end(), signature.begin());
}

PffHeaderBytes EncodeHeader(const PffHeaderWords& header) {
    PffHeaderBytes bytes{};
    PutWord(bytes.data(), header.Word0);
    std::copy(header.Signature.begin(), header.Signature.end(), bytes.begin() + PffSignatureAt);
    PutWord(bytes.data() + PffCountAt, header.FatCount);
    PutWord(bytes.data() + PffRecordSizeAt, header.RecordSizeWord);
    PutWord(bytes.data() + PffTableOffsetAt, header.FatOffset);
    return bytes;
}

PffHeaderWords DecodeHeader(const PffHeaderBytes& bytes) {
    PffHeaderWords header;
    header.Word0 = WordAt(bytes.data());
    std::copy_n(bytes.begin() + PffSignatureAt, header.Signature.size(), header.Signature.begin());
    header.FatCount = WordAt(bytes.data() + PffCountAt);
    header.RecordSizeWord = WordAt(bytes.data() + PffRecordSizeAt);
    header.FatOffset = WordAt(bytes.data() + PffTableOffsetAt);
    return header;
}

void EncodeRecord(const tPFFfatEntry& record, char* at) {
    PutWord(at + PffStatusAt, record.Status);
    PutWord(at + PffDataOffsetAt, record.DataOffset);
    PutWord(at + PffDataSizeAt, record.DataSize);
    PutWord(at + PffAttributesAt, record.Attributes);
    // All 12 name bytes are copied as they are, NUL padding included.
    std::memcpy(at + PffNameAt, record.Name, sizeof record.Name);
    PutWord(at + PffGameAttrAt, record.GameAttr);
    PutWord(at + PffSpareAt, record.Spare);
}

tPFFfatEntry DecodeRecord(const char* at) {
    tPFFfatEntry record;
    // Valid because the layout's static_asserts pin the struct to the 36-byte file record.
    std::memcpy(&record, at, sizeof record);
    RecordToHostOrder(record);
    return record;
}

void RecordToHostOrder(tPFFfatEntry& record) {
    // Skipped at compile time on little-endian hosts, where file order is host order.
    if constexpr (std::endian::native == std::endian::big) {
        for (uint32_t* word : {&record.Status, &record.DataOffset, &record.DataSize,
                               &record.Attributes, &record.GameAttr, &record.Spare})
            *word = LoadLe32(reinterpret_cast<const unsigned char*>(word));
    }
}

std::string EncodeTable(const std::vector<tPFFfatEntry>& table) {
    // Zero-filled, with records back to back; an empty table gives an empty string.
    std::string bytes(table.size() * PffRecordSize, '\0');
    char* at = bytes.data();
    for (const tPFFfatEntry& record : table) {
        EncodeRecord(record, at);
        at += PffRecordSize;
    }
    return bytes;
}

} // namespace shx
