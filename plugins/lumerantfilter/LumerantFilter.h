#pragma once

// The C interface of an import filter library "LumerantFilter": five entry points that hand
// the invoice book one fixed binary record of 488 bytes per invoice (layout in
// invoicebook/uLumerantFilterImport.h). Texts are length-prefixed 8-bit strings passed by
// address: byte 0 holds the length, the characters follow (at most 255).
//
//   InitDLL(text, window)    called at the start of every import (the program passes an
//                            empty text and its main window's id)
//   GetCount(fileName)       the number of records of the import; 0 = nothing to import,
//                            negative = unknown
//   GetData(record)          fills the 488-byte buffer with the next record; the low byte
//                            of the result is nonzero while a record was delivered
//   GetVersionInfo(buffer)   writes the library's version into a 256-byte buffer
//   ExitDLL()                called once when the program ends
//
// The library shipped with the program serves the records of a file: GetCount's name is
// looked up in the folder that the environment variable LUMERANT_FILTER_DIR names (else in
// the current folder); the file is a plain sequence of records. A file whose size is no
// multiple of the record size ends in the middle of its last record: that record is
// counted but not served, so the program, given fewer records than counted, can say where
// the file ends. LUMERANT_FILTER_COUNT, when set, replaces the count it answers (for tests
// of the unknown count).

#include <cstdint>

#define LUMERANTFILTER_EXPORT __attribute__((visibility("default")))

extern "C" {

LUMERANTFILTER_EXPORT void InitDLL(const unsigned char *text, std::uintptr_t window);
LUMERANTFILTER_EXPORT std::int32_t GetCount(const unsigned char *fileName);
LUMERANTFILTER_EXPORT std::int32_t GetData(unsigned char *record);
LUMERANTFILTER_EXPORT void GetVersionInfo(unsigned char *buffer);
LUMERANTFILTER_EXPORT void ExitDLL();
}
