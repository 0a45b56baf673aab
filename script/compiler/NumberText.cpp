// One process-wide "C" locale object serves every conversion. glibc offers strtod_l but no
// printf family that takes a locale, so the formatted writes switch the calling thread to the
// number locale with uselocale for the duration of the plain call; other threads are unaffected.
#include "script/compiler/NumberText.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <locale.h>

namespace {

locale_t numberLocale = static_cast<locale_t>(nullptr);

// Lazy fallback for calls made before the static initialiser ran; the handle is written once.
locale_t theNumberLocale() {
    if (numberLocale == static_cast<locale_t>(nullptr))
        numberLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return numberLocale;
}

struct NumberLocaleLifetime {
    NumberLocaleLifetime() { theNumberLocale(); }
    ~NumberLocaleLifetime() {
        if (numberLocale != static_cast<locale_t>(nullptr)) {
            freelocale(numberLocale);
            numberLocale = static_cast<locale_t>(nullptr);
        }
    }
};
NumberLocaleLifetime lifetime;

// Switches the calling thread to the number locale for one scope.
class ThreadNumberLocale {
public:
    ThreadNumberLocale() {
        locale_t c = theNumberLocale();
        previous_ =
            c != static_cast<locale_t>(nullptr) ? uselocale(c) : static_cast<locale_t>(nullptr);
    }
    ~ThreadNumberLocale() {
        if (previous_ != static_cast<locale_t>(nullptr))
            uselocale(previous_);
    }
    ThreadNumberLocale(const ThreadNumberLocale&) = delete;
    ThreadNumberLocale& operator=(const ThreadNumberLocale&) = delete;

private:
    locale_t previous_;
};

} // namespace

double scstrtod(const char* text, char** end) {
    locale_t c = theNumberLocale();
    if (c == static_cast<locale_t>(nullptr))
        return strtod(text, end);
    return strtod_l(text, end, c);
}

int scvsprintf(char* buffer, size_t size, const char* format, va_list args) {
    if (buffer == nullptr || size == 0)
        return 0;
    int written;
    {
        ThreadNumberLocale scope;
        written = vsnprintf(buffer, size, format, args);
    }
    if (written < 0) {
        buffer[0] = '\0';
        return -1;
    }
    // vsnprintf reports the length it wanted; the caller gets what is really in the buffer.
    if (static_cast<size_t>(written) >= size)
        written = static_cast<int>(size - 1);
    return written;
}

int scsprintf(char* buffer, size_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int written = scvsprintf(buffer, size, format, args);
    va_end(args);
    return written;
}

void scprintf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    {
        ThreadNumberLocale scope;
        vprintf(format, args);
    }
    va_end(args);
}
