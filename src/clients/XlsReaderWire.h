#pragma once

// What the .xls reader process (velvena-xls-reader) writes to its standard output, and the
// program reads back. The spreadsheet library it uses cannot be trusted with a hostile book, so
// it runs in a process of its own; the program checks every byte of what comes back.
//
// All numbers little-endian. The stream starts with kXlsWireMagic, then records, each a tag byte:
//   'N' u32 length, bytes          the first sheet's name, UTF-8
//   'D' u32 rows, u32 columns      the sheet's size; before any cell
//   'C' u32 row, u32 column, u8 XlsCellType, then the value:
//        Int: i64; Double: the 8 bytes of an IEEE double; NoResult: nothing;
//        Formatted: the 8 bytes of an IEEE double, u16 number format id, u32 length, UTF-8 bytes
//        of the book's own code for that format (none for a built-in format);
//        the others: u32 length, UTF-8 bytes (Error: how a cell shows the error, "#DIV/0!")
//   'M' u8 1 or 0                  whether the book counts its dates from 1904; before any cell
//   'F' u8 XlsReadStage, i32 library code, u32 row, u32 column   the book cannot be read; last
//   'Z' u32 cells                   the end, with the number of 'C' records; last
// Only cells that hold something are sent, row by row.

#include <cstdint>

namespace velvena {

inline constexpr char kXlsWireMagic[] = {'V', 'X', 'L', 'S', '\x01'};
inline constexpr int kXlsWireMagicSize = 5;

enum XlsCellType : std::uint8_t {
    XlsCellInt = 1,
    XlsCellDouble = 2,
    XlsCellText = 3,
    XlsCellDate = 4,     // yyyy-MM-dd
    XlsCellDateTime = 5, // yyyy-MM-dd HH:mm:ss
    XlsCellTime = 6,     // HH:mm:ss
    XlsCellError = 7,    // an error value, or a formula whose stored result is one
    XlsCellNoResult = 8, // a formula without a stored result
    XlsCellFormatted = 9, // a number and the number format the cell shows it in
};

enum XlsReadStage : std::uint8_t {
    XlsStageOpen = 1,
    XlsStageNoSheet = 2,
    XlsStageSelectSheet = 3,
    XlsStageDimensions = 4,
    XlsStageCell = 5,
    XlsStageDamaged = 6, // the compound file's own structure is broken
};

} // namespace velvena
