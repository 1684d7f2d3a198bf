#pragma once

#include <QString>
#include <zip.h>

namespace velvena {

// The archive library's calls this program makes. The library is loaded the first time one is
// needed (the database backup and the .xlsx import): linked with the program, it and the
// cryptography it brings cost every start several milliseconds.
struct ZipCalls {
    decltype(&::zip_open) open;
    decltype(&::zip_open_from_source) openFromSource;
    decltype(&::zip_close) close;
    decltype(&::zip_discard) discard;
    decltype(&::zip_strerror) strerror;
    decltype(&::zip_error_init) errorInit;
    decltype(&::zip_error_init_with_code) errorInitWithCode;
    decltype(&::zip_error_strerror) errorStrerror;
    decltype(&::zip_error_fini) errorFini;
    decltype(&::zip_source_buffer_create) sourceBufferCreate;
    decltype(&::zip_source_file) sourceFile;
    decltype(&::zip_source_free) sourceFree;
    decltype(&::zip_file_add) fileAdd;
    decltype(&::zip_name_locate) nameLocate;
    decltype(&::zip_stat_init) statInit;
    decltype(&::zip_stat_index) statIndex;
    decltype(&::zip_fopen_index) fopenIndex;
    decltype(&::zip_fread) fread;
    decltype(&::zip_fclose) fclose;
};

// The calls, the library loaded on the first use; nullptr when it cannot be loaded, `why` then
// saying so in the user's words. Safe from any thread.
const ZipCalls *Zip(QString *why = nullptr);

} // namespace velvena
