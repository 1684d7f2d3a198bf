/*
 * Loads the archive library at run time and looks up its functions by name into one table. The
 * table is all or nothing: a single missing function makes Zip() return nullptr, so a caller that
 * gets the table need not check its members.
 */
#include "ZipLibrary.h"

#include <dlfcn.h>

namespace velvena {

namespace {

struct Loaded {
    ZipCalls calls{};
    bool ok = false;
    QString why;
};

template <typename F>
bool find(void *library, const char *name, F &slot, QString &why)
{
    // The cast takes its type from the slot, which zip.h declares; the compiler cannot check that
    // the name given belongs to that slot.
    slot = reinterpret_cast<F>(dlsym(library, name));
    // The first missing name is kept; later ones do not overwrite it.
    if (!slot && why.isEmpty())
        why = QStringLiteral("в библиотеке архивов %1 нет функции %2")
                  .arg(QStringLiteral(VELVENA_LIBZIP_SONAME), QString::fromLatin1(name));
    return slot != nullptr;
}

Loaded load()
{
    Loaded l;
    // By the name the linker would have recorded: the version the program was built against.
    void *library = dlopen(VELVENA_LIBZIP_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        // dlerror() clears its message when read, so it is called once and the result kept.
        const char *error = dlerror();
        l.why = QStringLiteral("не удалось загрузить библиотеку архивов %1: %2")
                    .arg(QStringLiteral(VELVENA_LIBZIP_SONAME), QString::fromLocal8Bit(error ? error : "неизвестная ошибка"));
        return l;
    }
    ZipCalls &c = l.calls;
    bool all = true;
    // With &= the lookups go on after a miss, where && would skip the rest.
    all &= find(library, "zip_open", c.open, l.why);
    all &= find(library, "zip_open_from_source", c.openFromSource, l.why);
    all &= find(library, "zip_close", c.close, l.why);
    all &= find(library, "zip_discard", c.discard, l.why);
    all &= find(library, "zip_strerror", c.strerror, l.why);
    all &= find(library, "zip_error_init", c.errorInit, l.why);
    all &= find(library, "zip_error_init_with_code", c.errorInitWithCode, l.why);
    all &= find(library, "zip_error_strerror", c.errorStrerror, l.why);
    all &= find(library, "zip_error_fini", c.errorFini, l.why);
    all &= find(library, "zip_source_buffer_create", c.sourceBufferCreate, l.why);
    all &= find(library, "zip_source_file", c.sourceFile, l.why);
    all &= find(library, "zip_source_free", c.sourceFree, l.why);
    all &= find(library, "zip_file_add", c.fileAdd, l.why);
    all &= find(library, "zip_name_locate", c.nameLocate, l.why);
    all &= find(library, "zip_stat_init", c.statInit, l.why);
    all &= find(library, "zip_stat_index", c.statIndex, l.why);
    all &= find(library, "zip_fopen_index", c.fopenIndex, l.why);
    all &= find(library, "zip_fread", c.fread, l.why);
    all &= find(library, "zip_fclose", c.fclose, l.why);
    // The library stays loaded for the process's life: what it handed out may still be in use.
    l.ok = all;
    return l;
}

} // namespace

const ZipCalls *Zip(QString *why)
{
    // Initialised once, even when threads arrive together; a failed load is remembered too and not
    // tried again until the program restarts.
    static const Loaded loaded = load();
    if (!loaded.ok && why)
        *why = loaded.why;
    return loaded.ok ? &loaded.calls : nullptr;
}

} // namespace velvena
