#pragma once
// Our own walk over the records of the first sheet an .xls book shows, for what the spreadsheet library
// does not tell: the stored results of formulas, error cells, and the number formats of cells
// (so that a format in Russian letters still reads as a date). It trusts nothing in the file:
// every offset, length and sector chain is checked, and sizes are capped.
#include <cstdint>
#include <map>
#include <string>
#include <utility>

namespace velvena::xls {

struct CellNote {
    enum Kind : std::uint8_t {
        Number,   // a number; formatId and formatCode say how the cell shows it
        Text,     // a formula's stored text
        Bool,     // a formula's stored truth value, in number
        Error,    // an error value; text is how a cell shows it ("#DIV/0!")
        NoResult, // a formula without a stored result
    };
    Kind kind = Number;
    double number = 0;
    std::uint16_t formatId = 0; // the book's own code for it, if any, is in BookNotes::formats
    std::string text;           // UTF-8
};

struct BookNotes {
    // The sheet the walk noted: the first worksheet the book shows.
    std::string sheetName;
    unsigned sheetIndex = 0; // among the book's worksheets
    bool date1904 = false;
    // The number formats the book defines itself, by id; the others are built-in.
    std::map<std::uint16_t, std::string> formats;
    // By (row, column), counted from 0.
    std::map<std::pair<std::uint32_t, std::uint32_t>, CellNote> cells;
};

enum class WalkResult {
    Read,     // notes hold what the walk found
    Damaged,  // the compound file itself is broken (a sector out of the file, a chain that loops)
    Unknown,  // a book this walk does not follow (an older BIFF, an unexpected layout)
};

WalkResult walkBook(const std::string &path, BookNotes &notes);

// The text a cell shows for an error code of the book.
std::string errorText(std::uint8_t code);

} // namespace velvena::xls
