// sqstdsystem.cpp: the system library (environment, commands, clocks, dates, files).
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "script/stdlib/StdlibCommon.h"
#include "script/stdlib/include/sqstdsystem.h"

namespace {

// Reads the variable named by the string argument and pushes its value as a string, with -1 so the
// length comes from the terminating zero.
SQInteger sys_getenv(HSQUIRRELVM v) {
    const SQChar* name;
    if (SQ_SUCCEEDED(sq_getstring(v, 2, &name))) {
        sq_pushstring(v, std::getenv(name), -1); // a missing variable pushes null
        return 1;
    }
    return 0;
}

// Runs the string argument through the host's command processor and pushes the integer status that
// std::system returns.
SQInteger sys_system(HSQUIRRELVM v) {
    const SQChar* cmd;
    if (SQ_FAILED(sq_getstring(v, 2, &cmd)))
        return sq_throwerror(v, "wrong param");
    sq_pushinteger(v, std::system(cmd));
    return 1;
}

SQInteger sys_clock(HSQUIRRELVM v) {
    // Processor time used by the program, in seconds as a float.
    sq_pushfloat(v, (SQFloat)((double)std::clock() / (double)CLOCKS_PER_SEC));
    return 1;
}

SQInteger sys_time(HSQUIRRELVM v) {
    // Keeps the low 32 bits of the current calendar time before the cast to SQInteger.
    sq_pushinteger(v, (SQInteger)(std::time(nullptr) & 0xFFFFFFFF));
    return 1;
}

SQInteger sys_remove(HSQUIRRELVM v) {
    const SQChar* path;
    // The ".s" mask in system_funcs has already made the argument a string, so the result of
    // sq_getstring goes unchecked.
    sq_getstring(v, 2, &path);
    if (std::remove(path) == -1)
        return sq_throwerror(v, "remove() failed");
    return 0;
}

SQInteger sys_rename(HSQUIRRELVM v) {
    const SQChar *from, *to;
    sq_getstring(v, 2, &from);
    sq_getstring(v, 3, &to);
    if (std::rename(from, to) != 0)
        return sq_throwerror(v, "rename() failed");
    return 0;
}

// Expects a table on top of the stack; sq_newslot at -3 reaches that table under the pushed key
// and value and pops both, so the table is on top again for the next call.
void SetInteger(HSQUIRRELVM v, const SQChar* name, SQInteger value) {
    sq_pushstring(v, name, -1);
    sq_pushinteger(v, value);
    sq_newslot(v, -3, SQFalse);
}

SQInteger sys_date(HSQUIRRELVM v) {
    std::time_t t;
    SQInteger it, format = 'l';
    // With no arguments the current time is used; a first argument gives the time and a second the
    // format.
    if (sq_gettop(v) > 1) {
        sq_getinteger(v, 2, &it);
        t = (std::time_t)it;
        if (sq_gettop(v) > 2)
            sq_getinteger(v, 3, &format);
    } else {
        std::time(&t);
    }
    std::tm parts;
    // Only 'u' selects UTC; 'l' and any other value give local time.
    std::tm* date = format == 'u' ? gmtime_r(&t, &parts) : localtime_r(&t, &parts);
    if (!date)
        return sq_throwerror(v, "crt api failure");
    sq_newtable(v);
    SetInteger(v, "sec", date->tm_sec);
    SetInteger(v, "min", date->tm_min);
    SetInteger(v, "hour", date->tm_hour);
    SetInteger(v, "day", date->tm_mday);
    // tm_mon starts at 0, so January is 0; year below adds 1900 because tm_year counts from 1900.
    SetInteger(v, "month", date->tm_mon);
    SetInteger(v, "year", date->tm_year + 1900);
    SetInteger(v, "wday", date->tm_wday);
    SetInteger(v, "yday", date->tm_yday);
    return 1;
}

// The count includes the implicit 'this', so "getenv" takes one script argument; -1 for "date"
// allows extra arguments, typed by ".nn"; the all-null entry ends the list.
const SQRegFunction system_funcs[] = {
    {"getenv", sys_getenv, 2, ".s"},  {"system", sys_system, 2, ".s"},
    {"clock", sys_clock, 1, nullptr}, {"time", sys_time, 1, nullptr},
    {"date", sys_date, -1, ".nn"},    {"remove", sys_remove, 2, ".s"},
    {"rename", sys_rename, 3, ".ss"}, {nullptr, nullptr, 0, nullptr}};

} // namespace

SQRESULT sqstd_register_systemlib(HSQUIRRELVM v) {
    // Adds every function as a slot of the table at the top of the stack.
    sqstd_register_functions(v, -1, system_funcs);
    return SQ_OK;
}
